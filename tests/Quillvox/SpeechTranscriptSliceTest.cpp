#include "Quillvox/Services/Speech/SpeechTranscriptSlice.h"

#include "support/TestSupport.h"

#include <limits>

namespace {

using Word = SpeechTranscriptSlice::Word;

// Places each word of `words` in `text` in order, with the given midpoints.
QList<Word> place(const QString& text, const QStringList& words, const QList<double>& midpoints)
{
    QList<Word> placed;
    qsizetype at = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype position = text.indexOf(words[i], at);
        placed.append({ position, words[i].size(), midpoints[i] });
        at = position + words[i].size();
    }
    return placed;
}

TEST(SpeechTranscriptSlice, keepsTheWordsOfTheOwnedStretchWithTheirPunctuation)
{
    const double inf = std::numeric_limits<double>::infinity();
    const QString text = QStringLiteral("Well, “hello there!” said (she) today.");
    const auto words = place(text,
        { QStringLiteral("Well"), QStringLiteral("hello"), QStringLiteral("there"), QStringLiteral("said"),
            QStringLiteral("she"), QStringLiteral("today") },
        { 0.5, 1.5, 2.5, 3.5, 4.5, 5.5 });
    struct Case {
        double from;
        double until;
        const char* expected;
    };
    const Case cases[] {
        { 0, inf, "Well, “hello there!” said (she) today." },
        { 1, 3, "“hello there!”" },
        { 1, 2, "“hello" },
        { 3, 5, "said (she)" },
        { 5, inf, "today." },
        { 0, 1, "Well," },
        { 6, inf, "" },
        { 2.5, 2.5, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(SpeechTranscriptSlice::text(text, words, c.from, c.until), QString::fromUtf8(c.expected));
    }
}

TEST(SpeechTranscriptSlice, rangesThatDoNotFitGiveNothing)
{
    const QString text = QStringLiteral("one two");
    EXPECT_EQ(SpeechTranscriptSlice::text(text, { { 0, 3, 0.5 }, { 4, 10, 1.5 } }, 0, 2), QString());
    EXPECT_EQ(SpeechTranscriptSlice::text(text, { { 4, 3, 0.5 }, { 0, 3, 1.5 } }, 0, 2), QString());
    // The next word starting inside the last kept one.
    EXPECT_EQ(SpeechTranscriptSlice::text(text, { { 0, 3, 0.5 }, { 2, 3, 1.5 } }, 0, 1), QString());
    // A range ending inside a surrogate pair.
    const QString emoji = QStringLiteral("a \U0001F600 b");
    EXPECT_EQ(SpeechTranscriptSlice::text(emoji, { { 2, 1, 0.5 } }, 0, 1), QString());
}

} // namespace
