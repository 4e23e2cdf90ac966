#pragma once

#include "Snaprill/PanelWindow.h"

#include <QImage>
#include <QString>

namespace Snaprill {

// The hold ring: a 64-point circle centred on the press that fills while the press is held still.
class HoldRingView final : public PanelWindow {
    Q_OBJECT
public:
    static constexpr int kSize = 64;
    static constexpr qreal kRadius = 19;
    static constexpr qreal kShadowWidth = 5;

    explicit HoldRingView(Platform::PanelWindows& panels);

    // How much of the ring is filled, 0 to 1, from the top clockwise.
    qreal progress = 0;
    // The ready pop shrinks the ring towards 0.82.
    qreal scale = 1;

    void paintRing(QPainter& painter) const;

protected:
    void paintPanel(QPainter& painter) override { paintRing(painter); }
    QRegion panelShape() const override;
    void paintOpaqueBase(QPainter& painter) override;
};

// The receipt card: a thumbnail of the capture with "Copied", or one line of text. With a
// compositing manager it casts a soft shadow, as a floating window does; the window then reaches
// `bleed()` beyond the card on every side. Without one there is no shadow (it could only be drawn
// as an opaque grey band) and the window is the card.
class ReceiptView final : public PanelWindow {
    Q_OBJECT
public:
    static constexpr int kShadowBleed = 14;
    static QSize sizeFor(bool hasImage) { return hasImage ? QSize(184, 148) : QSize(242, 46); }

    ReceiptView(Platform::PanelWindows& panels, QImage image, QString label);

    // The next receipt in the same window, sized for it and for whether a compositing manager
    // runs now.
    void setContent(QImage image, QString label);

    int bleed() const { return m_bleed; }
    // The shadow alone, around a card at (bleed, bleed).
    void paintShadow(QPainter& painter) const;

    const QImage& image() const { return m_image; }
    const QString& label() const { return m_label; }
    void paintCard(QPainter& painter) const;

protected:
    void paintPanel(QPainter& painter) override;
    QRegion panelShape() const override;
    void paintOpaqueBase(QPainter& painter) override;

private:
    QImage m_image;
    QString m_label;
    int m_bleed = 0;
};

} // namespace Snaprill
