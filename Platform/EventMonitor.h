#pragma once

#include "Platform/Clock.h"

#include <QPointF>
#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// One pointer or keyboard event of the whole session, as a global monitor sees it.
struct InputEvent {
    enum class Type {
        press, // a mouse button went down
        release, // a mouse button went up
        drag, // the pointer moved with a button down
        keyDown,
        scroll,
        // A modifier key (Shift, Ctrl, Alt, Super, Caps Lock...) went down by itself.
        modifiersChanged,
        // The monitor gave a held press back on its own because nobody decided it in time (see
        // EventMonitor). Always delivered; nothing else is known.
        monitorDisabled,
        // The monitor gave the held press back on its own: a slower check of its press decision
        // found that the press belongs to the program under it (see PressDecision).
        yielded,
        other,
    };

    // Modifier flags, in the masks stored shortcut records use: Shift, Control, Option and
    // Command (Ctrl on this platform's keyboards is Command, Super is Control, Alt is Option).
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    // Any of them held: a press is meant for something else and is never held back.
    static constexpr std::uint64_t gestureBlockingFlags = shiftFlag | controlFlag | optionFlag | commandFlag;
    // The key code of Escape in the same key numbering.
    static constexpr int escapeKeyCode = 53;

    Type type = Type::other;
    // Global top-left logical coordinates.
    QPointF location;
    // 0 left, 1 right, 2 and up the other buttons.
    int buttonNumber = 0;
    std::uint64_t modifierFlags = 0;
    int keyCode = -1;
    // The event is one this program re-posted; monitors let such events pass untouched, so a
    // replayed press never starts a second gesture.
    bool isReplay = false;
    // For a press, when the monitor decided it on its own thread by its PressDecision: true when
    // it holds the press for the handler, false when the press went its way at once. Nothing when
    // the handler's answer decides (no decision was given).
    std::optional<bool> heldByMonitor;
    // When the monitor read the event, on the system's monotonic clock (what Platform::SystemClock
    // reads). Time budgets that count from a press start here.
    MonotonicTime time {};
};

// What the monitor's handler decides for an event.
enum class EventDisposition { pass, swallow };

// Which presses the monitor may hold back, and when its own thread gives one back. Read at
// every press, on the monitor's thread.
struct HoldRules {
    // The button whose presses may be held back: 0 left, 1 right, 2 and up the others.
    int buttonNumber = 0;
    // How far, in logical points, the pointer may move from a held press before the press is
    // given back (strictly farther).
    double stillnessTolerance = 8.0;
    // Presses of the button are the handler's outright: each is claimed on the monitor's own
    // thread as it arrives, before its release can give it back, so even the quickest click
    // never reaches the program below (a selection waiting for its click). The handler still
    // sees the press, and its claimHeldPress() answers true.
    bool claimPresses = false;
    // A modifier key pressed while the press is held gives it back, as any other key does;
    // otherwise modifiers change nothing for a held press.
    bool modifierGivesBack = false;
};

// What the monitor's own thread decides a press by, so that a busy or blocked main thread never
// turns a hold into a click. The owner keeps it current from the main thread (setPressDecision);
// the monitor reads it at every press of the rules' button, with the press's modifiers.
struct PressDecision {
    // Whether the owner may start a gesture now.
    bool mayArm = true;
    // Whether the press at this point (global top-left logical) is left to the system. Runs on the
    // monitor's thread, so it may only use what is safe there: what it captured, and ports of its
    // own. A check too slow for the press may go on elsewhere and call `yieldLater` (from any
    // thread, at most once): the press is then given back if it is still held, and the handler
    // hears of it with a `yielded` event. Empty: no press is left for this reason.
    std::function<bool(QPointF point, std::function<void()> yieldLater)> yields;
};

// A session-wide event monitor that may hold a press back. Every mouse press, release and drag,
// key press and scroll of the session reaches the handler, on the main thread and in order.
//
// Holding a press. A press of the rules' button, with none of Shift, Control, Option or Command
// held, is held back: no program sees it, and the pointer stays put, until its fate is decided.
// Every other press goes its way at once (the handler sees it too). The handler's answer for a
// held press decides first: pass gives it back at once; swallow keeps it held. Later, repost()
// of it gives it back (followed by whatever the user did meanwhile, in order), and
// claimHeldPress() makes it, and the rest of its press until the button goes up, the handler's.
//
// A busy main thread must never freeze the user's mouse, so the monitor's own thread, which
// never waits on the main thread, decides a held press's fate itself as soon as the session
// shows what the press is, whether or not the handler has answered yet:
//   - its button goes up: the whole click is given back (the press, then the release);
//   - the pointer moves farther than the stillness tolerance, the wheel scrolls, or a key other
//     than Escape goes down (a modifier key only when the rules say so): the press is given back;
//   - Escape goes down once the handler has taken the press: the press is dropped, never given
//     back (it is claimed);
//   - the handler has not answered for the press within the decision limit, a few tens of
//     milliseconds: the press is given back and the handler is told with a monitorDisabled event
//     (only while the owner has given no PressDecision: with one, the monitor's thread decided the
//     press itself, and the handler may take as long as it needs).
// The handler receives the events that caused these decisions afterwards and, following the same
// rules, reaches the same decisions; its later repost() or claimHeldPress() then finds the press
// already decided and answers false. They also answer false for a press the handler has not seen
// yet: they always concern the last press delivered to the handler.
//
// Escape belongs to the gesture while a press is held or claimed: it reaches only the handler,
// not the focused window. Once the press is given back or its button goes up, Escape reaches the
// focused window again. A claimed press's drags and release reach only the handler. Presses and
// releases of other buttons meanwhile reach the program under the pointer as well as the
// handler. Keys and scrolls otherwise always reach their programs as well: what the handler
// answers counts only for a held press.
class EventMonitor {
public:
    using Handler = std::function<EventDisposition(const InputEvent&)>;

    virtual ~EventMonitor() = default;
    // Installs the monitor (replacing one already running). False when the system refuses it,
    // for example without access to the input devices.
    virtual bool start(Handler handler) = 0;
    // Removes the monitor; a held press is given back first. No event reaches the handler after.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Takes effect from the next press. Main thread.
    virtual void setHoldRules(const HoldRules& rules) = 0;
    // From the next press on, the monitor decides presses itself by `decision` (replacing the
    // last one): a press it holds stays held while the handler is busy, until the handler, the
    // press's own course or the decision's `yieldLater` decides it; there is no decision limit.
    // Main thread.
    virtual void setPressDecision(PressDecision decision) = 0;
    // Turns delivery back on after a monitorDisabled event, where the system turns it off.
    virtual void reenable() = 0;
    // Gives an event back to the system as a copy marked as a replay, so that the program under
    // the pointer receives it as if the monitor were not there. For the held press, false when it
    // was no longer held (the monitor decided first); a release handed back after its press rides
    // with that press where the system queues it.
    virtual bool repost(const InputEvent& event) = 0;
    // The held press will not be given back: the rest of it (moves and the release) belongs to
    // the handler until the button goes up. True when the press is the handler's now (also when it
    // already was); false when it had already been given back.
    virtual bool claimHeldPress() = 0;
    // While the claimed press lasts, the pointer is a crosshair over the whole screen (a
    // selection is being drawn); once its button goes up the pointer is as before. Nothing
    // happens when the last press is not claimed.
    virtual void showCrosshair() = 0;
};

} // namespace Platform
