/*
 * Paints a small round bead into an off-screen image, then lays that image on the item at a single
 * opacity. Setting the hover flag to a new value emits lookChanged, which the constructor ties to
 * update(), so the next paint takes the other fill and opacity. One shadow constant drives both
 * the bleed that sizes the item and the shadow that is painted, so the two stay in step.
 */
#include "Quillvox/Design/ApprovedBead.h"

#include "Family/Clay/ClayPainting.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

namespace Quillvox {

namespace {

QColor rgba(int r, int g, int b, double alpha)
{
    QColor colour(r, g, b);
    colour.setAlphaF(float(alpha));
    return colour;
}

const Family::ClayShadow kShadow { rgba(0, 0, 0, 0.307), 1.2, QPointF(0, 1.6) };
constexpr qreal kSide = 8;

} // namespace

ApprovedBead::ApprovedBead(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(kSide + 2 * bleed(), kSide + 2 * bleed());
    connect(this, &ApprovedBead::lookChanged, this, [this] { update(); });
}

qreal ApprovedBead::bleed() const
{
    return Family::ClayPainting::shadowReach(kShadow);
}

void ApprovedBead::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit lookChanged();
}

void ApprovedBead::paint(QPainter* painter)
{
    QRectF frame(QPointF(), QSizeF(kSide, kSide));
    frame.moveCenter(boundingRect().center());
    QPainterPath circle;
    circle.addEllipse(frame);

    // The layers are faded together, as one picture, so they are drawn apart first.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage layer((boundingRect().size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The image is sized in device pixels but painted in item units: at a ratio of 2, a 20-unit
    // item gets 40 pixels, and without this line the bead would cover only a quarter of them.
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        Family::ClayPainting::paintDropShadow(p, circle, kShadow);
        p.fillPath(circle, m_hovered ? QColor(23, 27, 32) : rgba(161, 178, 178, 0.078));
        // Turns fractions of the bead into item coordinates: (0.3, 0.2) lies 2.4 right of and 1.6
        // below the frame's corner. The gradient radii below are plain item units.
        auto unit = [&frame](qreal x, qreal y) {
            return QPointF(frame.left() + x * frame.width(), frame.top() + y * frame.height());
        };
        QRadialGradient glint(unit(0.3, 0.2), 8);
        glint.setColorAt(0.06, rgba(255, 254, 236, 0.89));
        glint.setColorAt(0.17, rgba(255, 255, 255, 0.22));
        glint.setColorAt(0.38, Qt::transparent);
        glint.setColorAt(1.0, Qt::transparent);
        p.fillPath(circle, glint);
        QRadialGradient ember(unit(0.65, 0.9), 5.2);
        ember.setColorAt(0, rgba(235, 167, 88, 0.52));
        ember.setColorAt(1, Qt::transparent);
        p.fillPath(circle, ember);
        Family::ClayPainting::paintInsideBorder(p, circle, rgba(255, 234, 210, 0.565), 0.52);
    }
    painter->setOpacity(beadOpacity());
    painter->drawImage(QPointF(), layer);
}

} // namespace Quillvox
