// The clipboard program's ring and wheel panel on the test display: each press's ring where the
// press was, the wheel built ahead and shown in its square, frames given and read in top-left
// coordinates, and the sounds at the family's volume unless the family turned them off.
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellUI/QuickClipWheelPanel.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

class ClipWheelPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        for (const char* name : { "wheel-arm", "wheel-move" })
            sounds.available.insert(QString::fromLatin1(name), 0.1);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        wheel = std::make_unique<StashwellUI::QuickClipWheelPanel>(panels, engine, sounds, family, clock);
        TestSupport::drainEvents();
    }
    void TearDown() override { wheel.reset(); }

    TestSupport::TempDir dir;
    Platform::FakePanelWindows panels;
    QQmlEngine engine;
    Platform::FakeCueSounds sounds;
    Platform::TypedSettings family { QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path() };
    Platform::ManualClock clock;
    std::unique_ptr<StashwellUI::QuickClipWheelPanel> wheel;
    const FamilyWheelPolicy policy { { FamilyWheelAction::recents }, false, std::nullopt,
        FamilyWheelPolicy::Preferences(210, 20, 35, FamilyWheelPolicy::Reach::limited(180),
            FamilyWheelPolicy::CenterChoice::preferred(FamilyWheelAction::recents)),
        QPointF() };
    const FamilyWheelPolicy::Selection hub { FamilyWheelAction::recents, FamilyWheelPolicy::Region::center };
};

TEST_F(ClipWheelPanelTest, EachPressHasItsRingWhereItWasMadeAndTheWheelItsSquare)
{
    for (const QRectF ring : { QRectF(100, 120, 70, 70), QRectF(600, 400, 70, 70) }) {
        wheel->prepare(policy, hub);
        wheel->showRing(ring, 0.2);
        wheel->showRing(ring.translated(5, 5), 0.4); // later progress of the same press
        EXPECT_TRUE(wheel->showsRing());
        EXPECT_EQ(wheel->frame(), ring);
        EXPECT_DOUBLE_EQ(wheel->panel().ringState().progress(), 0.4);
        wheel->orderOut();
        EXPECT_FALSE(wheel->isVisible());
    }

    // The view is built once the press has been answered and its description read (on the QML
    // engine's loading thread), then only swapped in.
    wheel->prepare(policy, hub);
    EXPECT_FALSE(wheel->panel().hasPreparedWheel());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return wheel->panel().hasPreparedWheel(); }));
    wheel->showRing(QRectF(600, 400, 70, 70), 1);
    const QRectF square(430, 230, 410, 410);
    wheel->showWheel(square, policy, hub, false);
    EXPECT_TRUE(wheel->showsWheel());
    EXPECT_FALSE(wheel->showsRing());
    EXPECT_EQ(wheel->frame(), square);

    // The next press finds that view ready and tells it the new press's wheel.
    const QPointer<QQuickItem> view = wheel->panel().wheelView();
    wheel->update(policy, { FamilyWheelAction::recents, FamilyWheelPolicy::Region::west }, true);
    wheel->orderOut();
    wheel->prepare(policy, hub);
    EXPECT_EQ(wheel->panel().wheelView(), view.data()) << "no view is made at the press";
    const auto* shown = view->property("presentation").value<Family::WheelPresentation*>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->selectedRegion(), QStringLiteral("center"));
    EXPECT_FALSE(shown->chooserVisible());
}

TEST_F(ClipWheelPanelTest, SoundsPlayAtTheFamilysVolumeUnlessTheyAreOff)
{
    family.setValue(QStringLiteral("family.soundVolume"), 0.3);
    wheel->play(QStringLiteral("arm"));
    family.setValue(QStringLiteral("family.sound"), QStringLiteral("off"));
    wheel->play(QStringLiteral("move"));
    EXPECT_EQ(
        sounds.events().filter(QStringLiteral("play")), QStringList { QStringLiteral("play wheel-arm 0.3") });
}

} // namespace
