/*
 * Keeps a bounded list of event reasons in memory, each with the whole seconds since recording
 * began, and turns it into plain text on request. Recording starts switched off; setEnabled sets
 * the zero point that record measures from, and exportReport walks the entries from the oldest to
 * the newest. Times come from the monotonic clock, so setting the computer's clock does not
 * disturb them.
 */
#include "Snaprill/DiagnosticLog.h"

#include "Platform/Clock.h"

namespace Snaprill {

// m_started is initialised through uptime(), which already reads m_clock, so m_clock must stay
// declared before it in the class.
DiagnosticLog::DiagnosticLog(const Platform::Clock& clock)
    : m_clock(clock)
    , m_started(uptime())
{
}

double DiagnosticLog::uptime() const
{
    return Platform::Clock::seconds(m_clock.monotonicNow().time_since_epoch());
}

QString DiagnosticLog::text(Event event)
{
    switch (event) {
    case Event::holdStarted:
        return QStringLiteral("Hold started");
    case Event::modifiedClick:
        return QStringLiteral("Skipped: modified click");
    case Event::ownControls:
        return QStringLiteral("Skipped: Snaprill controls");
    case Event::captureBusy:
        return QStringLiteral("Skipped: capture in progress");
    case Event::moved:
        return QStringLiteral("Hold ended: movement exceeded tolerance");
    case Event::shortClick:
        return QStringLiteral("Ordinary short click");
    case Event::otherInput:
        return QStringLiteral("Hold handed back: other input");
    case Event::ready:
        return QStringLiteral("Selection ready");
    case Event::cancelled:
        return QStringLiteral("Capture cancelled");
    case Event::copied:
        return QStringLiteral("Copied successfully");
    case Event::captureFailed:
        return QStringLiteral("Capture failed");
    case Event::interrupted:
        return QStringLiteral("Mouse listener interrupted");
    case Event::suspended:
        return QStringLiteral("System suspended capture");
    case Event::resumed:
        return QStringLiteral("Mouse listener enabled");
    case Event::paused:
        return QStringLiteral("User paused capture");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new event has no text.
    return {};
}

void DiagnosticLog::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_entries.clear();
    m_started = uptime();
}

void DiagnosticLog::record(Event event)
{
    if (!m_enabled)
        return;
    // The oldest entry leaves before the new one goes in, so the size never passes kCapacity.
    // Seconds are cut down, not rounded: 3.9 is kept as 3.
    if (m_entries.size() == size_t(kCapacity))
        m_entries.pop_front();
    // A clock that ran backwards counts as no time at all.
    m_entries.push_back({ int(std::max(0.0, uptime() - m_started)), event });
}

QString DiagnosticLog::exportReport() const
{
    QString report = QStringLiteral(
        "Snaprill local beta diagnostics\nOnly event reasons and elapsed seconds. No captured content.\n\n");
    QStringList lines;
    for (const Entry& entry : m_entries)
        lines.append(QStringLiteral("+%1s  %2").arg(entry.seconds).arg(text(entry.event)));
    return report + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace Snaprill
