#include "Quillvox/Services/Speech/SpeechTranscriptAccumulator.h"

#include "support/TestSupport.h"

#include <cmath>
#include <limits>

namespace {

struct Step {
    QString text;
    std::optional<double> start;
    std::optional<double> end;
    bool settled;
    QString expected;
};

void play(const char* name, const QList<Step>& steps)
{
    SCOPED_TRACE(name);
    SpeechTranscriptAccumulator accumulator;
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(accumulator.accept(step.text, step.start, step.end, step.settled), step.expected);
        EXPECT_EQ(accumulator.text(), step.expected);
    }
}

TEST(SpeechTranscriptAccumulator, settledPiecesAndPartials)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    play("a piece starting within the tolerance keeps the previous one",
        { { "one", 0.0, 1.0, true, "one" }, { "two", 1.03, 2.0, true, "one two" } });
    play("a piece starting earlier replaces it",
        { { "one", 0.0, 1.0, true, "one" }, { "two", 0.9, 2.0, true, "two" } });
    play("the same start replaces that piece and every later one",
        { { "a", 0.0, 1.0, true, "a" }, { "b", 1.0, 2.0, true, "a b" }, { "c", 2.0, 3.0, true, "a b c" },
            { "B", 1.0, 1.5, true, "a B" } });
    play("a partial follows the settled text and the next settled piece clears it",
        { { "one", 0.0, 1.0, true, "one" }, { "tw", std::nullopt, std::nullopt, false, "one tw" },
            { "two", 1.1, 2.0, true, "one two" } });
    play("white space changes nothing",
        { { "guess", std::nullopt, std::nullopt, false, "guess" },
            { " \n ", std::nullopt, std::nullopt, false, "guess" }, { "  ", 0.0, 1.0, true, "guess" } });
    play("a settled piece without a usable range is not kept and the partial stays",
        { { "guess", std::nullopt, std::nullopt, false, "guess" }, { "x", 2.0, 1.0, true, "guess" },
            { "y", nan, 1.0, true, "guess" }, { "z", std::nullopt, 1.0, true, "guess" },
            { "w", 0.0, std::numeric_limits<double>::infinity(), true, "guess" } });
    play("texts are kept as received",
        { { " padded ", 0.0, 1.0, true, " padded " },
            { "more", std::nullopt, std::nullopt, false, " padded  more" } });
}

} // namespace
