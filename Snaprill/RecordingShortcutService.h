#pragma once

#include "Family/RecordingShortcut.h"
#include "Platform/HotKeyCenter.h"

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <optional>

namespace Snaprill {

// Makes the capture shortcut work in every program: a key combination is a global hot key
// reporting each press (a key held down does not repeat) and each release; the left or the
// right Alt key on its own is watched instead and reports one press when it is tapped alone.
// Main thread.
class RecordingShortcutService : public QObject {
    Q_OBJECT
public:
    static constexpr Platform::HotKeyCenter::HotKeyId kHotKeyId = 1;
    // The lone-key shortcuts: left and right Option (Alt on this keyboard).
    static constexpr std::uint32_t kLeftOption = 58;
    static constexpr std::uint32_t kRightOption = 61;

    explicit RecordingShortcutService(Platform::HotKeyCenter& hotKeys, QObject* parent = nullptr);
    // Removes the registration without calling anyone back.
    ~RecordingShortcutService() override;

    std::function<void()> onPress = [] {};
    std::function<void()> onRelease = [] {};

    // Replaces the registration; nothing means no shortcut. Answers the failure text, or
    // nothing on success.
    std::optional<QString> configure(const std::optional<RecordingShortcut>& shortcut);
    // Removes the hot key and the watch; a key held now never reports its release.
    void unregister();

    bool held() const { return m_held; }
    bool isWatching() const { return m_watchKey.has_value(); }
    static QString unavailableMessage();
    static bool isLoneOption(const RecordingShortcut& shortcut);

private:
    void handleInput(const Platform::HotKeyCenter::InputEvent& event);
    static void call(const std::function<void()>& callback);

    Platform::HotKeyCenter& m_hotKeys;
    bool m_registered = false;
    bool m_held = false;
    std::optional<std::uint32_t> m_watchKey;
    bool m_modifierCandidate = false;
    QMetaObject::Connection m_connections[3];
};

} // namespace Snaprill
