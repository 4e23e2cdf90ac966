#pragma once

#include "Family/RecordingShortcut.h"
#include "Platform/HotKeyCenter.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Clock;
class Timer;
} // namespace Platform

// Makes the stored recording shortcut global and sorts every press by its length: released
// within 350 ms it is a tap; held for 350 ms it becomes a hold, which ends at the release. A
// key combination is a hot key; a lone modifier key (left or right Option) is watched instead.
// A shortcut on Fn is refused with its own message: the keyboard keeps that key to itself. Each press ends in
// exactly one of: onTap; onPress and later onRelease; or, when it is cancelled before 350 ms, nothing. Main
// thread only.
class RecordingShortcutService : public QObject {
    Q_OBJECT
public:
    static constexpr Platform::HotKeyCenter::HotKeyId kHotKeyId = 1;
    static constexpr std::chrono::milliseconds kHoldDelay { 350 };

    RecordingShortcutService(
        Platform::HotKeyCenter& hotKeys, Platform::Clock& clock, QObject* parent = nullptr);
    // Removes the registration without calling anyone back.
    ~RecordingShortcutService() override;

    // Replaces the registration; nothing means no shortcut. Answers the failure text, or
    // nothing on success.
    std::optional<QString> configure(const std::optional<RecordingShortcut>& shortcut);
    // Removes the registration and ends a press in progress as cancelled.
    void unregister();
    // Ends a press in progress without a tap (before the machine sleeps).
    void cancelHeldInput();

    bool held() const { return m_held; }
    bool isRegistered() const { return m_hotKeyRegistered || m_watching; }

    // A hold began (350 ms reached), a hold ended, a short press ended.
    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onTap;

    static QString unavailableMessage();
    // Why a shortcut on Fn is refused: the X server never sees that key.
    static QString fnUnavailableMessage();

private:
    void beginHold();
    void endHold(bool cancelled);
    void removeRegistration();
    void handleInput(const Platform::HotKeyCenter::InputEvent& event);
    void call(const std::function<void()>& callback);

    Platform::HotKeyCenter& m_hotKeys;
    Platform::Clock& m_clock;
    std::optional<RecordingShortcut> m_shortcut;
    bool m_hotKeyRegistered = false;
    bool m_watching = false;
    bool m_held = false;
    bool m_modifierFired = false;
    std::unique_ptr<Platform::Timer> m_holdTask;
    QMetaObject::Connection m_pressConnection;
    QMetaObject::Connection m_releaseConnection;
    QMetaObject::Connection m_inputConnection;
};
