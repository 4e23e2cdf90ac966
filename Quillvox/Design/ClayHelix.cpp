/*
 * Samples a sine wave under a swelling envelope, joins the samples with straight segments and
 * strokes the result. Each setter stores a changed value and emits lookChanged, which the
 * constructor ties to update(), so the next paint() reads the new fields. The static points() and
 * path() depend on nothing but their arguments.
 */
#include "Quillvox/Design/ClayHelix.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace Quillvox {

ClayHelix::ClayHelix(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ClayHelix::lookChanged, this, [this] { update(); });
}

QList<QPointF> ClayHelix::points(const QRectF& rect, double phase, double strand)
{
    constexpr double pi = std::numbers::pi;
    const double x0 = rect.left();
    const double w = rect.width();
    const double h = rect.height();
    const double ym = rect.center().y();
    QList<QPointF> result;
    result.reserve(101);
    // Appended apart from the loop, so the line starts exactly on the middle line and path() has a
    // first element even for an empty rectangle.
    result.append(QPointF(x0, ym));
    for (int i = 1; i <= 100; ++i) {
        const double t = i / 100.0;
        const double a = pi * t;
        // sin(π) comes out a hair below zero; the envelope must stay real at the far end.
        const double envelope = std::pow(std::max(std::sin(a), 0.0), 1.15);
        // With phase 0 and strand 0, i = 50 gives a = π/2, envelope 1 and sin(3π/2) = -1, so the
        // point lies 0.32 h above the middle. Strand 1 adds π and puts it 0.32 h below.
        result.append(QPointF(x0 + t * w, ym + 0.32 * h * envelope * std::sin(pi * strand + 3 * a + phase)));
    }
    return result;
}

QPainterPath ClayHelix::path(const QRectF& rect, double phase, double strand)
{
    const QList<QPointF> line = points(rect, phase, strand);
    QPainterPath result(line.constFirst());
    for (qsizetype i = 1; i < line.size(); ++i)
        result.lineTo(line.at(i));
    return result;
}

void ClayHelix::setPhase(qreal phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit lookChanged();
}

void ClayHelix::setStrand(qreal strand)
{
    if (strand == m_strand)
        return;
    m_strand = strand;
    emit lookChanged();
}

void ClayHelix::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit lookChanged();
}

void ClayHelix::setLineWidth(qreal width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lookChanged();
}

void ClayHelix::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->drawPath(path(boundingRect(), m_phase, m_strand));
}

} // namespace Quillvox
