/*
 * Plays input events through one stored handler and counts the calls made on the monitor. start()
 * installs the handler, and deliver() uses it until stop() clears it. deliverPress() first works
 * out whether a press is held and then goes through deliver() as well. Once pressDecided is set,
 * repost() and claimHeldPress() both answer false and record nothing.
 */
#include "Platform/Fake/FakeEventMonitor.h"

namespace Platform {

bool FakeEventMonitor::start(Handler handler)
{
    // Refused starts are counted too, and a refusal leaves a handler from an earlier start in
    // place.
    ++startCount;
    if (refuseStart)
        return false;
    m_handler = std::move(handler);
    return true;
}

void FakeEventMonitor::stop()
{
    ++stopCount;
    m_handler = nullptr;
}

bool FakeEventMonitor::repost(const InputEvent& event)
{
    if (pressDecided)
        return false;
    InputEvent copy = event;
    copy.isReplay = true;
    reposted.push_back(copy);
    return true;
}

bool FakeEventMonitor::claimHeldPress()
{
    if (pressDecided)
        return false;
    ++claimCount;
    return true;
}

EventDisposition FakeEventMonitor::deliver(const InputEvent& event)
{
    // A copy: the handler may stop the monitor while it runs.
    const Handler handler = m_handler;
    return handler ? handler(event) : EventDisposition::pass;
}

EventDisposition FakeEventMonitor::deliverPress(InputEvent press)
{
    if (pressDecision && press.buttonNumber == holdRules.buttonNumber) {
        // A press is held only when mayArm is set, no gesture-blocking flag is present and yields,
        // if given, answers false. Once the first two rule holding out, yields is not asked.
        bool held = pressDecision->mayArm && (press.modifierFlags & InputEvent::gestureBlockingFlags) == 0;
        if (held && pressDecision->yields)
            held = !pressDecision->yields(press.location, [this] {
                // Set before the yielded event goes out, so a handler that reacts with repost() or
                // claimHeldPress() already gets false. The callback captures this, so it must not
                // run after the monitor is destroyed.
                pressDecided = true;
                InputEvent yielded;
                yielded.type = InputEvent::Type::yielded;
                deliver(yielded);
            });
        press.heldByMonitor = held;
    }
    return deliver(press);
}

InputEvent FakeEventMonitor::press(QPointF at, int button, std::uint64_t flags)
{
    InputEvent e;
    e.type = InputEvent::Type::press;
    e.location = at;
    e.buttonNumber = button;
    e.modifierFlags = flags;
    return e;
}

InputEvent FakeEventMonitor::release(QPointF at, int button)
{
    InputEvent e;
    e.type = InputEvent::Type::release;
    e.location = at;
    e.buttonNumber = button;
    return e;
}

InputEvent FakeEventMonitor::drag(QPointF at, int button)
{
    InputEvent e;
    e.type = InputEvent::Type::drag;
    e.location = at;
    e.buttonNumber = button;
    return e;
}

InputEvent FakeEventMonitor::key(int keyCode)
{
    InputEvent e;
    e.type = InputEvent::Type::keyDown;
    e.keyCode = keyCode;
    return e;
}

InputEvent FakeEventMonitor::scroll(QPointF at)
{
    InputEvent e;
    e.type = InputEvent::Type::scroll;
    e.location = at;
    return e;
}

InputEvent FakeEventMonitor::modifiers(std::uint64_t flags)
{
    InputEvent e;
    e.type = InputEvent::Type::modifiersChanged;
    e.modifierFlags = flags;
    return e;
}

InputEvent FakeEventMonitor::disabled()
{
    InputEvent e;
    e.type = InputEvent::Type::monitorDisabled;
    return e;
}

} // namespace Platform
