/*
 * Posts the starting and stopping of the audio muting backend to one queue as jobs, so callers
 * don't wait for the result. The outcome of a start goes back through the context object the
 * caller named, while a stop reports only to the log.
 */
#include "Quillvox/Services/SelectiveAudioMuteWorker.h"

#include "Platform/MainThread.h"
#include "Platform/SelectiveAudioMuting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSelectiveMute, "com.larkwen.quillvox.SelectiveAudioMute")

SelectiveAudioMuteWorker::SelectiveAudioMuteWorker(Platform::SelectiveAudioMuting& backend)
    : m_backend(backend)
    , m_queue(QStringLiteral("com.larkwen.quillvox.quiet-media"))
{
}

SelectiveAudioMuteWorker::~SelectiveAudioMuteWorker()
{
    // Queued jobs capture this and use the backend reference, so the queue is drained before the
    // members are destroyed.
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
            // The backend is stopped even when its start failed, so its stop has to cope with a
            // start that didn't complete.
            m_backend.stop();
            qCCritical(lcSelectiveMute, "selective-mute-unavailable: %s", qPrintable(failure->description()));
            muting = false;
        } else {
            qCInfo(lcSelectiveMute, "selective-mute-ready setup-ms=%f", setup.nsecsElapsed() / 1e6);
        }
        // With a null context, or one already destroyed, the outcome is dropped and done is not
        // called.
        if (target && done)
            Platform::postTo(target, [done, muting] { done(muting); });
    });
}

void SelectiveAudioMuteWorker::stop()
{
    m_queue.post([this] {
        m_backend.stop();
        qCInfo(lcSelectiveMute, "selective-mute-restored");
    });
}
