// The arithmetic and texts behind the recorder pill: the elapsed time, the hinge, the sheen and
// the hover hint, the level wave's smoothing, the live words' layout, and which words the pill
// shows through a dictation.
#include "Quillvox/Overlays/RecorderLiveWords.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/RecorderValues.h"
#include "Quillvox/Overlays/RecorderWaveDriver.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "RecorderFixture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Quillvox;

// Checks the recorder pill's values without showing a window: first the pure functions for time,
// position, animation and level, then the text layout, then the recorder model. The functions are
// fed ends, midpoints and out-of-range input. The layout tests measure real text with the pill's
// own font, so they generate their words to fit instead of assuming glyph widths. The model tests
// walk the capture state through a dictation and depend on that order, since the words shown
// depend on what came before.
TEST(RecorderValues, ElapsedTimeIsWholeMinutesAndSeconds)
{
    // Fractions are cut off, not rounded, and minutes run on past an hour: 3725 s is 62 minutes
    // and 5 seconds. Negative and non-finite input reads as zero, while a huge finite value stops
    // at 99999:59 so the text can't grow without limit.
    const std::pair<double, const char*> rows[] = {
        { 0, "0:00" },
        { 9.99, "0:09" },
        { 75.9, "1:15" },
        { 600, "10:00" },
        { 3725, "62:05" },
        { -3, "0:00" },
        { std::numeric_limits<double>::quiet_NaN(), "0:00" },
        { std::numeric_limits<double>::infinity(), "0:00" },
        { 1e12, "99999:59" },
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(RecorderValues::elapsedText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(RecorderValues, PillAndBubblePositionsInBothFrames)
{
    EXPECT_EQ(RecorderValues::pillY(60, true), 25) << "60 tall is still the resting frame";
    EXPECT_EQ(RecorderValues::pillY(50, false), 25);
    // The flag mirrors the expanded frame: the pill's 152 and 28 add up to the height of 180, and
    // so do the bubble's 85.2 and 94.8.
    EXPECT_EQ(RecorderValues::pillY(180, true), 152);
    EXPECT_NEAR(RecorderValues::bubbleY(180, true), 85.2, 1e-9);
    EXPECT_EQ(RecorderValues::pillY(180, false), 28);
    EXPECT_NEAR(RecorderValues::bubbleY(180, false), 94.8, 1e-9);
}

TEST(RecorderValues, HingeOpensFromAQuarterAndACancelOnlyFades)
{
    EXPECT_DOUBLE_EQ(RecorderValues::hingeOpacity(0, true, false), 0.25);
    // The second argument picks the side the hinge turns from and flips only the sign. The angle
    // reaches 0 when progress reaches 1.
    EXPECT_DOUBLE_EQ(RecorderValues::hingeAngle(0, true, true, false), -82);
    EXPECT_DOUBLE_EQ(RecorderValues::hingeAngle(0, false, true, false), 82);
    EXPECT_DOUBLE_EQ(RecorderValues::hingeOpacity(0.5, false, false), 0.5);
    EXPECT_DOUBLE_EQ(RecorderValues::hingeAngle(0.5, true, false, false), -36);
    for (const double p : { 0.0, 0.3, 1.0 }) {
        EXPECT_DOUBLE_EQ(RecorderValues::hingeAngle(p, true, false, true), 0) << p;
        // A cancel overrides the opening flag too. At progress 0 the opacity is 0, not the quarter
        // an ordinary opening starts from, and the angle stays flat throughout.
        EXPECT_DOUBLE_EQ(RecorderValues::hingeOpacity(p, true, true), p) << p;
    }
    EXPECT_DOUBLE_EQ(RecorderValues::hingeAngle(1, true, true, false), 0);
}

TEST(RecorderValues, SheenAndHoverHintRunOnce)
{
    EXPECT_DOUBLE_EQ(RecorderValues::sheenOffset(0), -38);
    // Half way between the start at -38 and the end at 42 is 2. Times past the end hold the last
    // offset, by which point the sheen has already faded to nothing.
    EXPECT_DOUBLE_EQ(RecorderValues::sheenOffset(0.5), 2);
    EXPECT_NEAR(RecorderValues::sheenOpacity(0.5), 0.4, 1e-12);
    EXPECT_EQ(RecorderValues::sheenOpacity(1), 0);
    EXPECT_EQ(RecorderValues::sheenOffset(4), 42) << "stays at its end";
    EXPECT_EQ(RecorderValues::hoverPhase(0), 0);
    // The phase climbs to pi at 0.6 s and is back at 0 by 1.2 s. Later times stay at 0, so the
    // hint doesn't repeat.
    EXPECT_NEAR(RecorderValues::hoverPhase(0.6), std::numbers::pi, 1e-12);
    EXPECT_NEAR(RecorderValues::hoverPhase(1.2), 0, 1e-12);
    EXPECT_NEAR(RecorderValues::hoverPhase(5), 0, 1e-12);
}

TEST(RecorderValues, TheWaveRisesFastFallsSlowlyAndNeverJumpsAStall)
{
    // Out-of-range levels act as their nearest sensible level.
    for (const auto& [level, as] : { std::pair { 1.7, 1.0 }, std::pair { -0.4, 0.0 },
             std::pair { std::numeric_limits<double>::quiet_NaN(), 0.0 },
             std::pair { std::numeric_limits<double>::infinity(), 0.0 } })
        EXPECT_DOUBLE_EQ(
            RecorderValues::waveEnergy(0.5, level, 0.02), RecorderValues::waveEnergy(0.5, as, 0.02))
            << level;
    // Both figures are the distance covered in one 0.05 s step, up from 0 and down from 1, which
    // makes them directly comparable.
    const double rise = RecorderValues::waveEnergy(0, 1, 0.05);
    const double fall = 1 - RecorderValues::waveEnergy(1, 0, 0.05);
    // The rise is exponential with a time constant of 0.14 s, so one 0.05 s step covers about 0.30
    // of the way to the level.
    EXPECT_NEAR(rise, 1 - std::exp(-0.05 / 0.14), 1e-12);
    EXPECT_GT(rise, fall * 2);
    // A half-second stall moves it no further than one 0.05 s step.
    EXPECT_DOUBLE_EQ(RecorderValues::waveEnergy(0, 1, 0.5), rise);
    EXPECT_DOUBLE_EQ(RecorderValues::waveEnergy(0.3, 1, -1), 0.3) << "time running backwards moves nothing";
    EXPECT_DOUBLE_EQ(RecorderValues::waveAmplitude(0), 0.2);
    EXPECT_DOUBLE_EQ(RecorderValues::waveAmplitude(1), 5.8);

    RecorderWaveDriver driver;
    driver.setLevel(1);
    // The driver takes the frame's time, not a duration. With no earlier frame there is no
    // interval yet, so the energy can't move.
    driver.step(100);
    EXPECT_EQ(driver.energy(), 0) << "the first frame only notes its time";
    driver.step(100.02);
    EXPECT_GT(driver.energy(), 0);
    // The phase follows the time itself, at twice its value (2 × 100.02), and isn't summed up from
    // steps.
    EXPECT_DOUBLE_EQ(driver.phase(), 200.04);
    driver.setReduceMotion(true);
    driver.step(100.04);
    EXPECT_EQ(driver.phase(), 0) << "under Reduce Motion the strands stand still";
    // 0.2 is the amplitude at zero energy, so anything above it shows that the level still gets
    // through.
    EXPECT_GT(driver.amplitude(), 0.2) << "but still follow the level";
}

TEST(RecorderValues, ReceiptReadsAPasteSentAsPasted)
{
    // Only this wording is replaced; the other text passes through unchanged.
    EXPECT_EQ(RecorderValues::receiptText(QStringLiteral("Paste sent")), QStringLiteral("Pasted"));
    EXPECT_EQ(RecorderValues::receiptText(QStringLiteral("Copied")), QStringLiteral("Copied"));
}

namespace {

// The type size of 12 is given twice, to the layout and to the font, and the two have to agree for
// the measured lines to match.
RecorderWordsLayout layoutOf(const QString& text, bool lineMode, double width = 197)
{
    return RecorderWordsLayout(text, width, 12, lineMode, RecorderLiveWords::fontOf(12));
}

// Words enough to fill `lines` lines of the 197-point block.
QString wordsFor(int lines)
{
    QString text;
    // Tries one more word before keeping it, so the result is the longest run that still fits.
    // This relies on `lineCount` counting all the wrapped lines and not just the three in view;
    // otherwise the loop would not end for larger requests.
    while (layoutOf(text + QStringLiteral(" word"), false).lineCount <= lines)
        text += QStringLiteral(" word");
    return text.trimmed();
}

} // namespace

TEST(RecorderWordsLayout, WrappedWordsShowTheLastThreeLines)
{
    EXPECT_EQ(layoutOf(QString(), false).size.height(), 0);
    EXPECT_EQ(layoutOf(QString(), true).size.height(), 0);
    for (int lines = 1; lines <= 5; ++lines) {
        SCOPED_TRACE(lines);
        const RecorderWordsLayout layout = layoutOf(wordsFor(lines), false);
        ASSERT_EQ(layout.lineCount, lines);
        // Each line is 18 high and at most three count. Five lines give a height of 54 and an
        // origin of -36, which puts the third line at the top.
        EXPECT_EQ(layout.size.height(), 18.0 * std::min(lines, 3));
        EXPECT_EQ(layout.hasOverflow, lines > 3);
        // Slid up so that the third line from the end is at the top.
        EXPECT_EQ(layout.drawingOrigin, QPointF(0, lines > 3 ? -18.0 * (lines - 3) : 0));
    }
}

TEST(RecorderWordsLayout, OneLineSlidesSoItsEndStaysInSight)
{
    const RecorderWordsLayout brief = layoutOf(QStringLiteral("Just a few"), true);
    // In line mode the block keeps its full width of 197 even when the text is much shorter.
    EXPECT_EQ(brief.size, QSizeF(197, 18));
    EXPECT_FALSE(brief.hasOverflow);
    EXPECT_EQ(brief.drawingOrigin, QPointF(0, 0));

    const QString longText
        = QStringLiteral("a line that is much longer than the block it is shown in, to the very end");
    const RecorderWordsLayout along = layoutOf(longText, true);
    EXPECT_EQ(along.lineCount, 1);
    EXPECT_TRUE(along.hasOverflow);
    EXPECT_LT(along.drawingOrigin.x(), 0);
    // The end of the line meets the right edge.
    EXPECT_NEAR(along.drawingOrigin.x() + along.text->lineAt(0).naturalTextWidth(), 197, 0.01);

    const RecorderWordsLayout paragraphs = layoutOf(QStringLiteral("first\nsecond\nthird"), true);
    EXPECT_EQ(paragraphs.lineCount, 1) << "line feeds read as spaces";
    EXPECT_EQ(paragraphs.text->text(), QStringLiteral("first second third"));
}

namespace {

// The recorder, model and settings come from `RecorderParts`. Protected inheritance is enough for
// the test bodies to reach them, since each one is a subclass of this fixture.
class RecorderModelTest : public ::testing::Test, protected RecorderParts { };

} // namespace

TEST_F(RecorderModelTest, TheBubbleShowsTheLatestWordsOfThisDictationOnly)
{
    EXPECT_EQ(recorder.words(), QStringLiteral("Listening…"));
    model.setLiveTranscript(QStringLiteral("left over"));
    EXPECT_EQ(recorder.words(), QStringLiteral("Listening…")) << "words while idle are not shown";

    model.setCaptureState(CaptureState::arming());
    EXPECT_EQ(recorder.words(), QStringLiteral("Preparing microphone…"));
    EXPECT_EQ(recorder.label(), QStringLiteral("Finish dictation"));
    model.setCaptureState(CaptureState::recording(QDateTime()));
    // The transcript set while idle must not resurface here, although nothing has cleared it
    // explicitly.
    EXPECT_EQ(recorder.words(), QStringLiteral("Listening…"));
    model.setLiveTranscript(QStringLiteral("hello there"));
    EXPECT_EQ(recorder.words(), QStringLiteral("hello there"));
    model.setLiveTranscript(QString());
    EXPECT_EQ(recorder.words(), QStringLiteral("hello there")) << "an empty transcript never blanks it";

    model.setCaptureState(CaptureState::saving());
    EXPECT_EQ(recorder.words(), QStringLiteral("hello there")) << "as it was while it closes";
    // The tooltip already offers a new dictation while the bubble still shows the words of the one
    // being saved.
    EXPECT_EQ(recorder.tooltip(), QStringLiteral("Click to dictate · Drag to move"));
    model.setLiveTranscript(QStringLiteral("hello there again"));
    // Going straight from saving to recording, without arming in between, still counts as a new
    // dictation. The words that arrived during saving are dropped.
    model.setCaptureState(CaptureState::recording(QDateTime()));
    EXPECT_EQ(recorder.words(), QStringLiteral("Listening…")) << "a new dictation starts afresh";
}

TEST_F(RecorderModelTest, OnlyWhatThePillDrawsIsAnnounced)
{
    model.setCaptureState(CaptureState::recording(QDateTime()));
    // The spies are attached after recording has begun, so the changes made by starting it aren't
    // counted.
    QSignalSpy elapsed(&recorder, &FlowStudioRecorderModel::elapsedTextChanged);
    QSignalSpy words(&recorder, &FlowStudioRecorderModel::wordsChanged);
    // The time runs from 0.1 to 2.5 s in 25 steps, but the text changes only on reaching 1 and 2
    // seconds.
    for (int i = 1; i <= 25; ++i)
        model.setElapsed(i * 0.1);
    EXPECT_EQ(elapsed.count(), 2) << "once per second of text";
    EXPECT_EQ(recorder.elapsedText(), QStringLiteral("0:02"));
    model.setLiveTranscript(QStringLiteral("one"));
    // Repeating the same transcript leaves the words as they are, so no second signal is sent.
    model.setLiveTranscript(QStringLiteral("one"));
    EXPECT_EQ(words.count(), 1);

    // The setting takes effect at once, in the middle of a recording.
    settings.setLiveWords(LiveWordsMode::off);
    EXPECT_TRUE(recorder.wordsHidden());
    settings.setLiveWords(LiveWordsMode::line);
    EXPECT_TRUE(recorder.lineMode());
}
