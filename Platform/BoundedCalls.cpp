/*
 * Runs calls that may hang on detached threads and stops waiting for them after a limit. wait()
 * blocks its caller on a condition variable, while ask() sets a timer and reports the outcome
 * through a receiver object. In both, a call past the limit is counted as stuck until its thread
 * comes back, and start() refuses new calls while too many are stuck. The shared state is
 * reference-counted because a hung thread can outlive the object.
 */
#include "Platform/BoundedCalls.h"

#include "Platform/MainThread.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcBoundedCalls, "com.larkwen.platform.boundedcalls", QtInfoMsg)

namespace Platform {

// What the calls share with the threads that may outlive this object.
struct BoundedCalls::Shared {
    std::chrono::milliseconds limit;
    QString what;
    std::mutex mutex;
    std::condition_variable returned;
    int stuck = 0;
};

// One call's progress, guarded by the shared mutex.
struct BoundedCalls::Progress {
    bool returned = false;
    // Set by the waiting side when it gives up; it tells the thread to lower the stuck count and
    // report to nobody.
    bool overdue = false;
};

BoundedCalls::BoundedCalls(std::chrono::milliseconds limit, QString what)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->limit = limit;
    m_shared->what = std::move(what);
}

BoundedCalls::~BoundedCalls() = default;

std::chrono::milliseconds BoundedCalls::limit() const
{
    return m_shared->limit;
}

// After an overdue outcome the call may still be running, so it must own whatever it uses rather
// than refer to the caller's locals.
BoundedCalls::Outcome BoundedCalls::wait(std::function<void()> call) const
{
    const std::shared_ptr<Shared> shared = m_shared;
    auto progress = std::make_shared<Progress>();
    // Several waiters can share the condition variable, so all are woken and each checks its own
    // progress.
    if (!start(shared, progress, std::move(call), [shared] { shared->returned.notify_all(); }))
        return Outcome::refused;
    std::unique_lock lock(shared->mutex);
    if (shared->returned.wait_for(lock, shared->limit, [&progress] { return progress->returned; }))
        return Outcome::returned;
    progress->overdue = true;
    ++shared->stuck;
    return Outcome::overdue;
}

void BoundedCalls::ask(std::function<void()> call, QObject* context, std::function<void(Outcome)> settled)
{
    if (!m_receiver) {
        // Dropped by whichever thread lets it go last, so it is deleted through its own loop.
        m_receiver
            = std::shared_ptr<QObject>(new QObject, [](QObject* receiver) { receiver->deleteLater(); });
    }
    auto progress = std::make_shared<Progress>();
    auto answer = std::make_shared<std::function<void(Outcome)>>(std::move(settled));
    const auto settle = [answer, context = QPointer<QObject>(context)](Outcome outcome) {
        // Taking the answer out makes a second outcome do nothing; if the context has been
        // destroyed, the answer is dropped.
        if (auto once = std::exchange(*answer, {}); once && context)
            once(outcome);
    };
    QObject* receiver = m_receiver.get();
    // The thread's copy of the pointer keeps the receiver alive until the thread ends, even when
    // this object goes first.
    const bool started = start(m_shared, progress, std::move(call), [settle, receiver = m_receiver] {
        Platform::postTo(receiver.get(), [settle] { settle(Outcome::returned); });
    });
    if (!started) {
        Platform::postTo(receiver, [settle] { settle(Outcome::refused); });
        return;
    }
    QTimer::singleShot(m_shared->limit, receiver, [shared = m_shared, progress, settle] {
        {
            const std::lock_guard lock(shared->mutex);
            // The thread came back in time and reports the outcome itself, so nothing is counted
            // here.
            if (progress->returned)
                return;
            progress->overdue = true;
            ++shared->stuck;
        }
        settle(Outcome::overdue);
    });
}

int BoundedCalls::stuck() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->stuck;
}

bool BoundedCalls::start(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Progress>& progress,
    std::function<void()> call, std::function<void()> back)
{
    {
        const std::lock_guard lock(shared->mutex);
        // Calls still within their limit do not count towards this.
        if (shared->stuck >= kMostStuck)
            return false;
    }
    try {
        std::thread([shared, progress, call = std::move(call), back = std::move(back)] {
            // An exception leaving the call would end the program: the try block outside covers
            // only the starting of the thread.
            call();
            {
                const std::lock_guard lock(shared->mutex);
                progress->returned = true;
                if (progress->overdue) {
                    --shared->stuck;
                    qCInfo(lcBoundedCalls).noquote() << shared->what << "that had hung came back";
                    return;
                }
            }
            // Run after the mutex is released, so that a woken waiter can take it at once.
            back();
        }).detach();
    } catch (const std::system_error& error) {
        qCWarning(lcBoundedCalls).noquote() << shared->what << "could not start:" << error.what();
        return false;
    }
    return true;
}

} // namespace Platform
