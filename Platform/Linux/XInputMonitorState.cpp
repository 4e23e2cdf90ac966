#include "Platform/Linux/XInputMonitorState.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

namespace Platform {

namespace XInput {

int buttonNumberOf(int xButton)
{
    switch (xButton) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return xButton >= 8 ? xButton - 5 : xButton;
    }
}

bool isScrollButton(int xButton)
{
    return xButton >= 4 && xButton <= 7;
}

std::uint64_t modifierFlagsOf(unsigned int state)
{
    std::uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= InputEvent::shiftFlag;
    if (state & ControlMask)
        flags |= InputEvent::commandFlag;
    if (state & Mod1Mask)
        flags |= InputEvent::optionFlag;
    if (state & Mod4Mask)
        flags |= InputEvent::controlFlag;
    return flags;
}

unsigned int buttonMask(unsigned int xButton)
{
    return xButton >= 1 && xButton <= 5 ? (Button1Mask << (xButton - 1)) : 0;
}

} // namespace XInput

bool XInputEventMonitor::State::decisionHolds(QPointF location, std::uint64_t serial)
{
    if (!decision->mayArm)
        return false;
    if (!decision->yields)
        return true;
    // A slower check may answer later, from its own thread: the press it concerns is given back if
    // it is still held.
    std::weak_ptr<State> weak = self;
    const std::uint64_t startedIn = generation;
    auto yieldLater = [weak, serial, startedIn] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (state->quit || state->generation != startedIn || state->heldSerial != serial
            || state->hold != Hold::frozen)
            return;
        state->giveBack();
        InputEvent yielded;
        yielded.type = InputEvent::Type::yielded;
        yielded.location = state->logical(state->origin);
        yielded.time = std::chrono::steady_clock::now();
        state->pending.push_back({ yielded, false, serial, state->generation });
        const std::uint64_t one = 1;
        (void)::write(state->wake, &one, sizeof one);
    };
    return !decision->yields(location, std::move(yieldLater));
}

void XInputEventMonitor::State::process(XGenericEventCookie* cookie, std::vector<Delivery>& out)
{
    const auto now = std::chrono::steady_clock::now();
    auto report = [&](InputEvent in, bool held = false) {
        in.time = now;
        out.push_back({ in, held, heldSerial, generation });
    };

    switch (cookie->evtype) {
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_Motion: {
        const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
        const auto button = static_cast<unsigned int>(e->detail);
        InputEvent in;
        in.location = logical(QPointF(e->root_x, e->root_y));
        in.buttonNumber = XInput::buttonNumberOf(e->detail);
        in.modifierFlags = XInput::modifierFlagsOf(static_cast<unsigned>(e->mods.effective));
        if (cookie->evtype == XI_Motion) {
            if (hold == Hold::claimed) {
                in.type = InputEvent::Type::drag;
                in.buttonNumber = XInput::buttonNumberOf(int(heldButton));
                report(in);
            }
            return;
        }
        // Scrolls come through a claimed press's grab too, as buttons 4 to 7; their raw copies
        // already reported them.
        if (XInput::isScrollButton(e->detail))
            return;
        if (cookie->evtype == XI_ButtonRelease) {
            in.type = InputEvent::Type::release;
            if (forwarded.erase(button)) {
                forward(ButtonRelease, e);
                report(in);
            } else if (hold == Hold::claimed && button == heldButton) {
                endClaim();
                report(in);
            }
            return;
        }
        in.type = InputEvent::Type::press;
        if (hold == Hold::claimed) {
            // Another button while the press is ours: it is the program's under the pointer.
            forwarded.insert(button);
            forward(ButtonPress, e);
            report(in);
            return;
        }
        // A passive grab just activated: the pointer is frozen until this press is decided. (A
        // press that was given back earlier is over, even if its release went unseen.)
        bool holdable = in.buttonNumber == rules.buttonNumber
            && (in.modifierFlags & InputEvent::gestureBlockingFlags) == 0;
        if (holdable && decision)
            holdable = decisionHolds(in.location, heldSerial + 1);
        if (decision && in.buttonNumber == rules.buttonNumber)
            in.heldByMonitor = holdable;
        if (!holdable) {
            allow(XIReplayDevice);
            hold = Hold::none;
            report(in);
            return;
        }
        hold = Hold::frozen;
        heldButton = button;
        origin = estimate = QPointF(e->root_x, e->root_y);
        ++heldSerial;
        // With a decision of the owner's the press is decided already: the handler may be late.
        if (decision)
            deadline.reset();
        else
            deadline = now + decisionLimit;
        awaitingAnswer = true;
        grabEscape(true);
        selectRaw(true);
        if (rules.claimPresses)
            claim();
        report(in, true);
        return;
    }
    case XI_RawMotion:
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
    case XI_RawKeyPress: {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        // The physical (slave) device's copy only; the master's copy of the same event is
        // queued with the frozen pointer.
        if (raw->deviceid != raw->sourceid)
            return;
        InputEvent in;
        in.location = logical(estimate);
        if (cookie->evtype == XI_RawKeyPress) {
            const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(raw->detail), 0, 0);
            if (IsModifierKey(sym)) {
                // Raw events reach us whoever has the focus: a modifier pressed alone while a
                // press is held means the press was meant for something else, where the rules
                // say so.
                if (hold == Hold::frozen && rules.modifierGivesBack)
                    giveBack();
                in.type = InputEvent::Type::modifiersChanged;
                report(in);
                return;
            }
            const bool escape = sym == XK_Escape;
            if (hold == Hold::frozen) {
                // Escape drops a press the handler took (the rest of it is swallowed); one it has
                // not answered for yet waits for that answer, so that a press it passes is never
                // lost.
                if (!escape)
                    giveBack();
                else if (!deadline)
                    claim();
            }
            in.type = InputEvent::Type::keyDown;
            in.keyCode = escape ? InputEvent::escapeKeyCode : -1;
            report(in);
        } else if (cookie->evtype == XI_RawButtonPress) {
            if (XInput::isScrollButton(raw->detail)) {
                if (hold == Hold::frozen)
                    giveBack();
                in.type = InputEvent::Type::scroll;
                report(in);
            }
        } else if (cookie->evtype == XI_RawButtonRelease) {
            if (static_cast<unsigned int>(raw->detail) == heldButton
                && (hold == Hold::frozen || hold == Hold::passed)) {
                // A release while held gives the whole click back: the press, then this release,
                // which the server queued behind it.
                if (hold == Hold::frozen)
                    giveBack();
                hold = Hold::none;
                in.type = InputEvent::Type::release;
                in.buttonNumber = XInput::buttonNumberOf(raw->detail);
                report(in);
            }
        } else if (hold == Hold::frozen) {
            follow(raw);
            in.type = InputEvent::Type::drag;
            in.location = logical(estimate);
            in.buttonNumber = XInput::buttonNumberOf(int(heldButton));
            if (driftedTooFar())
                giveBack();
            report(in);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace Platform
