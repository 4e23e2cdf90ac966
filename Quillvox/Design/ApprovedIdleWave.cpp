/*
 * Draws two mirrored wave strands as polylines, scaled from a fixed design box to the item's size.
 * Each setter ignores an equal value and otherwise emits lookChanged, which schedules a repaint.
 * On paint, the static helpers turn the size, amplitude and phase into points and stroke widths,
 * so the geometry depends on nothing but their arguments.
 */
#include "Quillvox/Design/ApprovedIdleWave.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Quillvox {

namespace {

constexpr double kBoxWidth = 44;
constexpr double kBoxHeight = 17;

double unitOf(QSizeF canvas)
{
    // The tighter side decides the scale, so the box always fits: an 88 × 51 canvas gives min(2,
    // 3) = 2, which leaves 8.5 above and below the drawing.
    return std::min(canvas.width() / kBoxWidth, canvas.height() / kBoxHeight);
}

} // namespace

ApprovedIdleWave::ApprovedIdleWave(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ApprovedIdleWave::lookChanged, this, [this] { update(); });
}

QList<QPointF> ApprovedIdleWave::strandPoints(QSizeF canvas, double amplitude, double phase, int sign)
{
    constexpr double pi = std::numbers::pi;
    const double e = unitOf(canvas);
    const double ox = (canvas.width() - kBoxWidth * e) / 2;
    const double oy = (canvas.height() - kBoxHeight * e) / 2;
    auto place = [&](double x, double y) { return QPointF(ox + e * x, oy + e * y); };
    QList<QPointF> result;
    result.reserve(81);
    result.append(place(2, 8.5));
    for (int i = 1; i <= 80; ++i) {
        const double t = i / 80.0;
        // The envelope is 0 at both ends and 1 in the middle, which pins the strands together at
        // their tips. The max guards against a sine that rounds just below zero, since pow of a
        // negative base with a fractional exponent is NaN.
        const double envelope = std::pow(std::max(std::sin(pi * t), 0.0), 1.65);
        // The cosine runs through two full turns along the strand. At the middle with phase 0, y
        // is 8.5 + sign * amplitude, so the strands stand twice the amplitude apart there.
        result.append(
            place(2 + 40 * t, 8.5 + sign * amplitude * envelope * std::cos(phase + 4 * pi * (t - 0.5))));
    }
    return result;
}

std::pair<double, double> ApprovedIdleWave::lineWidths(QSizeF canvas, bool active)
{
    const double e = unitOf(canvas);
    return active ? std::pair { e * 1.8, e * 1.17 } : std::pair { e * 1.5, e * 0.85 };
}

void ApprovedIdleWave::setAmplitude(qreal amplitude)
{
    if (amplitude == m_amplitude)
        return;
    m_amplitude = amplitude;
    emit lookChanged();
}

void ApprovedIdleWave::setPhase(qreal phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit lookChanged();
}

void ApprovedIdleWave::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit lookChanged();
}

void ApprovedIdleWave::setInk(const QColor& ink)
{
    if (ink == m_ink)
        return;
    m_ink = ink;
    emit lookChanged();
}

void ApprovedIdleWave::setInkOpacity(qreal opacity)
{
    if (opacity == m_inkOpacity)
        return;
    m_inkOpacity = opacity;
    emit lookChanged();
}

void ApprovedIdleWave::paint(QPainter* painter)
{
    const QSizeF canvas = size();
    if (canvas.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const auto [frontWidth, backWidth] = lineWidths(canvas, m_active);
    auto stroke = [&](int sign, double width, double opacity) {
        const QList<QPointF> line = strandPoints(canvas, m_amplitude, m_phase, sign);
        QPainterPath path(line.constFirst());
        for (qsizetype i = 1; i < line.size(); ++i)
            path.lineTo(line.at(i));
        QColor colour = m_ink;
        // The setter does not bound the opacity, so the product is clamped to the range an alpha
        // may take.
        colour.setAlphaF(float(std::clamp(m_ink.alphaF() * opacity, 0.0, 1.0)));
        painter->setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(path);
    };
    stroke(-1, frontWidth, m_inkOpacity);
    stroke(+1, backWidth, m_inkOpacity * 0.6);
}

} // namespace Quillvox
