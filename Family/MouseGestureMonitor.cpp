#include "Family/MouseGestureMonitor.h"

#include "Family/MainThreadStallProbe.h"
#include "Platform/MainThread.h"

#include <QPointer>
#include <QThread>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

using Platform::EventDisposition;
using Platform::InputEvent;

namespace {

// The hold clock ticks at the display's usual frame rate, so the ring fills smoothly.
constexpr auto tickInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

// The desktop tests and the hold benchmark make the press handler as slow as a busy program's
// ("TOVREN_PRESS_HANDLER_DELAY_MS"), to show that the hold does not depend on it.
void stallForTests()
{
    static const int delay = qEnvironmentVariableIntValue("TOVREN_PRESS_HANDLER_DELAY_MS");
    if (delay > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(delay, 5000)));
}

} // namespace

MouseGestureMonitor::MouseGestureMonitor(
    Platform::EventMonitor& events, Platform::Clock& clock, bool schedulesTimers, QObject* parent)
    : QObject(parent)
    , m_events(events)
    , m_clock(clock)
    , m_schedulesTimers(schedulesTimers)
{
    m_events.setHoldRules(m_rules);
}

void MouseGestureMonitor::setButtonNumber(int button)
{
    m_rules.buttonNumber = button;
    m_events.setHoldRules(m_rules);
}

void MouseGestureMonitor::setStillnessTolerance(double points)
{
    m_rules.stillnessTolerance = points;
    m_events.setHoldRules(m_rules);
}

MouseGestureMonitor::~MouseGestureMonitor()
{
    // The session monitor's handler only holds a weak pointer, but a press withheld now
    // would stay withheld for good: give it back.
    if (m_phase == Phase::waiting && m_down)
        repost(*m_down);
    if (m_events.isRunning())
        m_events.stop();
}

double MouseGestureMonitor::now() const
{
    return Platform::Clock::seconds(m_clock.monotonicNow().time_since_epoch());
}

bool MouseGestureMonitor::start()
{
    MainThreadStallProbe::startIfAsked();
    stop();
    m_events.setHoldRules(m_rules);
    refreshPressDecision();
    QPointer<MouseGestureMonitor> self(this);
    return m_events.start(
        [self](const InputEvent& event) { return self ? self->handle(event) : EventDisposition::pass; });
}

void MouseGestureMonitor::refreshPressDecision()
{
    if (!makePressCheck)
        return;
    Platform::PressDecision decision;
    decision.mayArm = canArm();
    decision.yields = makePressCheck();
    m_events.setPressDecision(std::move(decision));
}

void MouseGestureMonitor::stop()
{
    stopTimer();
    if (m_phase == Phase::waiting && m_down)
        repost(*m_down);
    else if (m_phase == Phase::choosing)
        onCancel();
    if (m_events.isRunning())
        m_events.stop();
    m_down.reset();
    m_phase = Phase::idle;
    onDisarm();
}

void MouseGestureMonitor::cancelCurrentGesture()
{
    if (m_phase != Phase::waiting && m_phase != Phase::choosing)
        return;
    stopTimer();
    m_down.reset();
    m_phase = Phase::cancelled;
    m_events.claimHeldPress();
    onCancel();
    onDisarm();
}

void MouseGestureMonitor::advanceHoldClock()
{
    if (m_phase != Phase::waiting)
        return;
    // A clock that ran backwards counts as no time at all.
    const double elapsed = std::max(now() - m_started, 0.0);
    if (elapsed >= appearDelay)
        onArm(std::min((elapsed - appearDelay) / std::max(holdDuration - appearDelay, 0.05), 1.0));
    // onArm may have cancelled the gesture.
    if (m_phase == Phase::waiting && elapsed >= holdDuration) {
        stopTimer();
        // The user released, moved or typed before the main thread got here, and the session
        // monitor gave the press back: no wheel for a press that went to a program.
        if (!m_events.claimHeldPress()) {
            followGivenBack();
            return;
        }
        m_phase = Phase::choosing;
        onBegin();
    }
}

