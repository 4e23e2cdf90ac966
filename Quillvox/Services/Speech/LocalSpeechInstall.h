#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/Speech/LocalSpeechManifest.h"
#include "Quillvox/Services/Speech/LocalSpeechSource.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

// One install of the speech model, run on the downloader's worker thread: the files one after
// another into a staging folder, then the marker, then the swap. Progress counts the bytes as
// they arrive. Whatever way it ends, the
// staging folder and the file in transfer are gone afterwards.
class LocalSpeechInstall final : public QObject {
    Q_OBJECT
public:
    // Written last into a complete install's folder.
    static constexpr const char* kMarkerFile = "verified.json";

    using Progress = std::function<void(double)>;
    using Finished = std::function<void(std::optional<SpeechFailure>)>;

    LocalSpeechInstall(LocalSpeechManifest manifest, QString root, LocalSpeechSource source,
        Platform::CancellationToken cancel, Progress progress, Finished finished);
    ~LocalSpeechInstall() override;

    void start();
    void abortTransfer();

    // Checks one downloaded file against its entry: size first, then SHA-256.
    static std::optional<SpeechFailure> verify(const QString& path, const LocalSpeechManifest::File& expected,
        const Platform::CancellationToken& cancel = {});

private:
    void fetchNext();
    void onReadyRead();
    // Reports the bytes fetched so far as a fraction of the model.
    void reportProgress(qint64 bytes);
    void onFileFinished();
    void finishInstall();
    void end(std::optional<SpeechFailure> failure);
    void removeStaging();

    LocalSpeechManifest m_manifest;
    QString m_root;
    LocalSpeechSource m_source;
    Platform::CancellationToken m_cancel;
    Progress m_progress;
    Finished m_finished;
    QString m_staging;
    qint64 m_total = 0;
    static constexpr double kProgressStep = 0.005;
    qint64 m_done = 0; // bytes of the files already verified
    double m_reported = 0;
    int m_index = 0;
    bool m_ended = false;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_partial;
    std::optional<SpeechFailure> m_writeFailure;
};
