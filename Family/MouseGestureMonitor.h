#pragma once

#include "Platform/Clock.h"
#include "Platform/EventMonitor.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>

// Turns a still press-and-hold of one mouse button into a wheel gesture, session-wide.
// While the hold clock runs the press is withheld from every program; when the hold
// completes the rest of the press (moves and the release) goes to the owner instead. When
// the hold turns out not to be one (the pointer moved, a scroll, a key, the monitor was
// disabled or stopped) the press is given back, so ordinary clicks and drags keep working;
// a release before the hold completed replays the whole click.
//
// The monitor knows nothing of wheels: the owner's callbacks show the ring, open and drive
// the wheel and play sounds. They run synchronously, on the main thread, inside event
// handling, a clock tick, stop() or cancelCurrentGesture(); an owner that wants to stop the
// monitor from one of them posts the stop() to run later instead.
//
// The session monitor decides a withheld press's fate on its own thread whenever the main thread
// is too late (see Platform::EventMonitor); this monitor follows: a press the session monitor
// already gave back ends the gesture as if the press had been passed on.
class MouseGestureMonitor : public QObject {
    Q_OBJECT
public:
    // `schedulesTimers` false leaves the hold clock to the owner's advanceHoldClock() calls.
    MouseGestureMonitor(Platform::EventMonitor& events, Platform::Clock& clock, bool schedulesTimers = true,
        QObject* parent = nullptr);
    ~MouseGestureMonitor() override;

    // Seconds from the press until the wheel opens.
    double holdDuration = 0.6;
    // Seconds from the press until progress reports (the ring) begin.
    double appearDelay = 0.2;

    // The watched button (0 left, 1 right, 2 and up the others) and the points the pointer may
    // drift while the hold clock runs. The session monitor's own thread needs them too, so they
    // are set through these setters, which hand them on; both take effect from the next press.
    int buttonNumber() const { return m_rules.buttonNumber; }
    void setButtonNumber(int button);
    double stillnessTolerance() const { return m_rules.stillnessTolerance; }
    void setStillnessTolerance(double points);

    // Asked at every press: may a gesture start now.
    std::function<bool()> canArm = [] { return true; };
    // Asked with the press location and when the press happened (budgets count from there):
    // leave this press to the system. Only a monitor without makePressCheck asks it, on the main
    // thread in the press handler, so it answers at once from what it knows: the programs give
    // makePressCheck instead, whose slow half runs off the main thread.
    std::function<bool(QPointF, Platform::MonotonicTime)> shouldYield
        = [](QPointF, Platform::MonotonicTime) { return false; };
    // Made on the main thread whenever the monitor hands its session monitor's thread what that
    // thread decides presses by (see Platform::PressDecision): the check that leaves a press to
    // the system, built from what the main thread knows now. Empty: the session monitor's handler
    // decides presses on the main thread, asking canArm and shouldYield.
    std::function<std::function<bool(QPointF, std::function<void()>)>()> makePressCheck;
    // Ring progress, 0…1.
    std::function<void(double)> onArm = [](double) {};
    // The press is over, or a gesture ended or was abandoned: hide the ring and any feedback.
    std::function<void()> onDisarm = [] {};
    // The hold completed: open the wheel.
    std::function<void()> onBegin = [] {};
    // The wheel was released: perform the selection.
    std::function<void()> onEnd = [] {};
    // An arming or open gesture was cancelled.
    std::function<void()> onCancel = [] {};
    // Escape while no gesture runs; true consumes the key.
    std::function<bool()> onRecordingEscape = [] { return false; };
    // A press was withheld at this location.
    std::function<void(QPointF)> onPress = [](QPointF) {};
    // Any press the monitor sees, armed or not, before it decides (keep it quick or post it).
    std::function<void(QPointF)> onAnyPress = [](QPointF) {};
    // Pointer location while the wheel is open.
    std::function<void(QPointF)> onMove = [](QPointF) {};
    // Release location of an open wheel, just before onEnd.
    std::function<void(QPointF)> onReleasePoint = [](QPointF) {};

    // (Re)installs the session monitor; false when the system refuses it.
    bool start();
    // Hands canArm() and a fresh makePressCheck() to the session monitor's thread. Owners call it
    // whenever what either answers changes; the monitor does so itself when it starts and after
    // every gesture. Nothing polls for changes, so a program at rest is never woken for it.
    void refreshPressDecision();
    // Removes the monitor and ends any gesture, giving a withheld press back.
    void stop();
    // Cancels an arming or open gesture without giving the press back; the rest of the press
    // is swallowed.
    void cancelCurrentGesture();
    // One tick of the hold clock.
    void advanceHoldClock();
    // The body of the session monitor's handler.
    Platform::EventDisposition handle(const Platform::InputEvent& event);

    // A press is withheld, a wheel is open, or the rest of a passed or cancelled press is
    // still down: owners postpone reconfiguration until the press is over.
    bool isGestureActive() const { return m_phase != Phase::idle; }

private:
    enum class Phase { idle, waiting, choosing, passing, cancelled };

    void passOriginalDown();
    // The press was already given back by the session monitor: the gesture ends as if passed.
    void followGivenBack();
    void repost(const Platform::InputEvent& event);
    void stopTimer();
    double now() const;
    // Ends a gesture whose press the session monitor gave back on its own.
    void followMonitorDecision();

    Platform::EventMonitor& m_events;
    Platform::Clock& m_clock;
    bool m_schedulesTimers;
    Platform::HoldRules m_rules;
    Phase m_phase = Phase::idle;
    std::unique_ptr<Platform::Timer> m_timer;
    std::optional<Platform::InputEvent> m_down;
    QPointF m_origin;
    double m_started = 0;
};
