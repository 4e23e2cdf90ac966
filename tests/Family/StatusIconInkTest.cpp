#include "Family/StatusIconInk.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// A thin ring and a dot, stroked like the programs' own panel glyphs (1.5 points at twice the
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

double luminance(QRgb rgb)
{
    return (0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb)) / 255.0;
}

// Whether the icon, painted as it is on the panel, can be made out there: at least as many of
// its pixels stand clearly apart from the panel as the glyph alone covers, less a little for
// the glyph's antialiased edge.
bool standsOut(const QImage& icon, const QColor& panel)
{
    QImage painted(icon.size(), QImage::Format_RGB32);
    painted.fill(panel);
    {
        QPainter painter(&painted);
        QImage bare = icon;
        bare.setDevicePixelRatio(1);
        painter.drawImage(0, 0, bare);
    }
    const QImage shape = glyph(Qt::black);
    int covered = 0;
    int apart = 0;
    for (int y = 0; y < shape.height(); ++y) {
        for (int x = 0; x < shape.width(); ++x) {
            covered += qAlpha(shape.pixel(x, y)) >= 128;
            apart += std::abs(luminance(painted.pixel(x, y)) - luminance(panel.rgb())) >= 0.4;
        }
    }
    return covered > 0 && apart >= 0.8 * covered;
}

const QColor kDarkPanel(0x24, 0x24, 0x28);
const QColor kLightPanel(0xee, 0xee, 0xec);
const QColor kPaletteText(Qt::black); // a light program palette's text colour

TEST(StatusIconInk, TheIconStandsOutOnThePanelsTheDesktopMayHave)
{
    struct Case {
        const char* name;
        std::optional<bool> prefersDark;
        QList<QColor> panels;
    };
    const Case cases[] = {
        { "dark scheme", true, { kDarkPanel } },
        { "light scheme", false, { kLightPanel } },
        // Nothing stated: a light palette's black on a dark panel was invisible before.
        { "no scheme", std::nullopt, { kDarkPanel, kLightPanel } },
    };
    for (const Case& c : cases) {
        const QImage icon = Family::StatusIconInk::image(&glyph, c.prefersDark, kPaletteText);
        EXPECT_EQ(icon.size(), QSize(44, 44)) << c.name;
        for (const QColor& panel : c.panels)
            EXPECT_TRUE(standsOut(icon, panel)) << c.name << " on " << panel.name().toStdString();
    }
    // A scheme draws the glyph in one colour, with nothing around it.
    const QImage dark = Family::StatusIconInk::image(&glyph, true, kPaletteText);
    EXPECT_EQ(qAlpha(dark.pixel(0, 0)), 0);
    EXPECT_GT(luminance(dark.pixel(22, 22)), 0.9) << "the dot is near white";
}

TEST(StatusIconInk, TheIconIsMarkedAsAMaskForStatusAreasThatTintIt)
{
    EXPECT_TRUE(Family::StatusIconInk::icon(&glyph, std::nullopt, kPaletteText).isMask());
    EXPECT_TRUE(Family::StatusIconInk::icon(&glyph, false, kPaletteText).isMask());
}

} // namespace
