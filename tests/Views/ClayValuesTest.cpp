// The clay controls' arithmetic and texts: what a slider stores, what the labels read, which caps
// a shortcut shows.
#include "Family/Clay/ClayValues.h"

#include "Platform/KeyMap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Family::ClayValues;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(ClayValues, SliderStoresHundredthsClampedIntoTheRange)
{
    struct Case {
        double proposed, lo, hi, stored;
    };
    const Case cases[] = {
        { 0.125, 0, 1, 0.13 }, // halves round away from zero
        { 0.1249, 0, 1, 0.12 },
        { -0.125, -1, 1, -0.13 },
        { 0.405, 0, 0.4, 0.4 }, // an increment past the top lands on the top
        { 5, 0.1, 0.9, 0.9 },
        { -5, 0.1, 0.9, 0.1 },
        { kNaN, 0.1, 0.9, 0.1 }, // an undefined proposal stores the bottom
        { kInf, 0.1, 0.9, 0.9 },
        { 0.7, 0.5, 0.5, 0.5 }, // an empty range stores its one value
        { 0.2, 0.5, 0.5, 0.5 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(sliderCommitValue(c.proposed, c.lo, c.hi), c.stored)
            << c.proposed << " in " << c.lo << "…" << c.hi;
}

TEST(ClayValues, SliderWritesOnlyWhatDiffersFromTheStoredValue)
{
    EXPECT_FALSE(sliderWrite(0.3012, 0.3, 0, 1).has_value());
    EXPECT_EQ(sliderWrite(0.306, 0.3, 0, 1), 0.31);
    // A stored value outside the range is brought back by the next commit, even an equal one.
    EXPECT_EQ(sliderWrite(1.5, 1.5, 0, 1), 1.0);
}

TEST(ClayValues, SliderTrackPositionsAndFractions)
{
    // Thumb travel is the width less the thumb, but never under one point.
    EXPECT_DOUBLE_EQ(sliderTravel(228), 200);
    EXPECT_DOUBLE_EQ(sliderTravel(20), 1);
    // The leading and trailing edges of a 228-point track.
    EXPECT_DOUBLE_EQ(sliderPositionValue(0, 228, 0.1, 0.9), 0.1);
    EXPECT_DOUBLE_EQ(sliderPositionValue(14, 228, 0.1, 0.9), 0.1);
    EXPECT_DOUBLE_EQ(sliderPositionValue(114, 228, 0.1, 0.9), 0.5);
    EXPECT_DOUBLE_EQ(sliderPositionValue(228, 228, 0.1, 0.9), 0.9);
    // A track narrower than the thumb still spans the whole range.
    EXPECT_DOUBLE_EQ(sliderPositionValue(14.5, 20, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(sliderPositionValue(20, 20, 0, 1), 1);

    EXPECT_DOUBLE_EQ(sliderFraction(0.5, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(sliderFraction(2, 0, 1), 1); // out of range: thumb at the nearer end
    EXPECT_DOUBLE_EQ(sliderFraction(-2, 0, 1), 0);
    EXPECT_DOUBLE_EQ(sliderFraction(0.5, 0.5, 0.5), 0); // lo == hi: at the start when at or below
    EXPECT_DOUBLE_EQ(sliderFraction(0.6, 0.5, 0.5), 1); // and at the end when above
    EXPECT_DOUBLE_EQ(sliderFraction(kNaN, 0, 1), 0);
}

TEST(ClayValues, SliderLabelsInSecondsAndMilliseconds)
{
    struct Case {
        double value;
        bool milliseconds;
        const char* text;
    };
    const Case cases[] = {
        { 0.25, true, "250 ms" },
        { 0.25, false, "0.25 s" },
        { 0.123, true, "123 ms" },
        { 0.0005, true, "1 ms" },
        { -0.0005, true, "-1 ms" },
        { 1.5, false, "1.50 s" },
        { kNaN, true, "– ms" },
        { 1e30, true, "– ms" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliderLabel(c.value, c.milliseconds).toStdString(), c.text) << c.value;
    EXPECT_EQ(secondsDescription(0.25).toStdString(), "0.25 seconds");
}

TEST(ClayValues, HoldTimingReadoutSplitsAThirdAndTwoThirds)
{
    EXPECT_EQ(timingReadout(0.6).toStdString(), "200 + 400 ms");
    EXPECT_EQ(timingReadout(0.3).toStdString(), "100 + 200 ms");
    EXPECT_EQ(timingReadout(1.2).toStdString(), "400 + 800 ms");
    EXPECT_EQ(timingReadout(kInf).toStdString(), "– + – ms");
}

TEST(ClayValues, HoldSpeedWordsPositionsAndSteps)
{
    struct Case {
        double duration;
        const char* word;
    };
    const Case cases[] = { { 0.2, "Quick" }, { 0.3, "Quick" }, { 0.6, "Quick" }, { 0.75, "Balanced" },
        { 0.88, "Balanced" }, { 0.9, "Steady" }, { 1.2, "Steady" }, { 2.0, "Steady" }, { kNaN, "Quick" } };
    for (const Case& c : cases)
        EXPECT_EQ(holdSpeedWord(c.duration).toStdString(), c.word) << c.duration;

    const double travel = holdSpeedTravel(224);
    EXPECT_DOUBLE_EQ(travel, 200);
    EXPECT_EQ(holdSpeedPositionValue(-40, travel), 0.3); // exactly, past either end
    EXPECT_EQ(holdSpeedPositionValue(500, travel), 1.2);
    EXPECT_EQ(holdSpeedPositionValue(212, travel), 1.2);
    EXPECT_DOUBLE_EQ(holdSpeedPositionValue(112, travel), 0.75);

    EXPECT_EQ(holdSpeedStep(1.2, 0.03), 1.2);
    EXPECT_EQ(holdSpeedStep(0.3, -0.03), 0.3);
    EXPECT_DOUBLE_EQ(holdSpeedStep(0.6, 0.03), 0.63);
}

TEST(ClayValues, ShortcutCapsReadAsTheMenusDo)
{
    struct Case {
        std::optional<uint32_t> modifiers;
        const char* key;
        QStringList caps;
    };
    const Case cases[] = {
        { std::nullopt, "K", {} },
        { 0x0100 | 0x0200, "K", { "Ctrl", "Shift", "K" } }, // command and shift read Ctrl+Shift
        { 0x1000 | 0x0200, "V", { "Super", "Shift", "V" } }, // control and shift read Super+Shift
        { 0x1000 | 0x0800 | 0x0200 | 0x0100, "Space", { "Ctrl", "Alt", "Super", "Shift", "Space" } },
        { 0, "Right \u2325", { "Right Alt" } }, // the stored Mac names become the PC keyboard's
        { 0x0100, "\u21A9", { "Ctrl", "Enter" } },
        { 0x0400 | 0x0100, "K", { "Ctrl", "K" } }, // caps lock shows no cap
        { 0x0200, "", { "Shift", "" } }, // an empty key still gets its cap
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(shortcutCaps(c.modifiers, key), c.caps) << c.key;
        // A menu's label of the same shortcut is the same caps joined.
        if (c.modifiers) {
            EXPECT_EQ(Platform::KeyMap::label(*c.modifiers, key), c.caps.join('+')) << c.key;
        }
    }
}
