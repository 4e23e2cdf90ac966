/*
 * Paints two floating windows: a ring that fills as progress grows, and a card with a picture or a
 * line of text. Each view paints itself in paintPanel, gives its outline in panelShape and a solid
 * ground in paintOpaqueBase, and the three must agree on size and offset. The ring reads progress
 * and scale afresh at each paint. The card takes its layout from whether m_image is null and its
 * offset from m_bleed, which setContent fixes together with the window's size.
 */
#include "Snaprill/FeedbackViews.h"

#include "Family/PanelShape.h"
#include "Family/RingStroke.h"
#include "Snaprill/SnaprillPalette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace Snaprill {

namespace {

QFont systemFont(int pixels, QFont::Weight weight)
{
    // Starts from the application's own font. A pixel size replaces its point size, so the text
    // keeps its height in a card of fixed size.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

HoldRingView::HoldRingView(Platform::PanelWindows& panels)
    : PanelWindow(panels, Platform::PanelLayer::Overlay)
{
    resize(kSize, kSize);
}

void HoldRingView::paintRing(QPainter& painter) const
{
    // Worked out pixel by pixel and drawn as one picture: a painter's strokes would hand their
    // pixels to its helper threads and wait for them, which a loaded machine makes a long wait.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Rounded up so that a fractional ratio leaves no edge uncovered: at 1.3 the 64 points need
    // 83.2 pixels and get 84.
    const int pixels = int(std::ceil(kSize * ratio));
    QImage ring(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    const QPointF centre(pixels / 2.0, pixels / 2.0);
    // The image is in device pixels, so one factor carries both the pop and the screen's ratio:
    // scale 0.82 at ratio 2 gives 1.64.
    const qreal grown = scale * ratio;
    // The widest stroke goes first. All three share one radius, so each leaves a rim of the one
    // beneath: 0.75 of the shadow on either side of the track, and 0.5 of the track on either side
    // of the fill.
    Family::RingStroke shadow { kRadius, kShadowWidth, QColor::fromRgbF(0, 0, 0, 0.2f) };
    shadow.lineScale = grown;
    shadow.paintOver(ring, centre);
    Family::RingStroke track { kRadius, 3.5, QColor::fromRgbF(1, 1, 1, 0.9f) };
    track.lineScale = grown;
    track.paintOver(ring, centre);
    // At zero there is no fill at all, and a progress above 1 is cut to one full turn.
    if (progress > 0) {
        // From the top, clockwise.
        Family::RingStroke fill { kRadius, 2.5, Palette::violet(), std::min(progress, qreal(1)) };
        fill.lineScale = grown;
        fill.paintOver(ring, centre);
    }
    // Set only after the strokes were laid in raw pixels. Without it drawImage would show the ring
    // larger by the ratio.
    ring.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), ring);
}

QRegion HoldRingView::panelShape() const
{
    // The band the ring draws: its shadow stroke, 5 points wide on the radius.
    const qreal centre = kSize / 2.0;
    // At scale 1 the band lies between 16.5 and 21.5 points from the centre, so the outer square
    // runs from 10.5 to 53.5 before toRect rounds it. The region shrinks with scale, as the
    // drawing does.
    const qreal outer = (kRadius + kShadowWidth / 2) * scale;
    const qreal inner = (kRadius - kShadowWidth / 2) * scale;
    const QRect outerRect = QRectF(centre - outer, centre - outer, 2 * outer, 2 * outer).toRect();
    const QRect innerRect = QRectF(centre - inner, centre - inner, 2 * inner, 2 * inner).toRect();
    return QRegion(outerRect, QRegion::Ellipse).subtracted(QRegion(innerRect, QRegion::Ellipse));
}

void HoldRingView::paintOpaqueBase(QPainter& painter)
{
    // The shadow as it shows over a light desktop; the track and the fill are drawn over it, so
    // the ring's soft edges blend with grey instead of showing as a black fringe.
    painter.fillRect(QRect(0, 0, kSize, kSize), QColor(200, 200, 200));
}

ReceiptView::ReceiptView(Platform::PanelWindows& panels, QImage image, QString label)
    : PanelWindow(panels, Platform::PanelLayer::Overlay)
{
    // The first receipt takes the same path as later ones, so size and bleed are worked out in one
    // place.
    setContent(std::move(image), std::move(label));
}

void ReceiptView::setContent(QImage image, QString label)
{
    m_image = std::move(image);
    m_label = std::move(label);
    // Decided once per receipt; painting and shape then use the same value. A picture card with a
    // shadow needs a window of 212 by 176, which is 184 by 148 plus 14 on every side.
    m_bleed = compositing() ? kShadowBleed : 0;
    resize(sizeFor(!m_image.isNull()) + QSize(2 * m_bleed, 2 * m_bleed));
}

void ReceiptView::paintPanel(QPainter& painter)
{
    // The shadow works in window coordinates and must be painted before the painter moves.
    // paintCard then draws from (0, 0) with or without a bleed.
    if (m_bleed > 0) {
        paintShadow(painter);
        painter.translate(m_bleed, m_bleed);
    }
    paintCard(painter);
}

void ReceiptView::paintShadow(QPainter& painter) const
{
    // A soft shadow that falls a little below the card: rings of falling darkness, one point
    // apart, from the card's edge outwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF card(QPointF(m_bleed, m_bleed + 3), QSizeF(sizeFor(!m_image.isNull())));
    // A bleed of 14 gives rings 11 down to 0. Without a bleed the reach is negative and nothing is
    // drawn.
    const int reach = m_bleed - 3;
    for (int ring = reach; ring >= 0; --ring) {
        // Squared so that the darkness falls off quickly: ring 0 has an opacity of 0.09, ring 6
        // with a fade of 0.5 only 0.0225.
        const qreal fade = 1.0 - qreal(ring) / (reach + 1);
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.09 * fade * fade), 1));
        // Half a point centres the one-point pen, so ring 0 covers the first point outside the
        // edge and ring 1 the next. The corner radius grows by the same amount, which keeps the
        // corners parallel.
        const qreal grow = ring + 0.5;
        painter.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
    }
    painter.restore();
}

