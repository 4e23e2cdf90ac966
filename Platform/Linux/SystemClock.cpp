/*
 * Answers time questions from the steady clock and from the system clock in UTC, and makes timers
 * backed by QTimer. A timer's callback runs from the event loop of the thread that created it, so
 * nothing fires unless that loop runs.
 */
#include "Platform/Linux/SystemClock.h"

#include <QTimer>

namespace Platform {

namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(std::function<void()> onFire)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // The callback may destroy this timer; it runs from a copy so nothing it needs goes with it.
        QObject::connect(&m_timer, &QTimer::timeout, [fire = std::move(onFire)] {
            auto run = fire;
            run();
        });
    }
    void start(Duration interval, bool repeating) override
    {
        m_timer.setSingleShot(!repeating);
        // Rounded up, so that the timer is not set shorter than asked: 1.2 ms becomes 2 ms, where
        // a plain cast gives 1.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(interval);
        m_timer.start(std::max<std::chrono::milliseconds>(ms, std::chrono::milliseconds(0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

MonotonicTime SystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

QDateTime SystemClock::wallNow() const { return QDateTime::currentDateTimeUtc(); }

std::unique_ptr<Timer> SystemClock::createTimer(std::function<void()> onFire)
{
    return std::make_unique<QtTimer>(std::move(onFire));
}

} // namespace Platform
