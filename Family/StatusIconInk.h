#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <functional>
#include <optional>

namespace Family {

// The panel icons of the family's programs are one-colour glyphs. Status areas that colour
// such an icon themselves get it marked as a mask; the others paint it as it is, on a panel
// that may be dark or light whatever the program's own palette says. So the glyph is drawn in
// the panel's text colour as the desktop's colour scheme implies it, and where the desktop
// states no scheme it gets a thin outline of the opposite tone, which keeps it readable on
// either kind of panel.
namespace StatusIconInk {

// The glyph's colour for a desktop that prefers dark (true) or light (false) colours; for one
// that states nothing, `fallback` (the program's own text colour).
QColor ink(std::optional<bool> prefersDark, const QColor& fallback);

// The panel icon: `glyph(ink)` draws the glyph in the given colour on a transparent image.
QIcon icon(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& fallback);

// The image behind icon(), for checking its pixels.
QImage image(const std::function<QImage(const QColor&)>& glyph, std::optional<bool> prefersDark,
    const QColor& fallback);

} // namespace StatusIconInk

} // namespace Family
