#include "Family/StatusIconInk.h"

#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace Family::StatusIconInk {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

bool readsOnBoth(const QColor& colour)
{
    // With a little to spare: the glyph's pixels are rounded to whole steps, and stored
    // premultiplied, which moves the colour of every pixel that is not quite opaque.
    constexpr double kWanted = kLeastContrast * 1.15;
    return contrast(colour, kDarkPanel) >= kWanted && contrast(colour, kLightPanel) >= kWanted;
}

// `colour` with its HSL lightness at `lightness`, its hue and saturation kept.
QColor atLightness(const QColor& colour, double lightness)
{
    const QColor hsl = colour.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
}

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

QColor ink(std::optional<bool> prefersDark, const QColor& symbolic)
{
    QColor base = symbolic.isValid() ? symbolic.toRgb() : QColor(Qt::gray);
    base.setAlpha(255);
    // The band of lightness that reads on both panels, found by walking it in small steps (the
    // bounds move with the hue, as luminance weighs the channels unequally).
    double lowest = -1;
    double highest = -1;
    for (int step = 0; step <= 200; ++step) {
        const double lightness = step / 200.0;
        if (readsOnBoth(atLightness(base, lightness))) {
            if (lowest < 0)
                lowest = lightness;
            highest = lightness;
        }
    }
    // A colour too saturated to ever reach the band: its grey.
    if (lowest < 0)
        return ink(prefersDark, QColor(Qt::gray));
    const double lightness = base.toHsl().lightnessF();
    if (prefersDark)
        return atLightness(base, *prefersDark ? highest : lowest);
    return atLightness(base, std::clamp(lightness, lowest, highest));
}

QImage image(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& symbolic)
{
    return glyph(ink(prefersDark, symbolic)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QIcon icon(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& symbolic)
{
    QIcon result(QPixmap::fromImage(image(glyph, prefersDark, symbolic)));
    // A status area that tints symbolic icons may colour it to match its panel.
    result.setIsMask(true);
    return result;
}

} // namespace Family::StatusIconInk
