/*
 * Fits an image into a Qt Quick item and paints it there. The setters drop an unchanged value,
 * otherwise store it, signal it and ask for a repaint. Painting takes its target from
 * paintedRect(), the same rectangle QML can read.
 */
#include "StashwellUI/ClipPicture.h"

#include <QPainter>
#include <QPainterPath>

namespace StashwellUI {

ClipPicture::ClipPicture(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // paintedRect depends on the item's size but notifies through imageChanged, so a resize must
    // emit that too.
    connect(this, &QQuickItem::widthChanged, this, &ClipPicture::imageChanged);
    connect(this, &QQuickItem::heightChanged, this, &ClipPicture::imageChanged);
}

void ClipPicture::setImage(const QImage& image)
{
    // Compares identity, not pixels: a separately made image with equal pixels counts as new.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    emit imageChanged();
    update();
}

void ClipPicture::setImageValue(const QVariant& value)
{
    setImage(value.metaType() == QMetaType::fromType<QImage>() ? value.value<QImage>() : QImage());
}

void ClipPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

QRectF ClipPicture::paintedRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    // A 200 by 100 image in a 50 by 50 item becomes 50 by 25, placed at (0, 12.5).
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ClipPicture::paint(QPainter* painter)
{
    const QRectF target = paintedRect();
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(target, m_radius, m_radius);
        painter->setClipPath(clip);
    }
    painter->drawImage(target, m_image);
}

} // namespace StashwellUI
