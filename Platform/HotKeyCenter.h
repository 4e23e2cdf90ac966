#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace Platform {

// Global keyboard shortcuts, named in the stored shortcut terms (Mac virtual key codes and
// Carbon modifier masks; KeyMap translates them). A registered hot key reports each press and
// each release once: a key held down does not repeat. Signals arrive on the main thread.
//
// It also watches one lone modifier key for the programs whose shortcut is, say, right Alt on
// its own: a watch reports every modifier change, key press and mouse press anywhere on the
// desktop, without taking anything away from the other programs.
class HotKeyCenter : public QObject {
    Q_OBJECT
public:
    using HotKeyId = int;

    // What a lone-modifier watch sees.
    struct InputEvent {
        enum class Kind {
            modifierChanged, // a modifier key went down or up
            keyDown, // any other key was pressed
            mouseDown, // a mouse button was pressed
        };
        Kind kind = Kind::keyDown;
        // The key (Mac virtual key code) for modifierChanged and keyDown, when it has one.
        std::uint32_t keyCode = 0;
        // For modifierChanged: whether that key is down now.
        bool keyIsDown = false;
        // The Carbon modifiers held after the event.
        std::uint32_t modifiers = 0;
    };

    using QObject::QObject;
    ~HotKeyCenter() override = default;

    // Takes the key combination for the whole desktop under `id`, replacing what `id` held.
    // Answers why it could not (another program holds the combination, or the key does not
    // exist on this keyboard), or nothing.
    virtual std::optional<QString> registerHotKey(HotKeyId id, std::uint32_t keyCode, std::uint32_t modifiers)
        = 0;
    virtual void unregisterHotKey(HotKeyId id) = 0;

    // Starts or stops watching for the lone-modifier events; false when the desktop refuses.
    virtual bool startInputWatch() = 0;
    virtual void stopInputWatch() = 0;

signals:
    void hotKeyPressed(int id);
    void hotKeyReleased(int id);
    void inputObserved(const Platform::HotKeyCenter::InputEvent& event);
};

} // namespace Platform
