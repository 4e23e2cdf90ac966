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

    // The name of a key whose label is not simply its character ("Space", "F5", "↩"...).
    static std::optional<QString> keyName(std::uint32_t keyCode);
};
