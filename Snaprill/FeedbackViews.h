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

    explicit HoldRingView(Platform::PanelWindows& panels);

    // How much of the ring is filled, 0 to 1, from the top clockwise.
    qreal progress = 0;
    // The ready pop shrinks the ring towards 0.82.
    qreal scale = 1;

    void paintRing(QPainter& painter) const;

protected:
    void paintPanel(QPainter& painter) override { paintRing(painter); }
    QRegion panelShape() const override;
};

// The receipt card: a thumbnail of the capture with "Copied", or one line of text.
class ReceiptView final : public PanelWindow {
    Q_OBJECT
public:
    static QSize sizeFor(bool hasImage) { return hasImage ? QSize(184, 148) : QSize(242, 46); }

    ReceiptView(Platform::PanelWindows& panels, QImage image, QString label);

    const QImage& image() const { return m_image; }
    const QString& label() const { return m_label; }
    void paintCard(QPainter& painter) const;

protected:
    void paintPanel(QPainter& painter) override { paintCard(painter); }
    QRegion panelShape() const override;

private:
    QImage m_image;
    QString m_label;
};

} // namespace Snaprill
