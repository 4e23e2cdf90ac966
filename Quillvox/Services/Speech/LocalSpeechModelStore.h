#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/Speech/LocalSpeechDownloader.h"
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"
#include "Quillvox/Services/Speech/LocalSpeechManifest.h"
#include "Quillvox/Services/Speech/LocalSpeechModelState.h"
#include "Quillvox/Services/Speech/LocalSpeechSource.h"

#include <QLocale>
#include <QObject>
#include <functional>
#include <vector>

namespace Platform {
class AudioFiles;
class SpeechEngine;
} // namespace Platform

// Owns the speech model on disk and in the recogniser: tells whether the model's files are all
// there, downloads, verifies and swaps in a new copy, loads it once, and transcribes with it.
// Used on the main thread; one per process, made by the program's coordinator.
class LocalSpeechModelStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool hasManifest READ hasManifest CONSTANT)
    Q_PROPERTY(bool downloadRunning READ isDownloading NOTIFY stateChanged)

public:
    using Prepared = std::function<void(std::optional<SpeechFailure>)>;
    using Transcribed = std::function<void(SpeechResult<QString>)>;

    // `rootDirectory` empty: ~/.local/share/Quillvox/SpeechModels. `installedManifest` absent:
    // the program's own manifest resource.
    LocalSpeechModelStore(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles,
        LocalSpeechSource source, const QString& rootDirectory = QString(),
        std::optional<LocalSpeechManifest> installedManifest = std::nullopt, QObject* parent = nullptr);
    ~LocalSpeechModelStore() override;

    static QString defaultRoot();

    const LocalSpeechModelState& state() const { return m_state; }
    QString stateName() const { return LocalSpeechModelState::toString(m_state.kind); }
    double progress() const { return m_state.progress; }
    QString message() const { return m_state.message; }

    const std::optional<LocalSpeechManifest>& manifest() const { return m_manifest; }
    bool hasManifest() const { return m_manifest.has_value(); }
    const QString& root() const { return m_root; }
    // root/<revision>, or empty without a manifest.
    QString modelFolder() const;
    // The manifest's files are complete on disk (made afresh at every call).
    Q_INVOKABLE bool isInstalled() const;

    // Starts a download in the background; does nothing while a download or a preparation runs
    // or without a manifest. Failures show only in the state.
    Q_INVOKABLE void download();
    // Stops the running download; the state falls back to what is on disk.
    Q_INVOKABLE void cancelDownload();
    bool isDownloading() const { return m_download.has_value(); }
    bool isPreparing() const { return m_preparing; }

    // Makes sure the recogniser holds the model. `done` gets nothing on success; it runs at
    // once in state ready and when the model must be downloaded first (`needsDownload`).
    void prepare(Prepared done);
    // Loads an installed model in the background, so that the first dictation need not wait.
    Q_INVOKABLE void prewarmIfInstalled();
    // The recogniser's worker, which the live stream of a recording shares.
    LocalSpeechEngine& engine() { return m_engine; }

    // Checks the language, prepares, and transcribes the file.
    void transcribe(const QString& path, const QLocale& locale, const Platform::CancellationToken& cancel,
        Transcribed done);

signals:
    void stateChanged();

private:
    struct DownloadTask {
        Platform::CancellationToken cancel;
    };

    void setState(const LocalSpeechModelState& state);
    LocalSpeechModelState stateOnDisk() const;
    void finishPreparation(const std::optional<SpeechFailure>& outcome);
    void finishDownload(
        const Platform::CancellationToken& cancel, const std::optional<SpeechFailure>& failure);

    LocalSpeechModelState m_state;
    std::optional<LocalSpeechManifest> m_manifest;
    QString m_root;
    LocalSpeechSource m_source;
    LocalSpeechDownloader m_downloader;
    LocalSpeechEngine m_engine;
    std::optional<DownloadTask> m_download;
    bool m_preparing = false;
    std::vector<Prepared> m_preparationWaiters;
};
