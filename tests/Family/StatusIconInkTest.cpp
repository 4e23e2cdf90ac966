#include "Family/StatusIconInk.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// A ring and a dot, stroked like the programs' own panel glyphs (1.5 points at twice the
// resolution).
QImage glyph(const QColor& ink)
{
    QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.5));
    painter.drawEllipse(QRectF(4, 4, 14, 14));
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(11, 11), 2, 2);
    return image;
}

using Family::StatusIconInk::kDarkPanel;
using Family::StatusIconInk::kLightPanel;

// The least contrast against `panel` of the icon's opaque pixels (those of its stroke, not of
// its antialiased edge), painted on it as a status area paints it; 0 when it has none.
double leastContrast(const QImage& icon, const QColor& panel)
{
    double least = 0;
    int solid = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            const double ratio = Family::StatusIconInk::contrast(QColor(pixel), panel);
            least = solid++ ? std::min(least, ratio) : ratio;
        }
    }
    return solid >= 20 ? least : 0;
}

TEST(StatusIconInk, TheIconReadsOnDarkAndLightPanelsWhateverTheDesktopSays)
{
    struct Case {
        const char* name;
        std::optional<bool> prefersDark;
        QColor symbolic;
    };
    const Case cases[] = {
        { "dark scheme", true, QColor(0xf2, 0xf2, 0xf2) },
        { "light scheme", false, Qt::black },
        // Nothing stated, a light palette's black: invisible on a dark panel before.
        { "no scheme, black text", std::nullopt, Qt::black },
        { "no scheme, white text", std::nullopt, Qt::white },
        // A theme's coloured symbolic ink keeps its hue.
        { "no scheme, blue text", std::nullopt, QColor(0x1a, 0x5f, 0xb4) },
        { "no scheme, no colour", std::nullopt, QColor() },
    };
    for (const Case& c : cases) {
        const QImage icon = Family::StatusIconInk::image(&glyph, c.prefersDark, c.symbolic);
        EXPECT_EQ(icon.size(), QSize(44, 44)) << c.name;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << c.name << ": nothing around the glyph";
        for (const QColor& panel : { kDarkPanel, kLightPanel })
            EXPECT_GE(leastContrast(icon, panel), Family::StatusIconInk::kLeastContrast)
                << c.name << " on " << panel.name().toStdString();
    }
    // The scheme decides which end of the band: lighter for a dark one.
    EXPECT_GT(Family::StatusIconInk::ink(true, Qt::black).lightnessF(),
        Family::StatusIconInk::ink(false, Qt::black).lightnessF());
    const QColor blue = Family::StatusIconInk::ink(std::nullopt, QColor(0x1a, 0x5f, 0xb4));
    EXPECT_NEAR(blue.hslHue(), QColor(0x1a, 0x5f, 0xb4).hslHue(), 2);
}

TEST(StatusIconInk, TheIconIsMarkedAsAMaskForStatusAreasThatTintIt)
{
    EXPECT_TRUE(Family::StatusIconInk::icon(&glyph, std::nullopt, Qt::black).isMask());
    EXPECT_TRUE(Family::StatusIconInk::icon(&glyph, false, Qt::black).isMask());
}

} // namespace
