#pragma once

#include "StashwellApp/CaptureGate.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ClipAppModel;

namespace Platform {
class Clock;
class Pasteboard;
class SerialQueue;
class Workspace;
} // namespace Platform

namespace Stashwell {

// Records each copy as the clipboard announces it: one job at a time on the capture worker,
// admitted by the gate the main thread sets, and whatever came of it said once on the status
// line. It owns the gate, the worker and the last change handled; the controller only tells it
// whether capture is wanted and whether the desktop may be used now.
// Main thread only, except the jobs on their worker.
class CaptureLoop : public QObject {
public:
    CaptureLoop(Platform::Pasteboard& pasteboard, Platform::Workspace& workspace, Platform::Clock& clock,
        ClipAppModel& model);
    // Jobs still queued finish against the pasteboard and the store first; their results are
    // dropped.
    ~CaptureLoop() override;

    // Opens or closes the gate. Whatever the pasteboard holds now is never recorded; only later
    // copies are.
    void sync(bool wanted);
    // Starts a capture job when the clipboard changed since the last change handled and capture
    // may run now; nothing when a job is already busy (its end looks again).
    void captureIfChanged();

    // Whether the desktop may be used now (awake, on screen, unlocked); no job starts otherwise.
    std::function<bool()> mayRun = [] { return true; };
    // A copy was recorded.
    std::function<void()> onRecorded = [] {};

    const CaptureGate& gate() const { return *m_gate; }
    bool isBusy() const { return m_busy; }
    std::optional<qint64> lastChange() const { return m_lastChange; }
    Platform::SerialQueue& worker() const { return *m_worker; }

private:
    struct Result;
    void finished(std::uint64_t generation, qint64 changeCount, const Result& result);

    Platform::Pasteboard& m_pasteboard;
    Platform::Workspace& m_workspace;
    Platform::Clock& m_clock;
    ClipAppModel& m_model;
    std::shared_ptr<CaptureGate> m_gate = std::make_shared<CaptureGate>();
    std::unique_ptr<Platform::SerialQueue> m_worker;
    bool m_busy = false;
    // A failure to write the history has been said; again only after a copy has been recorded.
    bool m_toldUnwritten = false;
    std::optional<qint64> m_lastChange;
};

} // namespace Stashwell
