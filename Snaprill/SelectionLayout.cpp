#include "Snaprill/SelectionLayout.h"

#include "Family/PanelShape.h"
#include "Snaprill/SnaprillPalette.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace Snaprill {

QFont SelectionLayout::badgeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QString SelectionLayout::sizeText(const QRectF& selection)
{
    if (selection.width() < 4 && selection.height() < 4)
        return QString::fromUtf8(kHint);
    return QStringLiteral("%1 × %2").arg(qint64(selection.width())).arg(qint64(selection.height()));
}

SelectionLayout SelectionLayout::make(
    const QRectF& windowFrame, QPointF start, QPointF end, bool showsDimensions)
{
    SelectionLayout layout;
    layout.viewSize = windowFrame.size();
    const QPointF origin = windowFrame.topLeft();
    layout.selection = QRectF(QPointF(std::min(start.x(), end.x()), std::min(start.y(), end.y())) - origin,
        QSizeF(std::abs(end.x() - start.x()), std::abs(end.y() - start.y())));
    const qreal width = layout.selection.width();
    const qreal height = layout.selection.height();
    if (width > 8 && height > 8)
        layout.tickLength = std::min(std::min(width, height) / 3, qreal(7));
    if (!showsDimensions)
        return layout;

    Badge badge;
    badge.text = sizeText(layout.selection);
    const QFontMetricsF metrics(badgeFont());
    const QSizeF text(metrics.horizontalAdvance(badge.text), metrics.height());
    // Right of and below the pointer, kept 12 points from the left and bottom edges and clear
    // of the right and top ones. Worked out from the bottom edge up, as the badge hangs from it.
    const QPointF pointer = end - origin;
    const qreal viewWidth = layout.viewSize.width();
    const qreal viewHeight = layout.viewSize.height();
    const qreal x = std::max(std::min(viewWidth - text.width() - 28, pointer.x() + 18), qreal(12));
    const qreal fromBottom = std::max(std::min(viewHeight - 40, (viewHeight - pointer.y()) - 38), qreal(12));
    badge.frame = QRectF(x, viewHeight - fromBottom - 28, text.width() + 20, 28);
    badge.textFrame
        = QRectF(x + 10, viewHeight - (fromBottom + 7) - text.height(), text.width(), text.height());
    layout.badge = badge;
    return layout;
}

QRegion SelectionLayout::drawnRegion() const
{
    // The outline (1.5 points on the selection's edge) and the ticks on it lie within a band two
    // points wide around the edge.
    QRegion region = Family::PanelShape::outline(selection, 2);
    if (badge)
        region += Family::PanelShape::roundedRect(badge->frame, 8);
    return region;
}

QRegion SelectionLayout::changedArea() const
{
    // The outline and ticks reach two points beyond the edge; antialiasing one more.
    QRegion area(selection.adjusted(-3, -3, 3, 3).toAlignedRect());
    if (badge)
        area += badge->frame.adjusted(-1, -1, 1, 1).toAlignedRect();
    return area;
}

void SelectionLayout::paintOpaqueBase(QPainter& painter) const
{
    for (const QRect& band : Family::PanelShape::outline(selection, 2))
        painter.fillRect(band, Palette::violet());
    if (badge) {
        // The badge's 82 % black over a light desktop.
        for (const QRect& part : Family::PanelShape::roundedRect(badge->frame, 8))
            painter.fillRect(part, QColor(46, 46, 46));
    }
}

void SelectionLayout::paint(QPainter& painter, bool dim) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), viewSize);
    // Over the frame's cleared pixels, set rather than blended: the same colour at a fraction of
    // the work over a whole screen.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (dim)
        painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, 0.14f));
    painter.fillRect(selection, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::violet(), 1.5));
    painter.drawRect(selection.adjusted(-0.5, -0.5, 0.5, 0.5));

    if (tickLength > 0) {
        const qreal l = tickLength;
        const QRectF r = selection;
        QPainterPath ticks;
        const auto corner = [&](QPointF along, QPointF at, QPointF across) {
            ticks.moveTo(along);
            ticks.lineTo(at);
            ticks.lineTo(across);
        };
        corner({ r.left() + l, r.top() }, r.topLeft(), { r.left(), r.top() + l });
        corner({ r.right() - l, r.top() }, r.topRight(), { r.right(), r.top() + l });
        corner({ r.left() + l, r.bottom() }, r.bottomLeft(), { r.left(), r.bottom() - l });
        corner({ r.right() - l, r.bottom() }, r.bottomRight(), { r.right(), r.bottom() - l });
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(ticks);
    }

    if (badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.82f));
        painter.drawRoundedRect(badge->frame, 8, 8);
        painter.setFont(badgeFont());
        painter.setPen(Qt::white);
        painter.drawText(badge->textFrame, Qt::AlignLeft | Qt::AlignVCenter, badge->text);
    }
}

} // namespace Snaprill
