/*
 * Puts the calls to the mute backend on one serial queue, so begin() and stop() return without
 * waiting for it. Crash recovery is queued at construction and therefore precedes the first start.
 * The outcome of a start is posted back to the caller's context, while the two flags stay on the
 * queue and need no lock.
 */
#include "Quillvox/Services/Sound/SelectiveAudioMuteWorker.h"

#include "Platform/MainThread.h"
#include "Platform/SelectiveAudioMuting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSelectiveMute, "com.larkwen.quillvox.SelectiveAudioMute", QtInfoMsg)

SelectiveAudioMuteWorker::SelectiveAudioMuteWorker(Platform::SelectiveAudioMuting& backend)
    : m_backend(backend)
    , m_queue(QStringLiteral("com.larkwen.quillvox.quiet-media"))
{
    // Sound that a crashed run left muted comes back first.
    m_queue.post([this] {
        if (const int restored = m_backend.restoreAfterCrash())
            qCDebug(lcSelectiveMute, "selective-mute-recovered streams=%d", restored);
    });
}

SelectiveAudioMuteWorker::~SelectiveAudioMuteWorker()
{
    // Queued tasks reach the members through this, and the flags are destroyed before m_queue, so
    // the work has to end here.
    m_queue.drain();
}

void SelectiveAudioMuteWorker::begin(QObject* context, std::function<void(bool)> done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, target, done = std::move(done)] {
        QElapsedTimer setup;
        setup.start();
        const auto failure = m_backend.start(QCoreApplication::applicationPid());
        bool muting = true;
        if (failure) {
            // Clears whatever a failed start had set up before the caller hears of it and mutes
            // another way.
            m_backend.stop();
            // Said once: the sound server stays as it is until the user changes something, and
            // the cues mute another way meanwhile.
            if (!m_toldUnavailable)
                qCWarning(
                    lcSelectiveMute, "selective-mute-unavailable: %s", qPrintable(failure->description()));
            else
                qCDebug(
                    lcSelectiveMute, "selective-mute-unavailable: %s", qPrintable(failure->description()));
            m_toldUnavailable = true;
            muting = false;
        } else {
            qCDebug(lcSelectiveMute, "selective-mute-ready setup-ms=%f", setup.nsecsElapsed() / 1e6);
        }
        m_muting = muting;
        if (target && done)
            Platform::postTo(target, [done, muting] { done(muting); });
    });
}

void SelectiveAudioMuteWorker::stop()
{
    m_queue.post([this] {
        // Runs whether or not muting took effect; m_muting only decides if the restoring is
        // logged.
        m_backend.stop();
        if (m_muting)
            qCDebug(lcSelectiveMute, "selective-mute-restored");
        m_muting = false;
    });
}
