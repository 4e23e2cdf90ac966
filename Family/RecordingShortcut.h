#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// One keyboard shortcut, as every member of the family stores it: the Mac virtual key code of
// the key, the Carbon modifier mask and the key's name. Platform::KeyMap turns it into the
// keys of a Linux keyboard; the stored numbers never change, so records stay portable.
struct RecordingShortcut {
    static constexpr std::uint32_t kCommand = 0x100;
    static constexpr std::uint32_t kShift = 0x200;
    static constexpr std::uint32_t kOption = 0x800;
    static constexpr std::uint32_t kControl = 0x1000;

    // Keys the dictation program accepts on their own, without modifiers: left Option, right
    // Option and Fn.
    static constexpr std::array<std::uint32_t, 3> soloModifierKeyCodes { 58, 61, 63 };

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString displayKey;

    bool operator==(const RecordingShortcut&) const = default;

    bool isLoneModifier() const;

    // {"keyCode": n, "modifiers": n, "displayKey": s}. Decoding needs all three keys with
    // values of their kinds (the numbers whole and within 32 bits) and ignores other keys.
    QJsonObject toJson() const;
    static std::optional<RecordingShortcut> fromJson(const QJsonObject& object);

    // The stored form: the JSON object as compact UTF-8, fields in the order above.
    QByteArray encoded() const;
    static std::optional<RecordingShortcut> decode(const QByteArray& data);

    // A key event as the shortcut recorder sees it, in the stored terms: the Mac key code of
    // the key, the Carbon bits of the modifiers held (other bits, such as Caps Lock or Fn, may
    // be present and are dropped) and the key's characters ignoring modifiers.
    struct KeyEvent {
        enum class Kind { keyDown, keyUp, flagsChanged };
        Kind kind = Kind::keyDown;
        std::uint32_t keyCode = 0;
        std::uint32_t modifierFlags = 0;
        QString charactersIgnoringModifiers;
    };
    // The shortcut a key event makes. A flags-changed event of left or right Option or Fn is a
    // lone-modifier shortcut; anything else keeps its modifiers and is named by the key-name
    // table, else by its characters in upper case, else "Key " and its code.
    static RecordingShortcut fromEvent(const KeyEvent& event);

    // The name of a key whose label is not simply its character ("Space", "F5", "↩"...).
    static std::optional<QString> keyName(std::uint32_t keyCode);
};
