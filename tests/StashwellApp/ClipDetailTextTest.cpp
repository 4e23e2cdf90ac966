// What the clip detail window shows of a stored text: the whole of a short one, the start of a
// long one cut only between characters, and a line saying how much more there is.
#include "StashwellApp/ClipDetailText.h"

#include <gtest/gtest.h>

namespace {

using ClipDetailText::shown;

QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

TEST(ClipDetailText, ShortTextsShowWholeAndLongOnesOnlyTheirStartCutBetweenCharacters)
{
    struct Case {
        const char* name;
        QByteArray data;
        bool utf16;
        qsizetype limit;
        QString text;
        qint64 hidden;
    };
    const Case cases[] = {
        { "short", "hello", false, 8, QStringLiteral("hello"), 0 },
        { "exactly the limit", "12345678", false, 8, QStringLiteral("12345678"), 0 },
        { "long", "1234567890", false, 8, QStringLiteral("12345678"), 2 },
        // "é" is two bytes: the limit falls inside it, which goes with the rest.
        { "cut inside a character", "abcdefg\xC3\xA9xyz", false, 8, QStringLiteral("abcdefg"), 5 },
        { "UTF-16", utf16(QStringLiteral("hello")), true, 8, QStringLiteral("hell"), 2 },
        // A surrogate pair is one character: four bytes, never split.
        { "UTF-16 pair at the limit",
            utf16(QStringLiteral("abc") + QString::fromUcs4(U"😀") + QStringLiteral("d")), true, 8,
            QStringLiteral("abc"), 6 },
    };
    for (const Case& c : cases) {
        const auto result = shown(c.data, c.utf16, c.limit);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->text, c.text) << c.name;
        EXPECT_EQ(result->hiddenBytes, c.hidden) << c.name;
    }
}

TEST(ClipDetailText, TheStartOfALongTextIsEnoughAndLessIsNothing)
{
    const auto result = shown(QByteArray("abcdefgh"), 1000, false, 8);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, QStringLiteral("abcdefgh"));
    EXPECT_EQ(result->hiddenBytes, 992);
    // Fewer bytes than the limit of a longer text, or than a short text's whole.
    EXPECT_FALSE(shown(QByteArray("abcdefg"), 1000, false, 8));
    EXPECT_FALSE(shown(QByteArray("abc"), 5, false, 8));
}

TEST(ClipDetailText, TextThatDoesNotDecodeShowsNothing)
{
    EXPECT_FALSE(shown("caf\xC3\x28 menu", false, 64));
    // Broken at the very end of a whole text, and inside the shown start of a long one.
    EXPECT_FALSE(shown("menu \xC3", false, 64));
    EXPECT_FALSE(shown(QByteArray("a\xFF") + QByteArray(100, 'x'), false, 8));
    // An odd number of bytes is no UTF-16.
    EXPECT_FALSE(shown(QByteArray("abc"), true, 64));
}

TEST(ClipDetailText, TheNoteSaysHowMuchIsNotShown)
{
    EXPECT_EQ(ClipDetailText::hiddenNote(0), QString());
    EXPECT_EQ(
        ClipDetailText::hiddenNote(19'967'232), QStringLiteral("20 MB more of this clip is not shown."));
    // A twenty-megabyte text decodes only its start.
    const QByteArray big(20'000'000, 'x');
    const auto result = shown(big, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text.size(), ClipDetailText::kShownBytes);
    EXPECT_EQ(result->hiddenBytes, 20'000'000 - ClipDetailText::kShownBytes);
}

} // namespace
