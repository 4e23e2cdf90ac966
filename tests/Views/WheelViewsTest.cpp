// The wheel and the hold ring on screen: what each selection highlights, the hub's preview,
// blank petals, the cog, the tooltip, Reduce Motion, the ring's fill, the actions reached
// through assistive technologies, and the panel's cut without a compositing manager.
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelRingView.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/ManualClock.h"
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked plugin, so that the snippets' `import Tovren.Wheel` resolves.
Q_IMPORT_QML_PLUGIN(Tovren_WheelPlugin)

namespace {

using Policy = FamilyWheelPolicy;
using Region = Policy::Region;
using Selection = Policy::Selection;

// The aliases publish the inner frame and wheel as root properties, which is how
// ViewHarness::item("wheel") reaches the wheel without an objectName. `presentation` is required,
// so load() has to be given one.
const QString kWheel = QStringLiteral(R"(
import QtQuick
import Tovren.Wheel
Item {
    required property WheelPresentation presentation
    readonly property alias frame: frame
    readonly property alias wheel: frame.wheel
    width: 410; height: 410
    WheelPresentationView { id: frame; presentation: parent.presentation }
}
)");

// The tests vary just the action set; everything else is fixed here, so the sizes and offsets they
// expect hold for each policy built this way.
Policy policyWith(FamilyWheelActionSet actions)
{
    return Policy { actions, false, std::nullopt,
        Policy::Preferences(210, 20, 35, Policy::Reach::limited(180),
            Policy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        QPointF() };
}

// Warm and orange, as the highlight's gradient is from one end to the other.
bool isHighlight(const QColor& c)
{
    // The orange #D9643F, (217, 100, 63), passes all four bounds. The window's background, (230,
    // 225, 218), is red enough but fails on green and blue.
    return c.red() > 200 && c.green() > 90 && c.green() < 140 && c.blue() < 110;
}

// Loads the wheel around a presentation owned by the fixture. A test changes the presentation or
// advances the manual clock, then reads the resulting properties and pixels through the helpers
// below.
class WheelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VIEWS_REQUIRE_DISPLAY();
        // The snippet gets a pointer to the fixture's own object, so later calls on `presentation`
        // reach the loaded view without another load.
        root = view.load(kWheel, QSize(410, 410),
            { { QStringLiteral("presentation"), QVariant::fromValue(&presentation) } });
        ASSERT_TRUE(root) << view.errors().toStdString();
        wheel = view.item("wheel");
        ASSERT_TRUE(wheel);
        // Shown after the view has loaded and before the clock has moved, so a test that advances
        // the clock counts from zero.
        presentation.setShown(true);
    }

    QQuickItem* petal(int index)
    {
        // The repeater's C++ class isn't public, so itemAt is called by name through the
        // meta-object. In these tests index 0 is north, 1 east and 3 west.
        auto* repeater = qvariant_cast<QQuickItem*>(wheel->property("petals"));
        QQuickItem* found = nullptr;
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
        return found;
    }
    QQuickItem* part(QQuickItem* item, const char* name)
    {
        // Gives nullptr when the property is missing or holds no item.
        return qvariant_cast<QQuickItem*>(item->property(name));
    }
    // Waits for the animations of a change to settle on `value`.
    bool settles(QQuickItem* item, const char* property, double value)
    {
        // The property is read again at each poll. A misspelt name reads as 0, so waiting for 0
        // doesn't prove that the property exists.
        return TestSupport::waitUntil(
            [&] { return std::abs(item->property(property).toDouble() - value) < 1e-6; });
    }
    // A window point at an offset from the wheel's centre.
    QPointF at(QPointF offset) { return view.pointIn(wheel, QPointF(105, 105) + offset); }

