// The wheel's pieces that need no display: the ring's state, the drawing's arithmetic (glyph
// and petal outlines, offsets, labels), what a presentation publishes and its tooltip's pause,
// and the sounds with the family's sound settings.
#include "Family/Wheel/ClayWheelGlyph.h"
#include "Family/Wheel/FamilyWheelDrawing.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelRingState.h"
#include "Family/Wheel/WheelSoundFeedback.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>

namespace {

using Policy = FamilyWheelPolicy;
using Region = Policy::Region;
using Family::FamilyWheelDrawing::petalPath;

Policy wheel(FamilyWheelActionSet actions, double diameter = 210, double deadZone = 20)
{
    return Policy { actions, false, std::nullopt,
        Policy::Preferences(diameter, deadZone, 35, Policy::Reach::limited(180),
            Policy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        QPointF() };
}

bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

TEST(WheelRingState, ClampsAndPublishesOnlyChanges)
{
    Family::WheelRingState ring;
    QSignalSpy published(&ring, &Family::WheelRingState::progressChanged);
    struct Case {
        double given;
        double stored;
        int published;
    };
    const Case cases[] = { { 0.5, 0.5, 1 }, { 0.5, 0.5, 1 }, { 1.7, 1, 2 }, { -0.2, 0, 3 },
        { std::numeric_limits<double>::quiet_NaN(), 1, 4 }, { 0, 0, 5 }, { -3, 0, 5 } };
    for (const Case& c : cases) {
        ring.update(c.given);
        EXPECT_EQ(ring.progress(), c.stored) << c.given;
        EXPECT_EQ(published.count(), c.published) << c.given;
    }
}

TEST(ClayWheelGlyph, OutlinesScaleToTheirRectangleAndOnlyStopIsFilled)
{
    // The cancel cross through the middle of the grid, at twice the design size and moved.
    const QPainterPath cross
        = Family::ClayWheelGlyph::path(FamilyWheelAction::cancel, QRectF(10, 20, 48, 48));
    ASSERT_EQ(cross.elementCount(), 4);
    EXPECT_EQ(QPointF(cross.elementAt(0)), QPointF(10 + 14, 20 + 14));
    EXPECT_EQ(QPointF(cross.elementAt(1)), QPointF(10 + 34, 20 + 34));
    EXPECT_EQ(QPointF(cross.elementAt(2)), QPointF(10 + 34, 20 + 14));
    // A rectangle that is not square stretches each axis on its own.
    const QRectF stop
        = Family::ClayWheelGlyph::path(FamilyWheelAction::stop, QRectF(0, 0, 48, 24)).boundingRect();
    EXPECT_EQ(stop, QRectF(14, 7, 20, 10));
    // The microphone's cradle passes under the capsule, through (12, 17.5).
    const QPainterPath voice = Family::ClayWheelGlyph::path(FamilyWheelAction::voice, QRectF(0, 0, 24, 24));
    EXPECT_NEAR(voice.boundingRect().bottom(), 20.5, 1e-9);
    EXPECT_NEAR(voice.boundingRect().left(), 5.5, 1e-9);
    EXPECT_TRUE(voice.controlPointRect().contains(QPointF(12, 17.5)));
    // Every action has a glyph inside its grid.
    for (FamilyWheelAction action : allFamilyWheelActions) {
        const QRectF box = Family::ClayWheelGlyph::path(action, QRectF(0, 0, 24, 24)).boundingRect();
        EXPECT_FALSE(box.isEmpty()) << toString(action).toStdString();
        EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(box)) << toString(action).toStdString();
        EXPECT_EQ(Family::ClayWheelGlyph::isFilled(action), action == FamilyWheelAction::stop);
    }
    // The line is 1.4 at the design size and doubles with it.
    EXPECT_DOUBLE_EQ(Family::ClayWheelGlyph::lineWidth(24), 1.4);
    EXPECT_DOUBLE_EQ(Family::ClayWheelGlyph::lineWidth(48), 2.8);
}

TEST(FamilyWheelDrawing, PetalOutlineAtTheDesignSize)
{
    // d = 210, hub 36.75: the petal runs from 42.75 to 98 from the centre, 3 off each side.
    const QRectF frame(0, 0, 210, 210);
    const QPointF c(105, 105);
    const QPainterPath east = petalPath(frame, 0, 36.75);
    const QRectF box = east.boundingRect();
    EXPECT_NEAR(box.right(), 105 + 98, 1e-6) << "the outer arc crosses the axis at 98";
    // Arcs are drawn as Bézier curves, a few hundredths of a point off the true circle.
    const double curve = 0.05;
    for (double t = 0; t < 1; t += 0.01) {
        const QPointF p = east.pointAtPercent(t) - c;
        const double distance = std::hypot(p.x(), p.y());
        EXPECT_GE(distance, 42.75 - curve) << "never inside the hub's ring, at " << t;
        EXPECT_LE(distance, 98 + curve) << "never beyond the rim, at " << t;
        EXPECT_GE(std::abs(p.x()) - std::abs(p.y()), 3 * std::sqrt(2.0) - curve)
            << "3 off each side, at " << t;
    }
    EXPECT_NEAR(box.top(), 105 - box.height() / 2, 1e-6) << "symmetric about the axis";
    EXPECT_TRUE(east.contains(QPointF(105 + 70, 105))) << "the glyph's place is inside";
    EXPECT_FALSE(east.contains(QPointF(105 + 40, 105))) << "the hub's ring is outside";
    EXPECT_FALSE(east.contains(QPointF(105 + 100, 105))) << "the rim is outside";
    // Neighbours keep a gap of 6 across the diagonal between them.
    const QPainterPath south = petalPath(frame, M_PI / 2, 36.75);
    EXPECT_FALSE(east.intersects(south));
    const double onDiagonal = 105 + 70 / std::sqrt(2.0);
    EXPECT_TRUE(east.contains(QPointF(onDiagonal + 2.3, onDiagonal - 2.3)));
    EXPECT_FALSE(east.contains(QPointF(onDiagonal + 2.0, onDiagonal - 2.0)));
    EXPECT_TRUE(south.contains(QPointF(onDiagonal - 2.3, onDiagonal + 2.3)));
    // North is east turned a quarter back: the same shape.
    const QRectF north = petalPath(frame, -M_PI / 2, 36.75).boundingRect();
    EXPECT_NEAR(north.width(), box.height(), 1e-6);
    EXPECT_NEAR(north.top(), 105 - 98, 1e-6);
}

TEST(FamilyWheelDrawing, APetalSqueezedByAWideHubStaysAShape)
{
    // A dead zone nearly as wide as the wheel leaves petals thinner than two fillets; one that
    // reaches the rim leaves no petal at all.
    for (double hub : { 36.75, 80.0, 90.0, 91.5 }) {
        const QPainterPath petal = petalPath(QRectF(0, 0, 210, 210), 0, hub);
        EXPECT_FALSE(petal.isEmpty()) << hub;
        for (double t = 0; t <= 1; t += 0.02) {
            const QPointF p = petal.pointAtPercent(t) - QPointF(105, 105);
            const double distance = std::hypot(p.x(), p.y());
            ASSERT_TRUE(std::isfinite(distance)) << hub;
            EXPECT_GE(distance, hub + 6 - 0.05) << hub << " at " << t;
            EXPECT_LE(distance, 98 + 0.05) << hub << " at " << t;
        }
    }
    EXPECT_TRUE(petalPath(QRectF(0, 0, 210, 210), 0, 92).isEmpty());
    EXPECT_TRUE(petalPath(QRectF(0, 0, 210, 210), 0, 400).isEmpty());
}

TEST(FamilyWheelDrawing, OffsetsSizesAndLabels)
{
    using namespace Family::FamilyWheelDrawing;
    EXPECT_DOUBLE_EQ(petalGlyphSize(210), 24);
    EXPECT_DOUBLE_EQ(hubGlyphSize(210), 25.2);
    EXPECT_DOUBLE_EQ(petalGlyphSize(420), 48);
    struct Case {
        Region region;
        QPointF offset;
    };
    const Case tips[] = { { Region::north, { 0, -133 } }, { Region::east, { 168, 0 } },
        { Region::west, { -158, 0 } }, { Region::settingsCog, { -96.6, 96.6 + 34 } },
        { Region::center, { 0, 133 } }, { Region::south, { 0, 133 } }, { Region::outside, { 0, 133 } } };
    for (const Case& c : tips)
        EXPECT_TRUE(near(tipOffset(c.region, 210), c.offset, 1e-9)) << toString(c.region).toStdString();
    // Petals in drawing order, each growing from the middle of its rim.
    EXPECT_EQ(petalRegion(0), Region::north);
    EXPECT_EQ(petalRegion(3), Region::west);
    EXPECT_TRUE(near(rimAnchor(0), QPointF(0.5, 7.0 / 210)));
    EXPECT_TRUE(near(rimAnchor(1), QPointF(1 - 7.0 / 210, 0.5)));
    EXPECT_EQ(label(FamilyWheelAction::screenshot), QStringLiteral("Capture screen"));
    EXPECT_EQ(label(FamilyWheelAction::recents), QStringLiteral("Recent notes"));
    EXPECT_EQ(label(FamilyWheelAction::cancel), QStringLiteral("Cancel"));
    EXPECT_TRUE(tooltipSuppressed(true, FamilyWheelAction::clipboard));
    EXPECT_TRUE(tooltipSuppressed(true, FamilyWheelAction::recents));
    EXPECT_FALSE(tooltipSuppressed(true, FamilyWheelAction::screenshot));
    EXPECT_FALSE(tooltipSuppressed(false, FamilyWheelAction::recents));
}

class WheelPresentationTest : public ::testing::Test {
protected:
    Platform::ManualClock clock;
    Family::WheelPresentation presentation { wheel({ FamilyWheelAction::voice, FamilyWheelAction::recents }),
        { FamilyWheelAction::voice, Region::center }, clock };
};

TEST_F(WheelPresentationTest, PublishesOnlyRealChanges)
{
    QSignalSpy policy(&presentation, &Family::WheelPresentation::policyChanged);
    QSignalSpy selection(&presentation, &Family::WheelPresentation::selectionChanged);
    QSignalSpy chooser(&presentation, &Family::WheelPresentation::chooserVisibleChanged);
    presentation.setPolicy(wheel({ FamilyWheelAction::voice, FamilyWheelAction::recents }));
    presentation.setSelection({ FamilyWheelAction::voice, Region::center });
    presentation.setChooserVisible(false);
    EXPECT_EQ(policy.count() + selection.count() + chooser.count(), 0);

    Policy moved = wheel({ FamilyWheelAction::voice, FamilyWheelAction::recents });
    moved.visualCenterOffset = QPointF(0, 12);
    presentation.setPolicy(moved);
    presentation.setSelection({ FamilyWheelAction::recents, Region::east });
    presentation.setChooserVisible(true);
    EXPECT_EQ(policy.count(), 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(chooser.count(), 1);
    EXPECT_EQ(presentation.selectedRegion(), QStringLiteral("east"));
    // North has no screenshot program: a blank petal.
    EXPECT_EQ(presentation.petalActions(),
        (QStringList { QStringLiteral("cancel"), QStringLiteral("recents"), QStringLiteral("voice"),
            QStringLiteral("settings") }));
}

TEST_F(WheelPresentationTest, TooltipNamesTheRegionsActionAfterHalfASecondOnScreen)
{
    // Not on screen yet: the pause has not begun.
    clock.advanceSeconds(1);
    EXPECT_TRUE(presentation.tooltip().isEmpty());
    presentation.setShown(true);
    clock.advanceSeconds(0.49);
    EXPECT_TRUE(presentation.tooltip().isEmpty());
    clock.advanceSeconds(0.01);
    EXPECT_EQ(presentation.tooltip(), QStringLiteral("Record note"));
    EXPECT_TRUE(presentation.tooltipShown());

    // A region change hides it at once; moving on within the pause never shows one.
    presentation.setSelection({ FamilyWheelAction::recents, Region::east });
    EXPECT_TRUE(presentation.tooltip().isEmpty());
    clock.advanceSeconds(0.3);
    presentation.setSelection({ FamilyWheelAction::settings, Region::west });
    clock.advanceSeconds(0.3);
    EXPECT_TRUE(presentation.tooltip().isEmpty());
    clock.advanceSeconds(0.2);
    EXPECT_EQ(presentation.tooltip(), QStringLiteral("Settings"));

    // A new action in the same region keeps the words chosen on entering it.
    presentation.setSelection({ FamilyWheelAction::reactions, Region::west });
    clock.advanceSeconds(1);
    EXPECT_EQ(presentation.tooltip(), QStringLiteral("Settings"));

    // Nothing chosen: no tooltip at all.
    presentation.setSelection({ FamilyWheelAction::cancel, Region::outside });
    clock.advanceSeconds(1);
    EXPECT_TRUE(presentation.tooltip().isEmpty());

    // Leaving the screen stops a pending one.
    presentation.setSelection({ FamilyWheelAction::voice, Region::center });
    presentation.setShown(false);
    clock.advanceSeconds(1);
    EXPECT_TRUE(presentation.tooltip().isEmpty());
}

TEST_F(WheelPresentationTest, AChooserBesideTheWheelSpeaksForItsPetal)
{
    presentation.setShown(true);
    presentation.setSelection({ FamilyWheelAction::recents, Region::east });
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(presentation.tooltipShown());
    QSignalSpy shown(&presentation, &Family::WheelPresentation::tooltipShownChanged);
    presentation.setChooserVisible(true);
    EXPECT_FALSE(presentation.tooltipShown());
    EXPECT_EQ(shown.count(), 1);
    presentation.setChooserVisible(false);
    EXPECT_TRUE(presentation.tooltipShown());
}

class WheelSoundFeedbackTest : public ::testing::Test {
protected:
    WheelSoundFeedbackTest()
    {
        sounds.available = { { QStringLiteral("wheel-arm"), 0.1 }, { QStringLiteral("wheel-move"), 0.04 },
            { QStringLiteral("wheel-center"), 0.07 }, { QStringLiteral("wheel-cancel"), 0.1 } };
    }
    void set(const char* key, const QVariant& value)
    {
        // Written by another program's settings window: a settings object of its own.
        Platform::TypedSettings other(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path());
        other.setValue(QString::fromLatin1(key), value);
        other.sync();
    }

    TestSupport::TempDir dir;
    Platform::FakeCueSounds sounds;
    Platform::TypedSettings family { QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path() };
};

TEST_F(WheelSoundFeedbackTest, PlaysAtTheFamilyVolumeReadAtEveryPlay)
{
    Family::WheelSoundFeedback feedback(sounds, family, QStringLiteral(":/nowhere"));
    feedback.play(QStringLiteral("arm"));
    set("family.soundVolume", 0.2);
    feedback.play(QStringLiteral("move"));
    set("family.soundVolume", QStringLiteral("loud"));
    feedback.play(QStringLiteral("move"));
    set("family.sound", QStringLiteral("crisp"));
    feedback.play(QStringLiteral("center"));
    EXPECT_EQ(sounds.events(),
        (QStringList { QStringLiteral("stop wheel-arm"), QStringLiteral("play wheel-arm 0.65"),
            QStringLiteral("stop wheel-move"), QStringLiteral("play wheel-move 0.2"),
            // A quick repeat starts the sound over rather than laying a second one on it.
            QStringLiteral("stop wheel-move"), QStringLiteral("play wheel-move 0.65"),
            QStringLiteral("stop wheel-center"), QStringLiteral("play wheel-center 0.65") }));
}

TEST_F(WheelSoundFeedbackTest, OffSilencesEverySoundAndUnknownNamesStaySilent)
{
    Family::WheelSoundFeedback feedback(sounds, family, QStringLiteral(":/nowhere"));
    set("family.sound", QStringLiteral("off"));
    for (const char* name : { "arm", "move", "center", "cancel" })
        feedback.play(QString::fromLatin1(name));
    EXPECT_TRUE(sounds.events().isEmpty());
    set("family.sound", QStringLiteral("soft"));
    feedback.play(QStringLiteral("ready"));
    EXPECT_TRUE(sounds.events().isEmpty());
    // A sound whose file turns up later is found at its next play.
    sounds.available.insert(QStringLiteral("wheel-ready"), 0.1);
    feedback.play(QStringLiteral("ready"));
    EXPECT_EQ(sounds.events().last(), QStringLiteral("play wheel-ready 0.65"));
}

TEST(WheelSounds, TheProgramsOwnSoundsAreShortAndLoad)
{
    for (const char* name : { "arm", "move", "center", "cancel" }) {
        QFile file(QStringLiteral(":/Wheel/Sounds/wheel-%1.wav").arg(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray data = file.readAll();
        EXPECT_TRUE(data.startsWith("RIFF")) << name;
        // 16-bit mono at 44.1 kHz, at most a fifth of a second: a tick, not a tune.
        EXPECT_LE(data.size(), 44 + 44100 * 2 / 5) << name;
    }
}

} // namespace
