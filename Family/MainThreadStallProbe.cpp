#include "Family/MainThreadStallProbe.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcProbe, "com.larkwen.tovren.family.probe", QtInfoMsg)

namespace {
constexpr int kTickMs = 2;
} // namespace

MainThreadStallProbe::MainThreadStallProbe(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last - kTickMs);
        m_last = now;
    });
    m_report.setInterval(1000);
    connect(&m_report, &QTimer::timeout, this, [this] {
        if (m_longest == m_reported)
            return;
        m_reported = m_longest;
        qCInfo(lcProbe, "Longest main-thread stall: %lld ms", static_cast<long long>(m_longest));
    });
    m_last = m_clock.elapsed();
    m_tick.start();
    m_report.start();
}

void MainThreadStallProbe::startIfAsked()
{
    static bool started = false;
    if (started || !qEnvironmentVariableIsSet("TOVREN_MAIN_THREAD_PROBE") || !QCoreApplication::instance())
        return;
    started = true;
    new MainThreadStallProbe(QCoreApplication::instance());
}
