/*
 * Turns a symbol name into line work on a 16-unit grid, scales it to the item and strokes it
 * without a fill. A changed property emits lookChanged, which schedules the repaint that builds
 * the path anew.
 */
#include "Quillvox/Design/StudyGlyph.h"

#include <QPainter>
#include <QTransform>

namespace Quillvox {

StudyGlyph::StudyGlyph(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Decoration: the button around the glyph carries the name.
    connect(this, &StudyGlyph::lookChanged, this, [this] { update(); });
}

QPainterPath StudyGlyph::path(const QString& symbol, const QRectF& rect)
{
    QPainterPath design;
    // Each call opens a new subpath, so separate strokes are not joined to each other.
    auto line = [&design](QPointF from, QPointF to) {
        design.moveTo(from);
        design.lineTo(to);
    };
    if (symbol == QLatin1String("xmark")) {
        line({ 5, 5 }, { 11, 11 });
        line({ 11, 5 }, { 5, 11 });
    } else if (symbol == QLatin1String("checkmark")) {
        // One continuous subpath, so the corner at (6.7, 10.8) gets the pen's round join.
        design.moveTo(4, 8);
        design.lineTo(6.7, 10.8);
        design.lineTo(12, 5.2);
    } else if (symbol == QLatin1String("minus")) {
        line({ 4, 8 }, { 12, 8 });
    } else if (symbol == QLatin1String("archivebox")) {
        design.addRect(QRectF(3, 6, 10, 7));
        design.addRect(QRectF(2, 3, 12, 3));
        line({ 6, 9 }, { 10, 9 });
    } else {
        return {};
    }
    // The axes scale separately: in a 32 × 16 item (5, 5) becomes (10, 5). The pen is applied
    // after this mapping, so the line width does not grow with the item.
    return QTransform::fromScale(rect.width() / 16, rect.height() / 16).map(design);
}

void StudyGlyph::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    emit lookChanged();
}

void StudyGlyph::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit lookChanged();
}

void StudyGlyph::setLineWidth(qreal width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lookChanged();
}

void StudyGlyph::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() also fills with the current brush; without one the boxes stay outlines.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path(m_symbol, boundingRect()));
}

} // namespace Quillvox
