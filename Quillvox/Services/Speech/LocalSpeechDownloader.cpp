/*
 * Runs model installs on a serial worker queue and tells whether a folder already holds a finished
 * one. install() creates a LocalSpeechInstall on the worker and passes its callbacks on to the
 * thread of the caller's context object. abortTransfer() and the destructor reach that object
 * through the same queue, so m_running needs no lock.
 */
#include "Quillvox/Services/Speech/LocalSpeechDownloader.h"

#include "Platform/MainThread.h"
#include "Quillvox/Services/Speech/LocalSpeechInstall.h"

#include <QDir>
#include <QFileInfo>

LocalSpeechDownloader::LocalSpeechDownloader()
    : m_queue(QStringLiteral("com.larkwen.quillvox.speech-download"))
{
}

LocalSpeechDownloader::~LocalSpeechDownloader()
{
    // The install is a QObject living on the worker, so it is deleted there; waiting keeps `this`
    // valid for the job.
    m_queue.runAndWait([this] {
        delete m_running;
        m_running = nullptr;
    });
}

void LocalSpeechDownloader::install(const LocalSpeechManifest& manifest, const QString& root,
    const LocalSpeechSource& source, const Platform::CancellationToken& cancel, QObject* context,
    Progress progress, Completion completion)
{
    QPointer<QObject> target(context);
    m_queue.post([this, manifest, root, source, cancel, target, progress = std::move(progress),
                     completion = std::move(completion)]() mutable {
        auto report = [target, progress](double fraction) {
            if (target && progress)
                Platform::postTo(target, [progress, fraction] { progress(fraction); });
        };
        auto finished = [this, target, completion](std::optional<SpeechFailure> failure) {
            // The install object may not delete itself from inside its own handlers.
            if (m_running) {
                m_running->deleteLater();
                m_running = nullptr;
            }
            if (target && completion)
                Platform::postTo(target, [completion, failure] { completion(failure); });
        };
        // An install still under way is dropped here, and its completion is not called. m_running
        // is set before start(), because start() can fail at once and call `finished`, which
        // clears it.
        delete m_running;
        m_running = new LocalSpeechInstall(manifest, root, source, cancel, report, finished);
        m_running->start();
    });
}

void LocalSpeechDownloader::abortTransfer()
{
    m_queue.post([this] {
        if (m_running)
            m_running->abortTransfer();
    });
}

bool LocalSpeechDownloader::isInstalled(const LocalSpeechManifest& manifest, const QString& folder)
{
    const QDir dir(folder);
    // The marker is written after the last file has passed its check, so a folder without it is
    // unfinished whatever else it holds.
    if (!QFileInfo::exists(dir.filePath(QString::fromLatin1(LocalSpeechInstall::kMarkerFile))))
        return false;
    for (const auto& entry : manifest.files) {
        const QFileInfo info(dir.filePath(entry.file));
        if (!info.exists() || !info.isFile() || info.size() != entry.bytes)
            return false;
    }
    return true;
}
