// The dictation design's drawn pieces on screen: the app icon's measures, the glass looks'
// layers by their flags and the display environment, the bead, the wave and the glyphs.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

namespace {

// Loads each drawn piece through ViewHarness and checks the properties it derives from its flags
// and size as well as the pixels of a grabbed image. A grab is a snapshot, so a change of a flag
// or of the display environment needs a new one before pixels are compared. This scene puts the
// glass over a flat blue-grey, which makes a see-through body measurable, and serves both glass
// tests. Its aliases expose the inner items, as QML ids are not visible from C++.
const QString kGlass = QStringLiteral(R"(
import QtQuick
import Quillvox.Design
Rectangle {
    width: 420; height: 260
    color: "#6f8fa0"
    property alias pill: pill
    property alias panel: panel
    property alias solidPanel: solidPanel
    ApprovedPillGlass { id: pill; x: 20 - bleed; y: 20 - bleed; width: 180 + 2 * bleed; height: 40 + 2 * bleed }
    ApprovedPanelGlass { id: panel; x: 20; y: 90; width: 180; height: 140; radius: 17 }
    ApprovedPanelGlass { id: solidPanel; x: 220; y: 90; width: 180; height: 140; radius: 19; solid: true }
}
)");

// A missing or non-colour property gives an invalid QColor, which fails the comparisons instead of
// stopping the test.
QColor colourOf(QQuickItem* item, const char* property)
{
    return item->property(property).value<QColor>();
}

} // namespace

TEST(DesignViews, AppIconMeasuresAtSize44)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Quillvox.Design
Item {
    property alias icon: icon
    ClayAppIcon { id: icon; x: 20; y: 20; size: 44 }
    ClayAppIcon { x: 90; y: 20; size: 128 }
}
)"));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* icon = view.item("icon");
    ASSERT_TRUE(icon);
    auto* tile = qvariant_cast<QQuickItem*>(icon->property("tile"));
    auto* strand = qvariant_cast<QQuickItem*>(icon->property("frontStrand"));
    auto* back = qvariant_cast<QQuickItem*>(icon->property("backStrand"));
    // As shares of the size 44 these are 0.24 for the radius (0.24 × 44 = 10.56), 0.69 and 0.66
    // for the strand's box, and 0.045 for its line.
    EXPECT_DOUBLE_EQ(tile->property("radius").toDouble(), 10.56);
    EXPECT_DOUBLE_EQ(strand->width(), 30.36);
    EXPECT_DOUBLE_EQ(strand->height(), 29.04);
    EXPECT_DOUBLE_EQ(strand->property("lineWidth").toDouble(), 1.98);
    EXPECT_EQ(back->property("strand").toDouble(), 1.0);
    EXPECT_EQ(icon->size(), QSizeF(44, 44));
    view.saveScreenshot(QStringLiteral("ClayAppIcon"));
    // The tile is the accent's orange in its middle.
    const QColor middle = view.pixelAt(view.grab(), view.pointIn(icon, QPointF(6, 22)));
    EXPECT_GT(middle.red(), 180);
    EXPECT_LT(middle.blue(), 120);
}

TEST(DesignViews, PillGlassLayersFollowItsFlags)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kGlass, QSize(420, 260));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* pill = view.item("pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->acceptedMouseButtons(), Qt::NoButton);

    struct Case {
        bool active, hovered, opaque;
        bool backdrop, sheen, dark;
        double brightness;
    };
    // The backdrop shows only with all three flags off. Hover darkens the body and lifts it by
    // 0.012, but active wins: its rows are the same with and without hover, with no sheen and no
    // lift.
    const Case cases[] = {
        { false, false, false, true, true, false, 0 },
        { false, false, true, false, true, false, 0 },
        { false, true, false, false, true, true, 0.012 },
        { true, false, false, false, false, true, 0 },
        { true, true, false, false, false, true, 0 },
    };
    // One pill runs through all rows, so all three flags are set each time; a flag skipped here
    // would carry over from the row before.
    for (const Case& c : cases) {
        pill->setProperty("active", c.active);
        pill->setProperty("hovered", c.hovered);
        pill->setProperty("opaque", c.opaque);
        const auto label = ::testing::Message() << c.active << c.hovered << c.opaque;
        EXPECT_EQ(pill->property("showsBackdrop").toBool(), c.backdrop) << label;
        EXPECT_EQ(pill->property("showsSheen").toBool(), c.sheen) << label;
        EXPECT_EQ(colourOf(pill, "bodyColor") == QColor(23, 27, 32), c.dark) << label;
        EXPECT_EQ(pill->property("brightness").toDouble(), c.brightness) << label;
    }
    // The loop leaves the pill active and hovered, and that is the state read here. rgb() drops
    // the alpha, so the rim's opacity is not pinned.
    EXPECT_EQ(colourOf(pill, "rimColor").rgb(), QColor(217, 132, 99).rgb());

    // The brightness is in the pixels: low in the body, away from the sheen and the rims, a
    // hovered resting pill and a hovered recording one differ by the lift alone.
    const double bleed = pill->property("bleed").toDouble();
    // The item is larger than the pill by bleed on each side, so bleed + 30 is 30 points down the
    // 40-point body.
    const QPointF low = view.pointIn(pill, QPointF(pill->width() / 2, bleed + 30));
    pill->setProperty("active", false);
    pill->setProperty("hovered", true);
    pill->setProperty("opaque", false);
    view.saveScreenshot(QStringLiteral("ApprovedPillGlass-hovered"));
    const QColor lifted = view.pixelAt(view.grab(), low);
    // hovered stays true, so both grabs have the same dark body and differ in brightness alone:
    // 0.012 × 255 is about 3 levels, with one level of tolerance.
    pill->setProperty("active", true);
    const QColor plain = view.pixelAt(view.grab(), low);
    for (const auto& [name, difference] : { std::pair { "red", lifted.red() - plain.red() },
             std::pair { "green", lifted.green() - plain.green() },
             std::pair { "blue", lifted.blue() - plain.blue() } })
        EXPECT_NEAR(difference, 3, 1) << name << ": 0.012 of full scale";

    pill->setProperty("active", false);
    pill->setProperty("hovered", false);
    pill->setProperty("opaque", true);
    EXPECT_EQ(colourOf(pill, "bodyColor"), QColor(220, 225, 226));
    const QImage opaque = view.grab();
    pill->setProperty("opaque", false);
    view.saveScreenshot(QStringLiteral("ApprovedPillGlass-resting"));
    const QImage resting = view.grab();
    // Resting, the blue behind shows through; opaque, the light fill hides it.
    const QPointF inside = view.pointIn(pill, QPointF(pill->width() / 2, pill->height() - 16));
    EXPECT_GT(view.pixelAt(opaque, inside).lightness(), view.pixelAt(resting, inside).lightness() + 40);
    pill->setProperty("active", true);
    view.saveScreenshot(QStringLiteral("ApprovedPillGlass-active"));
}