    // Members are destroyed in reverse order: the view goes first, then the presentation its QML
    // points to, then the clock the presentation was given.
    Platform::ManualClock clock;
    // The wheel starts with voice chosen at the centre, so the hub is the lit part until a test
    // selects something else.
    Family::WheelPresentation presentation { policyWith(
                                                 { FamilyWheelAction::voice, FamilyWheelAction::recents }),
        { FamilyWheelAction::voice, Region::center }, clock };
    ViewHarness view;
    QQuickItem* root = nullptr;
    QQuickItem* wheel = nullptr;
};

TEST_F(WheelViewTest, TheHubPreviewsTheCentreActionAndBlankPetalsShowNothing)
{
    QQuickItem* hub = qvariant_cast<QQuickItem*>(wheel->property("hub"));
    ASSERT_TRUE(hub);
    EXPECT_DOUBLE_EQ(hub->width(), 73.5);
    EXPECT_TRUE(settles(part(hub, "highlight"), "opacity", 1));
    EXPECT_EQ(part(hub, "glyph")->property("action").toString(), QStringLiteral("voice"));
    EXPECT_EQ(part(hub, "glyph")->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(part(hub, "glyph")->property("size").toDouble(), 25.2);
    // North has no screenshot program behind it: blank, never highlighted, unnamed.
    EXPECT_FALSE(part(petal(0), "glyph")->isVisible());
    EXPECT_TRUE(petal(0)->property("blank").toBool());
    EXPECT_TRUE(part(petal(1), "glyph")->isVisible());
    EXPECT_EQ(part(petal(1), "glyph")->property("action").toString(), QStringLiteral("recents"));
    EXPECT_EQ(part(petal(3), "glyph")->property("action").toString(), QStringLiteral("settings"));
    // At 24 across, half the glyph is 12: adding that to its x gives the centre checked next, so x
    // itself is 105 + 70.375 - 12 = 163.375.
    EXPECT_DOUBLE_EQ(part(petal(1), "glyph")->property("size").toDouble(), 24);
    // The east glyph sits 70.375 from the centre.
    EXPECT_NEAR(part(petal(1), "glyph")->x() + 12, 105 + 70.375, 1e-9);
    const QImage image = view.grab();
    // The hub's radius is 36.75 and its glyph reaches 12.6 from the centre, so 30 above the centre
    // hits the hub's fill and not the glyph.
    EXPECT_TRUE(isHighlight(view.pixelAt(image, at({ 0, -30 })))) << "the hub is orange";
    // The east glyph ends 12 below the centre line; 20 below samples the petal beside it.
    EXPECT_FALSE(isHighlight(view.pixelAt(image, at({ 70, 20 })))) << "the east petal is clay";
    view.saveScreenshot(QStringLiteral("Wheel-hub"));

    // Choosing the blank petal carries the cancel action, which the hub's glyph then shows
    // although the hub is no longer lit.
    presentation.setSelection({ FamilyWheelAction::cancel, Region::north });
    EXPECT_TRUE(settles(part(hub, "highlight"), "opacity", 0));
    // Read after the hub's fade has finished, so a highlight that had started on the petal would
    // show by now.
    EXPECT_DOUBLE_EQ(part(petal(0), "highlight")->opacity(), 0) << "a blank petal never lights up";
    EXPECT_EQ(part(hub, "glyph")->property("action").toString(), QStringLiteral("cancel"));
}

TEST_F(WheelViewTest, TheChosenPetalLightsUpAndGrowsFromItsRim)
{
    presentation.setSelection({ FamilyWheelAction::recents, Region::east });
    QQuickItem* east = petal(1);
    EXPECT_TRUE(settles(part(east, "highlight"), "opacity", 1));
    EXPECT_TRUE(settles(part(east, "body"), "grow", 1.06));
    EXPECT_TRUE(settles(part(east, "glyph"), "scale", 1.14));
    EXPECT_EQ(part(east, "glyph")->property("color").value<QColor>(), QColor(Qt::white));
    EXPECT_TRUE(settles(part(petal(3), "highlight"), "opacity", 0));
    const QImage image = view.grab();
    // The glyph has grown to 24 × 1.14 = 27.36, about 13.7 to each side, so 22 below the centre
    // line still misses it.
    EXPECT_TRUE(isHighlight(view.pixelAt(image, at({ 60, 22 })))) << "the east petal is orange";
    EXPECT_FALSE(isHighlight(view.pixelAt(image, at({ -60, 22 })))) << "the west petal is not";
    EXPECT_FALSE(isHighlight(view.pixelAt(image, at({ 0, -25 })))) << "nor the hub";
    view.saveScreenshot(QStringLiteral("Wheel-east"));

    // Reduce Motion: the petal lights up without growing.
    view.display().setReduceMotion(true);
    // The selection changes after the preference does, so this change runs under Reduce Motion.
    presentation.setSelection({ FamilyWheelAction::settings, Region::west });
    EXPECT_TRUE(settles(part(petal(3), "highlight"), "opacity", 1));
    // No waiting here: the highlight has already settled, and growth running alongside it would
    // have moved the value off exactly 1.
    EXPECT_DOUBLE_EQ(part(petal(3), "body")->property("grow").toDouble(), 1);
    EXPECT_DOUBLE_EQ(part(petal(3), "glyph")->scale(), 1);
}

TEST_F(WheelViewTest, OutsideShrinksTheHubAndTheCogLightsWhenChosen)
{
    QQuickItem* hub = qvariant_cast<QQuickItem*>(wheel->property("hub"));
    QQuickItem* cog = qvariant_cast<QQuickItem*>(wheel->property("cog"));
    EXPECT_DOUBLE_EQ(cog->opacity(), 0.35);
    // The cog's centre lies 96.6 left of and below the wheel's centre, beyond the rim.
    EXPECT_NEAR(cog->x() + 16, 105 - 96.6, 1e-9);
    // Scene y grows downwards, so "below" adds. Taking off the 16 between corner and centre puts
    // the cog's corner at (-7.6, 185.6), left of the wheel item's own bounds.
    EXPECT_NEAR(cog->y() + 16, 105 + 96.6, 1e-9);

    presentation.setSelection({ FamilyWheelAction::cancel, Region::outside });
    EXPECT_TRUE(settles(hub, "scale", 0.94));
    EXPECT_EQ(part(hub, "glyph")->property("color").value<QColor>(), QColor(0xD9, 0x64, 0x3F));
    view.saveScreenshot(QStringLiteral("Wheel-outside"));

    presentation.setSelection({ FamilyWheelAction::settings, Region::settingsCog });
    EXPECT_TRUE(settles(cog, "opacity", 1));
    EXPECT_TRUE(settles(cog, "scale", 1.08));
    // The cog lies beyond the rim, yet choosing it isn't `outside`: the hub returns to full size.
    EXPECT_TRUE(settles(hub, "scale", 1));
    view.saveScreenshot(QStringLiteral("Wheel-cog"));
}

TEST_F(WheelViewTest, TheTooltipComesUnderTheWheelAndNotBesideAChooser)
{
    QQuickItem* tip = qvariant_cast<QQuickItem*>(wheel->property("tooltip"));
    ASSERT_TRUE(tip);
    // Nothing has advanced the manual clock yet, so the tooltip's delay can't have run out,
    // however slow the machine is.
    EXPECT_FALSE(tip->isVisible());
    // The delay follows the manual clock, but the fade runs in real time, which is why the opacity
    // is waited for.
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(settles(tip, "opacity", 1));
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Record note"));
    // Centred 133 under the wheel's centre.
    EXPECT_NEAR(tip->x() + tip->width() / 2, 105, 1e-9);
    EXPECT_NEAR(tip->y() + tip->height() / 2, 105 + 133, 1e-9);
    view.saveScreenshot(QStringLiteral("Wheel-tooltip"));
    // It goes at once, without fading.
    presentation.setSelection({ FamilyWheelAction::recents, Region::east });
    // Read straight after the change with no event processing in between, so even a very short
    // fade would fail here.
    EXPECT_DOUBLE_EQ(tip->opacity(), 0);
    presentation.setChooserVisible(true);
    // The same half second that brought the tooltip up before; with the chooser visible it has to
    // bring nothing.
    clock.advanceSeconds(0.5);
    TestSupport::drainEvents();
    EXPECT_FALSE(tip->isVisible()) << "the chooser beside the wheel speaks for the recents petal";
}

TEST_F(WheelViewTest, AssistiveTechnologiesNameAndPressEveryPart)
{
    // Presses through the accessibility action, not the pointer. A failed ASSERT leaves just this
    // lambda, and the test carries on.
    auto press = [](QQuickItem* item) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // `select` is looked up by its signature string at run time, so the test needs no C++
    // declaration of the wheel's signal.
    QSignalSpy selected(wheel, SIGNAL(select(QString)));
    press(petal(1));
    press(petal(0)); // blank: nothing
    press(qvariant_cast<QQuickItem*>(wheel->property("hub")));
    press(qvariant_cast<QQuickItem*>(wheel->property("cog")));
    QStringList actions;
    for (const QList<QVariant>& call : selected)
        actions.append(call.first().toString());
    // Four presses and three entries: comparing the whole list checks the order and also that the
    // blank petal emitted nothing.
    EXPECT_EQ(actions,
        (QStringList { QStringLiteral("recents"), QStringLiteral("voice"), QStringLiteral("settings") }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(petal(1))->text(QAccessible::Name),
        QStringLiteral("Recent notes"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(wheel)->text(QAccessible::Name),
        QStringLiteral("Hold actions"));
}

TEST(WheelRingView, FillsClockwiseFromTwelve)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    Family::WheelRingState state;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Tovren.Wheel
Rectangle {
    required property WheelRingState ringState
    width: 70; height: 70; color: "white"
    WheelRingView { state: parent.ringState; color: "#D9643F" }
}
)"),
        QSize(70, 70), { { QStringLiteral("ringState"), QVariant::fromValue(&state) } });
    ASSERT_TRUE(root) << view.errors().toStdString();
    // `solid` accepts the ring's own #D9643F; `faint` accepts a pale tint of it. The upper bound
    // on green keeps the white background, at 255, from passing as track.
    auto solid = [](const QColor& c) { return c.red() > 200 && c.green() < 130 && c.blue() < 100; };
    auto faint = [](const QColor& c) {
        return c.red() > 235 && c.green() > 215 && c.blue() > 205 && c.green() < 250;
    };
    // The 50-point circle's line at twelve, three, six and nine o'clock.
    const QPointF twelve(35, 10), three(60, 35), six(35, 60), nine(10, 35);

    QImage image = view.grab();
    EXPECT_TRUE(faint(view.pixelAt(image, twelve))) << "only the faint track at 0";
    EXPECT_TRUE(faint(view.pixelAt(image, six)));

    state.update(0.25);
    image = view.grab();
    // A quarter turn is about 1.57 radians, so 0.7 lies well inside the fill, near (51, 16).
    // Twelve and three are the ends of the arc at this point and are left unsampled.
    EXPECT_TRUE(solid(view.pixelAt(image, QPointF(35 + 25 * std::sin(0.7), 35 - 25 * std::cos(0.7)))));
    EXPECT_TRUE(faint(view.pixelAt(image, six)));
    EXPECT_TRUE(faint(view.pixelAt(image, nine)));
    view.saveScreenshot(QStringLiteral("WheelRing-quarter"));

    // A full ring has no end left to avoid, so all four points are checked.
    state.update(1);
    image = view.grab();
    for (QPointF p : { twelve, three, six, nine })
        EXPECT_TRUE(solid(view.pixelAt(image, p))) << p.x() << "," << p.y();
    view.saveScreenshot(QStringLiteral("WheelRing-full"));
}

