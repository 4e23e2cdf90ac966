/*
 * Logs the monotonic time from begin() to each named stage; a mark before the first begin() or a
 * repeated stage is ignored.
 */
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"

#include <QLoggingCategory>
#include <chrono>

// The QtInfoMsg threshold leaves the debug lines off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcCaptureStartup, "com.larkwen.quillvox.CaptureStartup", QtInfoMsg)

void CaptureStartupTrace::begin()
{
    m_start = m_clock.monotonicNow();
    m_marked.clear();
}

void CaptureStartupTrace::mark(const QString& stage)
{
    if (!m_start || m_marked.contains(stage))
        return;
    m_marked.insert(stage);
    const double elapsedMs
        = std::chrono::duration<double, std::milli>(m_clock.monotonicNow() - *m_start).count();
    qCDebug(lcCaptureStartup, "stage=%s elapsedMs=%f", qPrintable(stage), elapsedMs);
}
