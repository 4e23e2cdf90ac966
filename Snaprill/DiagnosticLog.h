#pragma once

#include <QString>
#include <deque>

namespace Platform {
class Clock;
}

namespace Snaprill {

// The opt-in record of why holds did or did not become captures, so that a user can explain a
// missed hold: only the event and the whole seconds since recording began, the last 200, kept in
// memory and never written anywhere unless the user exports the report. Main thread.
class DiagnosticLog {
public:
    enum class Event {
        holdStarted,
        modifiedClick,
        ownControls,
        captureBusy,
        moved,
        shortClick,
        otherInput,
        ready,
        cancelled,
        copied,
        captureFailed,
        interrupted,
        suspended,
        resumed,
        paused,
    };
    struct Entry {
        int seconds = 0;
        Event event = Event::holdStarted;
    };
    static constexpr int kCapacity = 200;

    explicit DiagnosticLog(const Platform::Clock& clock);

    // The report line of an event.
    static QString text(Event event);

    bool enabled() const { return m_enabled; }
    // Either way the seconds start again at zero; turning recording off empties the log.
    void setEnabled(bool enabled);
    // Does nothing while recording is off.
    void record(Event event);
    const std::deque<Entry>& entries() const { return m_entries; }
    QString exportReport() const;

private:
    double uptime() const;

    const Platform::Clock& m_clock;
    std::deque<Entry> m_entries;
    double m_started = 0;
    bool m_enabled = false;
};

} // namespace Snaprill
