#pragma once

#include <QPointF>
#include <cstdint>
#include <functional>

namespace Platform {

// One pointer or keyboard event of the whole session, as a global monitor sees it.
struct InputEvent {
    enum class Type {
        press, // a mouse button went down
        release, // a mouse button went up
        drag, // the pointer moved with a button down
        keyDown,
        scroll,
        // The system stopped delivering events to the monitor for a while (it was too slow,
        // or the grab was broken by someone else). Always delivered; nothing else is known.
        monitorDisabled,
        other,
    };

    // Modifier flags, in the masks stored shortcut records use: Shift, Control, Option and
    // Command (Ctrl on this platform's keyboards is Command, Super is Control, Alt is Option).
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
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
};

// What the monitor's handler decides for an event.
enum class EventDisposition { pass, swallow };

// A session-wide event monitor that may hold events back: every mouse event, key press and
// scroll of the session goes through the handler, on the main thread, before any program
// sees it; a swallowed event reaches nobody. Events handed back later go through repost().
class EventMonitor {
public:
    using Handler = std::function<EventDisposition(const InputEvent&)>;

    virtual ~EventMonitor() = default;
    // Installs the monitor (replacing one already running). False when the system refuses
    // it, for example without access to the input devices.
    virtual bool start(Handler handler) = 0;
    // Removes the monitor; a held-back press it still keeps is given back first.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Turns delivery back on after a monitorDisabled event.
    virtual void reenable() = 0;
    // Gives an event back to the system as a copy marked as a replay, so that the program
    // under the pointer receives it as if the monitor were not there.
    virtual void repost(const InputEvent& event) = 0;
};

} // namespace Platform
