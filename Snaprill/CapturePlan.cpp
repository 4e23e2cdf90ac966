/*
 * Turns a desktop rectangle into a picture in two steps: make() works out the canvas and each
 * display's share without reading a pixel, then compose() grabs the shares and draws them. Sources
 * are in device pixels and targets in canvas pixels, so differences in density are levelled by the
 * drawing. The covered flag links the two steps: it decides whether compose() may skip drawing and
 * whether the picture needs alpha.
 */
#include "Snaprill/CapturePlan.h"

#include <QPainter>
#include <QRegion>
#include <cmath>

namespace Snaprill {

std::variant<CapturePlan, CapturePlan::Failure> CapturePlan::make(
    const QRectF& rect, const QList<Platform::CaptureDisplay>& displays)
{
    QList<Platform::CaptureDisplay> touching;
    for (const Platform::CaptureDisplay& display : displays) {
        const QRectF part = display.frame.intersected(rect);
        // A display that merely shares an edge with the rectangle has an empty part and must not
        // raise the scale.
        if (part.width() > 0 && part.height() > 0)
            touching.append(display);
    }
    if (touching.isEmpty())
        return Failure::noDisplay;

    qreal scale = 0;
    for (const Platform::CaptureDisplay& display : touching)
        scale = std::max(scale, display.scale);
    // Truncated, so that the picture never claims a pixel the rectangle only partly covers.
    const double width = std::trunc(rect.width() * scale);
    const double height = std::trunc(rect.height() * scale);
    if (width < 1 || height < 1 || width * height > kPixelLimit)
        return Failure::tooLarge;

    CapturePlan plan;
    plan.canvas = QSize(int(width), int(height));
    QRegion covered;
    for (const Platform::CaptureDisplay& display : touching) {
        const QRectF part = display.frame.intersected(rect);
        const qreal d = display.scale;
        const QPointF inScreen = part.topLeft() - display.frame.topLeft();
        // Rounded up, unlike the canvas: 101 points at scale 1.5 read 152 pixels for a canvas of
        // 151, so compose() then takes the drawing path.
        const QRect source(QPoint(display.pixels.x() + int(std::round(inScreen.x() * d)),
                               display.pixels.y() + int(std::round(inScreen.y() * d))),
            QSize(int(std::ceil(part.width() * d)), int(std::ceil(part.height() * d))));
        const QRectF target(scale * (part.left() - rect.left()), scale * (part.top() - rect.top()),
            scale * part.width(), scale * part.height());
        plan.parts.append({ source, target });
        // Aligned outwards, so a pixel the target covers only partly counts as covered.
        covered += target.toAlignedRect();
    }
    plan.covered = QRegion(QRect(QPoint(0, 0), plan.canvas)).subtracted(covered).isEmpty();
    return plan;
}

QImage CapturePlan::compose(Platform::ScreenCapture& screens) const
{
    // The common case, one screen at its own density, needs no drawing at all.
    if (parts.size() == 1 && covered && parts.first().source.size() == canvas
        && parts.first().target == QRectF(QPointF(0, 0), QSizeF(canvas))) {
        const std::optional<QImage> only = screens.grab(parts.first().source);
        return only ? *only : QImage();
    }
    QImage picture(canvas, covered ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Where screens overlap (mirroring), the later one is drawn over the earlier.
    for (const Part& part : parts) {
        const std::optional<QImage> pixels = screens.grab(part.source);
        // One failed read gives up the whole picture instead of leaving a hole in it.
        if (!pixels)
            return {};
        painter.drawImage(part.target, *pixels);
    }
    return picture;
}

} // namespace Snaprill