EventDisposition MouseGestureMonitor::handle(const InputEvent& event)
{
    using Type = InputEvent::Type;

    if (event.type == Type::monitorDisabled) {
        stopTimer();
        if (m_phase == Phase::waiting) {
            if (m_down)
                repost(*m_down);
            m_phase = Phase::passing;
        } else if (m_phase == Phase::choosing) {
            onCancel();
            m_phase = Phase::cancelled;
        }
        m_down.reset();
        onDisarm();
        m_events.reenable();
        return EventDisposition::pass;
    }

    if (event.type == Type::yielded) {
        followMonitorDecision();
        return EventDisposition::pass;
    }

    if (event.isReplay)
        return EventDisposition::pass;

    if (event.type == Type::scroll) {
        if (m_phase == Phase::waiting)
            passOriginalDown();
        return EventDisposition::pass;
    }

    if (event.type == Type::keyDown) {
        const bool escape = event.keyCode == InputEvent::escapeKeyCode;
        if (escape && (m_phase == Phase::waiting || m_phase == Phase::choosing)) {
            stopTimer();
            m_phase = Phase::cancelled;
            m_events.claimHeldPress();
            onCancel();
            onDisarm();
            return EventDisposition::swallow;
        }
        if (escape && m_phase == Phase::idle)
            return onRecordingEscape() ? EventDisposition::swallow : EventDisposition::pass;
        if (m_phase == Phase::waiting)
            passOriginalDown();
        return EventDisposition::pass;
    }

    if (event.type != Type::press && event.type != Type::release && event.type != Type::drag)
        return EventDisposition::pass;
    if (event.type == Type::press)
        onAnyPress(event.location);
    // Other buttons are never touched, whatever the phase.
    if (event.buttonNumber != m_rules.buttonNumber)
        return EventDisposition::pass;

    if (event.type == Type::press) {
        if (event.heldByMonitor) {
            // The session monitor's thread decided the press by what it was last told; a change
            // since then still turns it away (the press is given back, late but whole).
            if (!*event.heldByMonitor || m_phase != Phase::idle || !canArm())
                return EventDisposition::pass;
        } else if (m_phase != Phase::idle || !canArm()
            || (event.modifierFlags & InputEvent::gestureBlockingFlags) != 0
            || shouldYield(event.location, event.time))
            return EventDisposition::pass;
        m_down = event;
        m_origin = event.location;
        m_started = now();
        m_phase = Phase::waiting;
        stallForTests();
        onPress(m_origin);
        // onPress may have cancelled the gesture already.
        if (m_schedulesTimers && m_phase == Phase::waiting) {
            QPointer<MouseGestureMonitor> self(this);
            m_timer = m_clock.repeating(tickInterval, [self] {
                if (self)
                    self->advanceHoldClock();
            });
        }
        return EventDisposition::swallow;
    }

    if (event.type == Type::release) {
        stopTimer();
        const Phase was = m_phase;
        m_phase = Phase::idle;
        // What the gesture changed (a chooser that opened, say) counts from the next press on.
        if (was != Phase::idle && makePressCheck) {
            QPointer<MouseGestureMonitor> self(this);
            Platform::postTo(this, [self] {
                if (self)
                    self->refreshPressDecision();
            });
        }
        const std::optional<InputEvent> down = std::exchange(m_down, std::nullopt);
        switch (was) {
        case Phase::waiting:
            // A click shorter than the hold: the program under the pointer gets all of it.
            if (down)
                repost(*down);
            repost(event);
            onDisarm();
            return EventDisposition::swallow;
        case Phase::choosing:
            onReleasePoint(event.location);
            onEnd();
            onDisarm();
            return EventDisposition::swallow;
        case Phase::passing:
            onDisarm();
            return EventDisposition::pass;
        case Phase::cancelled:
            onDisarm();
            return EventDisposition::swallow;
        case Phase::idle:
            return EventDisposition::pass;
        }
        return EventDisposition::pass;
    }

    // A drag.
    if (m_phase == Phase::waiting) {
        const QPointF delta = event.location - m_origin;
        if (std::hypot(delta.x(), delta.y()) > m_rules.stillnessTolerance)
            passOriginalDown();
    }
    switch (m_phase) {
    case Phase::waiting:
    case Phase::cancelled:
        return EventDisposition::swallow;
    case Phase::choosing:
        onMove(event.location);
        return EventDisposition::swallow;
    case Phase::idle:
    case Phase::passing:
        return EventDisposition::pass;
    }
    return EventDisposition::pass;
}

void MouseGestureMonitor::passOriginalDown()
{
    stopTimer();
    if (m_down)
        repost(*m_down);
    m_down.reset();
    m_phase = Phase::passing;
    onDisarm();
}

void MouseGestureMonitor::followMonitorDecision()
{
    if (m_phase == Phase::waiting)
        followGivenBack();
}

void MouseGestureMonitor::followGivenBack()
{
    stopTimer();
    m_down.reset();
    m_phase = Phase::passing;
    onDisarm();
}

void MouseGestureMonitor::repost(const InputEvent& event)
{
    m_events.repost(event);
}

void MouseGestureMonitor::stopTimer()
{
    m_timer.reset();
}
