#pragma once

#include "Platform/HotKeyCenter.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace Platform {
class TypedSettings;
}

// The second global shortcut of the clipboard program: it shows or hides the reactions panel. It
// has no default; nothing is taken until the user records a combination, which is kept in the
// program's defaults in the stored terms (Mac virtual key code, Carbon mask). A press runs
// `action` on the next turn of the main thread. Main thread only.
class ReactionsShortcut : public QObject {
    Q_OBJECT
public:
    // Its place among the program's hot keys, beside the chooser's.
    static constexpr Platform::HotKeyCenter::HotKeyId kHotKeyId = 2;
    static constexpr const char* kKeyKey = "reactionsShortcutKey";
    static constexpr const char* kModifiersKey = "reactionsShortcutModifiers";
    static constexpr const char* kLabelKey = "reactionsShortcutLabel";

    ReactionsShortcut(
        Platform::HotKeyCenter& hotKeys, Platform::TypedSettings& defaults, QObject* parent = nullptr);
    ~ReactionsShortcut() override;

    // Takes the stored combination; true when there is none to take or it was taken.
    bool restore();
    // Takes the combination; the previous one is given up only once the new one is in force, so
    // a refusal leaves the previous one working. Answers whether it is in force.
    bool registerShortcut(std::uint32_t keyCode, std::uint32_t modifiers);
    // Gives up the combination and forgets the stored one.
    void clear();
    std::optional<std::pair<std::uint32_t, std::uint32_t>> current() const { return m_current; }

    std::function<void()> action = [] {};

private:
    void pressed(int id);

    Platform::HotKeyCenter& m_hotKeys;
    Platform::TypedSettings& m_defaults;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_current;
};
