#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The two-strand wave of the pill, the thoughts panel and the snap targets. It keeps the 44 × 17
// proportions of its design box, centred in the item; the caller advances `phase` over time and
// may animate `amplitude` (in design units).
class ApprovedIdleWave : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal amplitude READ amplitude WRITE setAmplitude NOTIFY lookChanged)
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY lookChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY lookChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY lookChanged)
    Q_PROPERTY(qreal inkOpacity READ inkOpacity WRITE setInkOpacity NOTIFY lookChanged)

public:
    explicit ApprovedIdleWave(QQuickItem* parent = nullptr);

    // The 81 points of one strand in item coordinates; sign −1 is the front strand, +1 the back.
    static QList<QPointF> strandPoints(QSizeF canvas, double amplitude, double phase, int sign);
    // The stroke widths of the front and back strands for a canvas.
    static std::pair<double, double> lineWidths(QSizeF canvas, bool active);

    qreal amplitude() const { return m_amplitude; }
    void setAmplitude(qreal amplitude);
    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    bool active() const { return m_active; }
    void setActive(bool active);
    QColor ink() const { return m_ink; }
    void setInk(const QColor& ink);
    qreal inkOpacity() const { return m_inkOpacity; }
    void setInkOpacity(qreal opacity);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    qreal m_amplitude = 0;
    qreal m_phase = 0;
    bool m_active = false;
    QColor m_ink = Qt::white;
    qreal m_inkOpacity = 1;
};

} // namespace Quillvox
