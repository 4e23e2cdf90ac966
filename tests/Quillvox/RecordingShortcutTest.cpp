/*
 * Pins down the stored and the displayed form of a shortcut. Encoding writes three fields in a
 * fixed order, and decoding returns nothing unless all three are present with fitting values, so a
 * caller has a single failure to handle. A shortcut built from a key event follows the same model:
 * the kind of event decides between a lone modifier and an ordinary key, and a fixed key name
 * comes before the characters typed. The tests share no state.
 */
#include "Family/RecordingShortcut.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

std::optional<RecordingShortcut> decodeText(const char* json)
{
    return RecordingShortcut::decode(QByteArray(json));
}

} // namespace

TEST(RecordingShortcut, EncodesInFieldOrderAndDecodesBack)
{
    const RecordingShortcut shortcut { 49, RecordingShortcut::kCommand | RecordingShortcut::kShift,
        QStringLiteral("Space") };
    // The exact text is compared because the order of the fields is part of the format; a
    // QJsonObject would write its keys sorted, with displayKey first. 768 is 0x300, Command and
    // Shift.
    EXPECT_EQ(shortcut.encoded(), QByteArray(R"({"keyCode":49,"modifiers":768,"displayKey":"Space"})"));
    EXPECT_EQ(RecordingShortcut::decode(shortcut.encoded()), shortcut);
    EXPECT_EQ(RecordingShortcut::fromJson(shortcut.toJson()), shortcut);

    // Names that need escaping survive.
    const RecordingShortcut odd { 50, 0, QStringLiteral("Key \"50\" \\ \u21A9") };
    EXPECT_EQ(RecordingShortcut::decode(odd.encoded()), odd);
    // Reading it with Qt's own parser shows that the escapes are valid JSON and not merely
    // something decode() happens to accept.
    EXPECT_FALSE(QJsonDocument::fromJson(odd.encoded()).isNull());
}

TEST(RecordingShortcut, DecodingNeedsAllThreeFieldsOfTheirKinds)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // Field order and extra fields do not matter, but nothing is converted: the text "49" is not a
    // number here. The key code has to be a whole number that fits 32 unsigned bits, so 4294967295
    // is accepted, while 4294967296 is refused and does not wrap round to 0. Input that is empty,
    // not JSON or not an object gives nullopt.
    const Case cases[] = {
        { R"({"keyCode":49,"modifiers":768,"displayKey":"Space"})", true },
        { R"({"displayKey":"Space","modifiers":768,"keyCode":49,"extra":[1,2]})", true },
        { R"({"keyCode":49,"modifiers":768})", false },
        { R"({"keyCode":49,"displayKey":"Space"})", false },
        { R"({"modifiers":0,"displayKey":"Space"})", false },
        { R"({"keyCode":"49","modifiers":768,"displayKey":"Space"})", false },
        { R"({"keyCode":49,"modifiers":768,"displayKey":5})", false },
        { R"({"keyCode":-1,"modifiers":0,"displayKey":"X"})", false },
        { R"({"keyCode":4.5,"modifiers":0,"displayKey":"X"})", false },
        { R"({"keyCode":4294967296,"modifiers":0,"displayKey":"X"})", false },
        { R"({"keyCode":4294967295,"modifiers":0,"displayKey":"X"})", true },
        { R"([49,768,"Space"])", false },
        { "not json", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeText(c.json).has_value(), c.decodes);
    }
}

TEST(RecordingShortcut, ALoneModifierIsOptionOrFnWithoutModifiers)
{
    EXPECT_TRUE((RecordingShortcut { 58, 0, QStringLiteral("Left \u2325") }).isLoneModifier());
    EXPECT_TRUE((RecordingShortcut { 61, 0, QStringLiteral("Right \u2325") }).isLoneModifier());
    EXPECT_TRUE((RecordingShortcut { 63, 0, QStringLiteral("Fn") }).isLoneModifier());
    // The same key code with Shift is a chord, so the code alone does not decide.
    EXPECT_FALSE((RecordingShortcut { 58, RecordingShortcut::kShift, QStringLiteral("Left \u2325") })
                     .isLoneModifier());
    // Nor is a lack of modifiers enough: Space on its own is an ordinary key.
    EXPECT_FALSE((RecordingShortcut { 49, 0, QStringLiteral("Space") }).isLoneModifier());
}

