#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <functional>
#include <optional>

namespace Family {

// The panel icons of the family's programs are one-colour glyphs. Status areas that colour
// such an icon themselves get it marked as a mask; the others paint it as it is, on a panel
// whose tone no program can know: a dark top bar over a light colour scheme is as common as
// the other way round. So the glyph's colour is one that reads on both, at least 3:1 against
// a dark (#202020) and a light (#f0f0f0) panel: the desktop's own symbolic colour (its palette's
// text colour) brought into that band of lightness, leaning towards the light end where the
// desktop prefers dark colours and towards the dark end where it prefers light ones.
namespace StatusIconInk {

// The panels every icon must read on.
inline const QColor kDarkPanel { 0x20, 0x20, 0x20 };
inline const QColor kLightPanel { 0xf0, 0xf0, 0xf0 };
// The least contrast of the glyph against either panel.
constexpr double kLeastContrast = 3.0;

// The contrast ratio of two colours (from 1 to 21), by their relative luminance.
double contrast(const QColor& a, const QColor& b);

// The glyph's colour: `symbolic` (the desktop's text colour) at a lightness that reads on both
// panels, for a desktop that prefers dark (true), light (false) or states nothing.
QColor ink(std::optional<bool> prefersDark, const QColor& symbolic);

// The panel icon: `glyph(ink)` draws the glyph in the given colour on a transparent image.
QIcon icon(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& symbolic);

// The image behind icon(), for checking its pixels.
QImage image(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& symbolic);

} // namespace StatusIconInk

} // namespace Family
