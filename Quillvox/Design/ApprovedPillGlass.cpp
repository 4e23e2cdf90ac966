/*
 * Paints a capsule of glass with a shadow, tint, sheen and borders, choosing the layers from three
 * flags. The flag setters share one helper that emits lookChanged only on a real change, and that
 * signal schedules the repaint. Painting goes straight to the item unless a brightness lift is
 * due, in which case the same layers are drawn into an image, lifted pixel by pixel and then
 * copied over.
 */
#include "Quillvox/Design/ApprovedPillGlass.h"

#include "Family/Clay/ClayPainting.h"
#include "Quillvox/Design/PillBackdrop.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace Quillvox {

namespace {

using Family::ClayPainting::capsule;

QColor rgba(int r, int g, int b, double alpha)
{
    QColor colour(r, g, b);
    colour.setAlphaF(float(alpha));
    return colour;
}

const Family::ClayShadow kShadow { rgba(0, 0, 0, 26 / 255.0), 3.6, QPointF(0, 4) };

// Raises every colour channel by `amount` (0…1) where something is drawn, keeping the alpha:
// the brightness of a drawn layer. In premultiplied pixels the lift scales with each pixel's
// alpha, so translucent glass brightens as much as opaque glass, and empty pixels stay empty.
void liftBrightness(QImage& image, qreal amount)
{
    for (int y = 0; y < image.height(); ++y) {
        // Reading each pixel as a QRgb relies on a 32-bit premultiplied format, which is what
        // paint() allocates.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            // With an amount of 0.012, an alpha of 255 lifts each channel by 3 and an alpha of 128
            // by 2, while alphas of 41 and below round to no lift.
            const int lift = int(std::lround(amount * alpha));
            // A premultiplied channel must not exceed its alpha, so 254 + 3 at full alpha stops at
            // 255.
            auto raise = [&](int channel) { return std::min(channel + lift, alpha); };
            line[x] = qRgba(raise(qRed(pixel)), raise(qGreen(pixel)), raise(qBlue(pixel)), alpha);
        }
    }
}

} // namespace

ApprovedPillGlass::ApprovedPillGlass(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &ApprovedPillGlass::lookChanged, this, [this] { update(); });
}

void ApprovedPillGlass::change(bool& field, bool value)
{
    // The field is one of the item's own flags, passed by reference. Returning early on an equal
    // value spares a repaint and keeps bindings from being notified for nothing.
    if (field == value)
        return;
    field = value;
    emit lookChanged();
}

void ApprovedPillGlass::setActive(bool active)
{
    change(m_active, active);
}
void ApprovedPillGlass::setHovered(bool hovered)
{
    change(m_hovered, hovered);
}
void ApprovedPillGlass::setOpaque(bool opaque)
{
    change(m_opaque, opaque);
}

QColor ApprovedPillGlass::bodyColor() const
{
    // Hovering or recording gives the dark, fully opaque body whatever the opaque flag says; that
    // flag matters only at rest.
    if (m_hovered || m_active)
        return QColor(23, 27, 32);
    return rgba(220, 225, 226, m_opaque ? 1.0 : 0.056);
}

QColor ApprovedPillGlass::rimColor() const
{
    if (m_active)
        return rgba(217, 132, 99, m_hovered ? 0.7 : 0.55);
    return rgba(255, 255, 255, 6 / 255.0);
}

qreal ApprovedPillGlass::bleed() const
{
    return Family::ClayPainting::shadowReach(kShadow);
}

void ApprovedPillGlass::paint(QPainter* painter)
{
    // The lift is above zero only when hovered and not active, so the other states skip the extra
    // image.
    if (brightness() <= 0) {
        paintLayers(*painter);
        return;
    }
    // The lift applies to the drawn glass, not to what lies behind it: draw it apart first.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (boundingRect().size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    QImage glass(pixels, QImage::Format_ARGB32_Premultiplied);
    glass.setDevicePixelRatio(ratio);
    glass.fill(Qt::transparent);
    {
        QPainter offscreen(&glass);
        paintLayers(offscreen);
    }
    liftBrightness(glass, brightness());
    // Drawing into the full bounds, not just at the origin, stretches away the fraction lost when
    // the pixel size was rounded to whole numbers.
    painter->drawImage(boundingRect(), glass);
}

void ApprovedPillGlass::paintLayers(QPainter& painter) const
{
    const qreal b = bleed();
    const QRectF rect = boundingRect().adjusted(b, b, -b, -b);
    if (rect.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath body = capsule(rect);
    // The shadow falls outside the capsule, so it is painted before the clip is set.
    Family::ClayPainting::paintDropShadow(painter, body, kShadow);

    painter.save();
    painter.setClipPath(body);
    if (showsBackdrop())
        PillBackdrop::paintBackdrop(painter, body, 0.18);
    painter.fillPath(body, bodyColor());

    QGradientStops tint { { 0.0, m_active ? rgba(217, 132, 98, 0.15) : rgba(255, 255, 255, 32 / 255.0) },
        { 0.43, Qt::transparent }, { 1.0, rgba(255, 245, 224, 13 / 255.0) } };
    painter.fillPath(body, Family::ClayPainting::linearBrush(rect, tint, { 0.33, 0 }, { 0.67, 1 }));

    if (showsSheen()) {
        const QSizeF sheenSize(69.6, 10.72);
        QRectF sheen(QPointF(), sheenSize);
        // The sheen keeps its size whatever the pill's, and the clip trims it on a narrow one.
        // With the body centred at y = 20 its centre is at 15.76, so it spans 10.4 to 21.12.
        sheen.moveCenter(rect.center() - QPointF(0, 4.24));
        QLinearGradient fade(sheen.topLeft(), sheen.bottomLeft());
        fade.setColorAt(0, rgba(255, 255, 255, 0.11294));
        fade.setColorAt(1, Qt::transparent);
        painter.fillPath(capsule(sheen), fade);
    }

    QGradientStops edge { { 0.0, rgba(255, 255, 255, m_active ? 0.18 : 0.5) },
        { 0.42, rgba(255, 255, 255, 0.04) }, { 1.0, rgba(229, 214, 187, 0.25) } };
    Family::ClayPainting::paintInsideBorder(
        painter, body, Family::ClayPainting::linearBrush(rect, edge, { 0, 0 }, { 0, 1 }), 0.8);
    // Dropping the clip lets the thin dark outline show in full: its stroke straddles the
    // capsule's edge, and the outer half would otherwise be cut off.
    painter.restore();

    painter.setPen(QPen(rgba(0, 0, 0, 68 / 255.0), 0.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(body);
    Family::ClayPainting::paintInsideBorder(painter, body, rimColor(), 0.8);
}

} // namespace Quillvox
