/*
 * Converts a shortcut between its event, in-memory and stored forms. A key event becomes a record
 * through fromEvent, which takes its label from the key-name table where it can. encoded writes
 * that record as bytes, and decode parses the bytes and hands the object to fromJson, which checks
 * each field. Failed input yields an empty optional, not a partly filled record.
 */
#include "Family/RecordingShortcut.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// JSON numbers arrive as doubles, so the range is checked before the cast: converting a double
// outside the 32-bit range is undefined behaviour. 1.5, -1 and 4294967296 are refused, while
// 4294967295 passes.
std::optional<std::uint32_t> uint32Value(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 4294967295.0)
        return std::nullopt;
    return static_cast<std::uint32_t>(d);
}

struct KeyNameRow {
    std::uint32_t keyCode;
    const char16_t* name;
};

// Searched from the top by keyName, so rows need no numeric order, but a second row for the same
// code would never be reached.
constexpr KeyNameRow kKeyNames[] = {
    { 36, u"\u21A9" },
    { 48, u"\u21E5" },
    { 49, u"Space" },
    { 51, u"\u232B" },
    { 53, u"Esc" },
    { 76, u"\u2324" },
    { 117, u"\u2326" },
    { 123, u"\u2190" },
    { 124, u"\u2192" },
    { 125, u"\u2193" },
    { 126, u"\u2191" },
    { 115, u"Home" },
    { 119, u"End" },
    { 116, u"Page Up" },
    { 121, u"Page Down" },
    { 122, u"F1" },
    { 120, u"F2" },
    { 99, u"F3" },
    { 118, u"F4" },
    { 96, u"F5" },
    { 97, u"F6" },
    { 98, u"F7" },
    { 100, u"F8" },
    { 101, u"F9" },
    { 109, u"F10" },
    { 103, u"F11" },
    { 111, u"F12" },
    { 105, u"F13" },
    { 107, u"F14" },
    { 113, u"F15" },
    { 106, u"F16" },
    { 64, u"F17" },
    { 79, u"F18" },
    { 80, u"F19" },
    { 90, u"F20" },
};

} // namespace

// Code 58 with modifiers 0 qualifies; the same code with kCommand set does not.
bool RecordingShortcut::isLoneModifier() const
{
    return modifiers == 0
        && std::find(soloModifierKeyCodes.begin(), soloModifierKeyCodes.end(), keyCode)
        != soloModifierKeyCodes.end();
}

QJsonObject RecordingShortcut::toJson() const
{
    // qint64 holds every 32-bit unsigned value, so large codes do not turn negative.
    return QJsonObject {
        { QStringLiteral("keyCode"), static_cast<qint64>(keyCode) },
        { QStringLiteral("modifiers"), static_cast<qint64>(modifiers) },
        { QStringLiteral("displayKey"), displayKey },
    };
}

std::optional<RecordingShortcut> RecordingShortcut::fromJson(const QJsonObject& object)
{
    const auto keyCode = uint32Value(object.value(QStringLiteral("keyCode")));
    const auto modifiers = uint32Value(object.value(QStringLiteral("modifiers")));
    const QJsonValue displayKey = object.value(QStringLiteral("displayKey"));
    if (!keyCode || !modifiers || !displayKey.isString())
        return std::nullopt;
    return RecordingShortcut { *keyCode, *modifiers, displayKey.toString() };
}

QByteArray RecordingShortcut::encoded() const
{
    // QJsonObject sorts its keys; the record's own order is kept by writing the object by hand.
    // The name goes through the JSON writer so that it is escaped correctly.
    QByteArray name = QJsonDocument(QJsonArray { displayKey }).toJson(QJsonDocument::Compact);
    // A JSON document needs an array or object at its top, hence the one-element array; cutting
    // its brackets turns ["Space"] into "Space", with the quotes and escapes kept.
    name = name.mid(1, name.size() - 2);
    return QByteArray("{\"keyCode\":") + QByteArray::number(keyCode)
        + ",\"modifiers\":" + QByteArray::number(modifiers) + ",\"displayKey\":" + name + '}';
}

std::optional<RecordingShortcut> RecordingShortcut::decode(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

std::optional<QString> RecordingShortcut::keyName(std::uint32_t keyCode)
{
    for (const KeyNameRow& row : kKeyNames) {
        if (row.keyCode == keyCode)
            return QString::fromUtf16(row.name);
    }
    return std::nullopt;
}

RecordingShortcut RecordingShortcut::fromEvent(const KeyEvent& event)
{
    // These records carry modifiers 0 whatever flags the event holds, because isLoneModifier
    // requires it. Other flags-changed keys fall through to the general path.
    if (event.kind == KeyEvent::Kind::flagsChanged) {
        switch (event.keyCode) {
        case 63:
            return RecordingShortcut { 63, 0, QStringLiteral("Fn") };
        case 58:
            return RecordingShortcut { 58, 0, QStringLiteral("Left \u2325") };
        case 61:
            return RecordingShortcut { 61, 0, QStringLiteral("Right \u2325") };
        default:
            break;
        }
    }
    RecordingShortcut shortcut;
    shortcut.keyCode = event.keyCode;
    // Flags of 0xD00 are stored as 0x900: the 0x400 bit belongs to none of the four masks.
    shortcut.modifiers = event.modifierFlags & (kCommand | kShift | kOption | kControl);
    // The table goes first, as the Space key's own character would give a blank label.
    if (const auto name = keyName(event.keyCode))
        shortcut.displayKey = *name;
    else if (!event.charactersIgnoringModifiers.isEmpty())
        shortcut.displayKey = event.charactersIgnoringModifiers.toUpper();
    else
        shortcut.displayKey = QStringLiteral("Key %1").arg(event.keyCode);
    return shortcut;
}