void ReceiptView::paintCard(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal width = sizeFor(!m_image.isNull()).width();
    const qreal height = sizeFor(!m_image.isNull()).height();
    const QRectF bounds(0, 0, width, height);

    painter.setPen(QPen(Palette::cardEdge(), 1));
    painter.setBrush(Palette::card());
    // Drawn half a pen width inwards, so the whole edge line stays within the card.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QFont labelFont = systemFont(12, QFont::DemiBold);
    const QFontMetricsF metrics(labelFont);
    const QSizeF text(metrics.horizontalAdvance(m_label), metrics.height());

    // Without a picture the card is the label alone, centred, with its bottom 15 points above the
    // card's lower edge.
    if (m_image.isNull()) {
        painter.setFont(labelFont);
        painter.setPen(Palette::cardText());
        painter.drawText(
            QRectF((width - text.width()) / 2, height - 15 - text.height(), text.width(), text.height()),
            Qt::AlignCenter, m_label);
        return;
    }

    // The thumbnail well above the pill, the image fitted into it and centred, never stretched.
    const QRectF well(8, 8, width - 16, height - 45);
    // The rounded clip must end with the picture, or it would cut off the pill drawn below.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(well, 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(well, QGuiApplication::palette().color(QPalette::Base));
    // The smaller ratio makes both sides fit: 1920 by 1080 gives 0.0875 and is drawn 168 by 94.5.
    // A picture smaller than the well is enlarged in the same way.
    const qreal factor = std::min(well.width() / m_image.width(), well.height() / m_image.height());
    const QSizeF drawn(m_image.width() * factor, m_image.height() * factor);
    painter.drawImage(QRectF(well.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_image);
    painter.restore();

    // The 48 points beside the text are 6 before the badge, 20 for the badge, 8 between it and the
    // label, and 14 after the label.
    const QRectF pill((width - text.width() - 48) / 2, height - 5 - 30, text.width() + 48, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::card());
    painter.drawRoundedRect(pill, 15, 15);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.75f), 1));
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);

    const QRectF badge(pill.left() + 6, pill.center().y() - 10, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::badge());
    painter.drawEllipse(badge);
    painter.setFont(systemFont(12, QFont::Bold));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("✓"));

    painter.setFont(labelFont);
    painter.setPen(Palette::cardText());
    painter.drawText(
        QRectF(badge.right() + 8, pill.center().y() - text.height() / 2, text.width(), text.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void ReceiptView::paintOpaqueBase(QPainter& painter)
{
    painter.fillRect(QRect(QPoint(m_bleed, m_bleed), sizeFor(!m_image.isNull())), Palette::card());
}

QRegion ReceiptView::panelShape() const
{
    // The bleed is left out, so the shadow is not part of the shape. The radius must match the 12
    // that paintCard uses.
    return Family::PanelShape::roundedRect(
        QRectF(QPointF(m_bleed, m_bleed), QSizeF(sizeFor(!m_image.isNull()))), 12);
}

} // namespace Snaprill
