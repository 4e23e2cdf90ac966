#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The glass body of the recorder pill: light and almost clear at rest, dark while recording or
// under the pointer. The capsule fills the item less `bleed`, the room its shadow needs.
// It takes no mouse input.
class ApprovedPillGlass : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY lookChanged)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY lookChanged)
    Q_PROPERTY(bool opaque READ opaque WRITE setOpaque NOTIFY lookChanged)
    Q_PROPERTY(bool showsBackdrop READ showsBackdrop NOTIFY lookChanged)
    Q_PROPERTY(bool showsSheen READ showsSheen NOTIFY lookChanged)
    Q_PROPERTY(QColor bodyColor READ bodyColor NOTIFY lookChanged)
    Q_PROPERTY(QColor rimColor READ rimColor NOTIFY lookChanged)
    Q_PROPERTY(qreal brightness READ brightness NOTIFY lookChanged)
    Q_PROPERTY(qreal bleed READ bleed CONSTANT)

public:
    explicit ApprovedPillGlass(QQuickItem* parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    bool opaque() const { return m_opaque; }
    void setOpaque(bool opaque);

    // The layer choices, exposed so that what each flag does can be read without pixels.
    bool showsBackdrop() const { return !m_active && !m_hovered && !m_opaque; }
    bool showsSheen() const { return !m_active; }
    QColor bodyColor() const;
    QColor rimColor() const;
    qreal brightness() const { return m_hovered && !m_active ? 0.012 : 0.0; }
    qreal bleed() const;

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    void change(bool& field, bool value);
    void paintLayers(QPainter& painter) const;

    bool m_active = false;
    bool m_hovered = false;
    bool m_opaque = false;
};

} // namespace Quillvox
