#include "Family/StatusIconInk.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace Family::StatusIconInk {

namespace {

// Near white and near black, as panels draw their own text.
const QColor kLightInk(0xf2, 0xf2, 0xf2);
const QColor kDarkInk(0x1e, 0x1e, 0x1e);

bool isDark(const QColor& colour)
{
    return colour.lightnessF() < 0.5;
}

} // namespace

QColor ink(std::optional<bool> prefersDark, const QColor& fallback)
{
    if (prefersDark)
        return *prefersDark ? kLightInk : kDarkInk;
    return fallback;
}

QImage image(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& fallback)
{
    const QColor colour = ink(prefersDark, fallback);
    QImage drawn = glyph(colour).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (prefersDark)
        return drawn;

    // The outline: the glyph's shape in the opposite tone, spread by one point all round, under
    // the glyph itself. A point, not a pixel: status areas show the icon at about half the size
    // it is drawn at.
    const QImage shape
        = glyph(isDark(colour) ? kLightInk : kDarkInk).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(drawn.devicePixelRatio());
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        constexpr int kDirections = 16;
        for (int i = 0; i < kDirections; ++i) {
            const double angle = 2 * M_PI * i / kDirections;
            painter.drawImage(QPointF(std::cos(angle), std::sin(angle)), shape);
        }
        painter.drawImage(QPointF(0, 0), drawn);
    }
    return result;
}

QIcon icon(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& fallback)
{
    QIcon result(QPixmap::fromImage(image(glyph, prefersDark, fallback)));
    // A status area that tints symbolic icons may colour it to match its panel.
    result.setIsMask(true);
    return result;
}

} // namespace Family::StatusIconInk
