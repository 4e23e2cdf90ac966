#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>

namespace Platform {

SerialQueue::SerialQueue(const QString& name)
    : m_name(name)
    , m_thread(std::make_unique<QThread>())
    , m_worker(std::make_unique<QObject>())
{
    m_thread->setObjectName(name);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

SerialQueue::~SerialQueue()
{
    // While the application object is being torn down, a job posted to the worker is never run
    // (posted events are being thrown away), so waiting for one would hang the program's exit;
    // what is queued then is dropped with the thread.
    if (!QCoreApplication::closingDown() && QCoreApplication::instance())
        drain();
    m_thread->quit();
    m_thread->wait();
    // The worker lives on the stopped thread; deleting it here is safe once the thread is gone.
    m_worker.reset();
}

void SerialQueue::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_worker.get(), std::move(job), Qt::QueuedConnection);
}

void SerialQueue::runAndWait(const std::function<void()>& job)
{
    if (isCurrentThread()) {
        job();
        return;
    }
    QSemaphore done;
    post([&] {
        job();
        done.release();
    });
    done.acquire();
}

void SerialQueue::drain()
{
    runAndWait([] {});
}

bool SerialQueue::isCurrentThread() const
{
    return QThread::currentThread() == m_thread.get();
}

std::shared_ptr<SerialQueue> accessibilityQueue()
{
    static QMutex lock;
    static std::weak_ptr<SerialQueue> shared;
    const QMutexLocker locked(&lock);
    std::shared_ptr<SerialQueue> queue = shared.lock();
    if (!queue) {
        queue = std::make_shared<SerialQueue>(QStringLiteral("dev.larkwen.tovren.accessibility"));
        shared = queue;
    }
    return queue;
}

} // namespace Platform
