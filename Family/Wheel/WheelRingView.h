#pragma once

#include "Family/Wheel/WheelRingState.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Family {

// The hold ring: a faint circular track and, over it, an arc in `color` that starts at twelve
// o'clock and grows clockwise with the state's progress. Designed at 70 × 70 points with a
// 50-point circle in the middle and a 3-point line, and scaled with the item. Each frame's
// picture is worked out by WheelRingImage.
class WheelRingView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Family::WheelRingState* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr qreal kSide = 70;
    static constexpr qreal kCircle = 50;
    static constexpr qreal kLineWidth = 3;
    static constexpr qreal kTrackOpacity = 0.14;

    explicit WheelRingView(QQuickItem* parent = nullptr);

    WheelRingState* state() const { return m_state; }
    void setState(WheelRingState* state);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Without a compositing manager a see-through track would show the window's black backing:
    // the faint track is then drawn solid, as the colour thinned with white.
    bool solidTrack() const { return m_solidTrack; }
    void setSolidTrack(bool solid);

signals:
    void stateChanged();
    void colorChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    QPointer<WheelRingState> m_state;
    QMetaObject::Connection m_connection;
    QColor m_color = Qt::black;
    bool m_solidTrack = false;
};

} // namespace Family