TEST(DesignViews, PanelGlassHonoursReduceTransparencyAndContrast)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kGlass, QSize(420, 260));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* panel = view.item("panel");
    QQuickItem* solid = view.item("solidPanel");
    ASSERT_TRUE(panel && solid);

    EXPECT_TRUE(panel->property("showsBackdrop").toBool());
    EXPECT_FALSE(solid->property("showsBackdrop").toBool());
    EXPECT_NEAR(colourOf(panel, "bodyColor").alphaF(), 0.7196, 0.002);
    // The colour is compared with its alpha included, so the solid panel has to be fully opaque.
    EXPECT_EQ(colourOf(solid, "bodyColor"), QColor(25, 31, 34));
    view.saveScreenshot(QStringLiteral("ApprovedPanelGlass"));
    const QPointF middle = view.centreOf(panel);
    // Kept from before the switch as the yardstick: the scene's blue is 160 and the solid fill's
    // 34, so hiding the scene has to lower it.
    const int translucentBlue = view.pixelAt(view.grab(), middle).blue();

    // The panel is already loaded, so it has to follow the change live and end up with the solid
    // panel's colour.
    view.display().setReduceTransparency(true);
    EXPECT_TRUE(panel->property("opaque").toBool());
    EXPECT_FALSE(panel->property("showsBackdrop").toBool());
    EXPECT_EQ(colourOf(panel, "bodyColor"), QColor(25, 31, 34));
    // The blue behind no longer shows through.
    EXPECT_LT(view.pixelAt(view.grab(), middle).blue(), translucentBlue - 20);

    // Reduced transparency is switched off first, so the contrast colour is tested by itself; it
    // is opaque too, and 7 levels lighter per channel than the solid fill.
    view.display().setReduceTransparency(false);
    view.display().setIncreasedContrast(true);
    EXPECT_EQ(colourOf(panel, "bodyColor"), QColor(32, 38, 41));
    view.saveScreenshot(QStringLiteral("ApprovedPanelGlass-increasedContrast"));
}

TEST(DesignViews, BeadWaveAndGlyphsDraw)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Quillvox.Design
Rectangle {
    width: 360; height: 200
    color: "#2a2f35"
    property alias bead: bead
    property alias flat: flat
    property alias unknown: unknown
    ApprovedBead { id: bead; x: 20; y: 20 }
    ApprovedBead { x: 50; y: 20; hovered: true }
    ApprovedIdleWave { x: 90; y: 10; width: 176; height: 68; amplitude: 4; phase: 0.8; active: true; ink: "white" }
    ApprovedIdleWave { id: flat; x: 90; y: 100; width: 176; height: 34; amplitude: 0; ink: "white"; inkOpacity: 1 }
    Row {
        x: 20; y: 150; spacing: 12
        Repeater {
            model: ["xmark", "checkmark", "minus", "archivebox"]
            StudyGlyph { required property string modelData; width: 32; height: 32; symbol: modelData; color: "white"; lineWidth: 2 }
        }
        StudyGlyph { id: unknown; width: 32; height: 32; symbol: "trash"; color: "white"; lineWidth: 2 }
    }
}
)"));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* bead = view.item("bead");
    EXPECT_EQ(bead->property("beadOpacity").toDouble(), 0.65);
    view.saveScreenshot(QStringLiteral("ApprovedBead-ApprovedIdleWave-StudyGlyph"));

    const QImage image = view.grab();
    // A flat wave is one straight line through the middle, ends included.
    QQuickItem* flat = view.item("flat");
    // The 88-point wave box is centred in 176, so its strand runs from 48 to 128: 88 is the
    // middle, 50 is just inside the start, and y = 8 is 9 points above the line, on the bare
    // background.
    EXPECT_GT(view.pixelAt(image, view.pointIn(flat, QPointF(88, 17))).lightness(), 200);
    EXPECT_GT(view.pixelAt(image, view.pointIn(flat, QPointF(50, 17))).lightness(), 200);
    EXPECT_LT(view.pixelAt(image, view.pointIn(flat, QPointF(88, 8))).lightness(), 60);
    // An unknown symbol draws nothing at all.
    QQuickItem* unknown = view.item("unknown");
    // Every second point is sampled, 256 in all. The background's lightness is about 47, so 60
    // lets it pass and catches white strokes, and ASSERT stops at the first hit.
    for (int y = 0; y < 32; y += 2)
        for (int x = 0; x < 32; x += 2)
            ASSERT_LT(view.pixelAt(image, view.pointIn(unknown, QPointF(x, y))).lightness(), 60)
                << x << "," << y;
}
