/*
 * Hands jobs to the thread an object lives in, through Qt's queued calls.
 */
#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace Platform {

void postTo(QObject* context, std::function<void()> job)
{
    if (!context)
        return;
    // Queued even from the same thread, so the job never runs inside this call.
    QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
}

void postToMain(std::function<void()> job)
{
    postTo(QCoreApplication::instance(), std::move(job));
}

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace Platform