TEST(FamilyWheelPanel, APassThroughOverlayCutToWhatItDrawsWithoutACompositor)
{
    VIEWS_REQUIRE_DISPLAY();
    Platform::FakePanelWindows panels;
    // Compositing is turned off before the panel is built, so the panel starts in its masked form.
    panels.setCompositing(false);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Family::FamilyWheelPanel panel(panels, engine, QColor(0xD9, 0x64, 0x3F));
    ASSERT_EQ(panels.prepared.size(), 1);
    EXPECT_EQ(panels.prepared.first().input, Platform::PanelInput::PassThrough);
    EXPECT_EQ(panels.prepared.first().layer, Platform::PanelLayer::Overlay);

    // The ring: only its line is kept, the middle lets the desktop show.
    panel.showRing();
    EXPECT_TRUE(panel.isMasked());
    EXPECT_TRUE(qobject_cast<Family::WheelRingView*>(panel.ringView())->solidTrack())
        << "nothing see-through shows the black backing";
    QRegion shape = panel.drawnShape();
    // On the line at twelve o'clock; the next two points are the hollow centre and a corner
    // outside the circle.
    EXPECT_TRUE(shape.contains(QPoint(35, 10)));
    EXPECT_FALSE(shape.contains(QPoint(35, 35)));
    EXPECT_FALSE(shape.contains(QPoint(2, 2)));

    // The wheel: the disc and the cog, not the corners of its square.
    Platform::ManualClock clock;
    Family::WheelPresentation presentation(
        policyWith({ FamilyWheelAction::voice }), { FamilyWheelAction::voice, Region::center }, clock);
    // The presentation and clock are declared after the panel and so are destroyed before it; the
    // wheel is dropped at the end of the test while both still exist.
    ASSERT_TRUE(panel.prepareWheel(presentation));
    EXPECT_FALSE(panel.wheelView()->isVisible()) << "built at the press, shown at the hold";
    // The frame is in screen coordinates, while drawnShape() is checked in the panel's own: the
    // wheel's centre is at 410 / 2 = 205 whatever the origin.
    panel.setFrame(QRectF(100, 100, 410, 410));
    panel.showWheel();
    panel.orderFront();
    EXPECT_TRUE(presentation.isShown());
    shape = panel.drawnShape();
    EXPECT_TRUE(shape.contains(QPoint(205, 205)));
    EXPECT_TRUE(shape.contains(QPoint(205 - 96, 205 + 96))) << "the cog";
    EXPECT_FALSE(shape.contains(QPoint(10, 10)));
    // 120 across and 120 up is about 170 from the centre, past the wheel's radius of 105, and on
    // the side opposite the cog.
    EXPECT_FALSE(shape.contains(QPoint(205 + 120, 205 - 120)));
    // The tooltip's capsule joins the cut while it shows.
    EXPECT_FALSE(shape.contains(QPoint(205, 205 + 133)));
    // The tooltip appears on the manual clock; draining events lets the view take up the change
    // before the shape is asked for again.
    clock.advanceSeconds(0.5);
    TestSupport::drainEvents();
    EXPECT_TRUE(panel.drawnShape().contains(QPoint(205, 205 + 133)));

    // On screen it is an opaque window, clear to black, which shows its shape once it has drawn
    // it; with a compositor it is made again, translucent and whole, and stays on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(windowDepth(panel), 24);
    EXPECT_EQ(panel.color(), QColor(Qt::black));
    // The mask follows the first drawing, so it is polled rather than read at once.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return panel.mask() == panel.drawnShape(); }));
    panels.setCompositing(true);
    EXPECT_FALSE(panel.isMasked());
    EXPECT_TRUE(panel.isVisible());
    // The change replaces the native window, so the new one has to be exposed before its depth is
    // asked for.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panel.isExposed(); }));
    EXPECT_EQ(windowDepth(panel), 32);
    EXPECT_EQ(panel.color().alpha(), 0);
    EXPECT_TRUE(panel.mask().isEmpty());
    panel.orderOut();
    // Taking the panel off screen also hides the presentation; the wheel view itself lasts until
    // dropWheel().
    EXPECT_FALSE(presentation.isShown());
    panel.dropWheel();
    EXPECT_EQ(panel.wheelView(), nullptr);
}

} // namespace