TEST(RecordingShortcut, ComparesEveryField)
{
    const RecordingShortcut a { 49, 0x300, QStringLiteral("Space") };
    EXPECT_EQ(a, (RecordingShortcut { 49, 0x300, QStringLiteral("Space") }));
    // Each unequal shortcut differs from the first in a single field, and the display key is
    // compared with its case.
    EXPECT_NE(a, (RecordingShortcut { 49, 0x300, QStringLiteral("space") }));
    EXPECT_NE(a, (RecordingShortcut { 49, 0x100, QStringLiteral("Space") }));
    EXPECT_NE(a, (RecordingShortcut { 48, 0x300, QStringLiteral("Space") }));
}

TEST(RecordingShortcut, KeyNamesCoverTheSpecialKeys)
{
    EXPECT_EQ(RecordingShortcut::keyName(49), QStringLiteral("Space"));
    EXPECT_EQ(RecordingShortcut::keyName(36), QStringLiteral("\u21A9"));
    EXPECT_EQ(RecordingShortcut::keyName(96), QStringLiteral("F5"));
    // Codes do not follow the numbers on the keys: F20 has 90 and F5 has 96, so names have to be
    // looked up and cannot be calculated.
    EXPECT_EQ(RecordingShortcut::keyName(90), QStringLiteral("F20"));
    EXPECT_EQ(RecordingShortcut::keyName(121), QStringLiteral("Page Down"));
    EXPECT_EQ(RecordingShortcut::keyName(0), std::nullopt); // letters are named by their character
    // A code without a name gives nullopt; fromEvent() then uses the characters or, without any,
    // the text "Key 50".
    EXPECT_EQ(RecordingShortcut::keyName(50), std::nullopt);
}

TEST(RecordingShortcut, AKeyEventMakesTheShortcutItShows)
{
    using Kind = RecordingShortcut::KeyEvent::Kind;
    // A bit that does not belong in a shortcut: the F5 case sends it and expects modifiers of 0.
    constexpr std::uint32_t kCapsLockBit = 0x400;
    struct Case {
        const char* name;
        RecordingShortcut::KeyEvent event;
        RecordingShortcut expected;
    };
    // The name is chosen in steps. A fixed key name wins, so a typed space becomes "Space" and a
    // carriage return keeps its symbol; otherwise the characters are used in upper case, "k" as
    // "K"; failing both, the code is shown. Key 58 shows what the kind of event changes: as
    // flagsChanged with 0x800 it is a lone Option and its own bit is dropped to 0, while as
    // keyDown with 0x200 it keeps the modifiers and is called "Key 58".
    const Case cases[] = {
        { "Command-Shift-Space", { Kind::keyDown, 49, 0x300, QStringLiteral(" ") },
            { 49, 0x300, QStringLiteral("Space") } },
        { "Control-Option-K", { Kind::keyDown, 40, 0x1800, QStringLiteral("k") },
            { 40, 0x1800, QStringLiteral("K") } },
        { "F5 with Fn and Caps Lock", { Kind::keyDown, 96, kCapsLockBit, QString() },
            { 96, 0, QStringLiteral("F5") } },
        { "left Option alone", { Kind::flagsChanged, 58, 0x800, QString() },
            { 58, 0, QStringLiteral("Left \u2325") } },
        { "right Option alone", { Kind::flagsChanged, 61, 0x800, QString() },
            { 61, 0, QStringLiteral("Right \u2325") } },
        { "Fn alone", { Kind::flagsChanged, 63, 0, QString() }, { 63, 0, QStringLiteral("Fn") } },
        { "left Option as a key", { Kind::keyDown, 58, 0x200, QString() },
            { 58, 0x200, QStringLiteral("Key 58") } },
        { "no name, no characters", { Kind::keyUp, 50, 0, QString() }, { 50, 0, QStringLiteral("Key 50") } },
        { "Return keeps its symbol", { Kind::keyDown, 36, 0x100, QStringLiteral("\r") },
            { 36, 0x100, QStringLiteral("\u21A9") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingShortcut::fromEvent(c.event), c.expected);
    }
}
