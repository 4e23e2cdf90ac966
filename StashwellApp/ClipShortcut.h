#pragma once

#include "Platform/HotKeyCenter.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace Platform {
class TypedSettings;
} // namespace Platform

// The clipboard program's one global shortcut that opens the chooser from anywhere. Key codes and
// modifiers are kept in the stored terms (Mac virtual key codes, Carbon masks); the platform's key
// map makes them keys of this keyboard, so the stored default Control-Shift-V is Super+Shift+V
// here. A press runs `action` on the next turn of the main thread. Main thread only.
class ClipShortcut : public QObject {
    Q_OBJECT
public:
    // Its place among the program's hot keys; the reactions shortcut has another.
    static constexpr Platform::HotKeyCenter::HotKeyId kHotKeyId = 1;
    // Control-Shift-V as stored.
    static constexpr std::uint32_t kDefaultKeyCode = 9;
    static constexpr std::uint32_t kDefaultModifiers = 4608;
    // Where the program's settings keep the combination and its label.
    static constexpr const char* kKeyKey = "shortcutKey";
    static constexpr const char* kModifiersKey = "shortcutModifiers";
    static constexpr const char* kLabelKey = "shortcutLabel";

    explicit ClipShortcut(Platform::HotKeyCenter& hotKeys, QObject* parent = nullptr);
    ~ClipShortcut() override;

    // Gives up the current combination, then takes this one; answers whether it is taken. After
    // a failure no combination opens the chooser until a later call succeeds.
    bool registerShortcut(std::uint32_t keyCode, std::uint32_t modifiers);
    bool isRegistered() const { return m_registered; }

    // The shortcut as this desktop names it ("Super+Shift+V"), from the stored modifiers and the
    // stored label, whose key follows the Mac modifier symbols ("⌃⇧V").
    static QString label(std::uint32_t modifiers, const QString& storedLabel);
    // The stored key code or mask under `key`, or `fallback` when it cannot name one.
    static std::uint32_t storedCode(
        Platform::TypedSettings& defaults, const char* key, std::uint32_t fallback);

    std::function<void()> action = [] {};

private:
    void pressed(int id);

    Platform::HotKeyCenter& m_hotKeys;
    bool m_registered = false;
};
