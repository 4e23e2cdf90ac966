#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Family {
class ClayEnvironment;
}

namespace Quillvox {

// The dark glass behind the floating panels: translucent over the frosted backdrop, or solid.
// Reduce Transparency (`opaque`) and increased contrast come from the display environment, not
// from the caller. It takes no mouse input.
class ApprovedPanelGlass : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(bool solid READ solid WRITE setSolid NOTIFY lookChanged)
    Q_PROPERTY(bool opaque READ opaque NOTIFY lookChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY lookChanged)
    Q_PROPERTY(bool showsBackdrop READ showsBackdrop NOTIFY lookChanged)
    Q_PROPERTY(QColor bodyColor READ bodyColor NOTIFY lookChanged)

public:
    explicit ApprovedPanelGlass(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool solid() const { return m_solid; }
    void setSolid(bool solid);
    bool opaque() const;
    bool increasedContrast() const;

    bool showsBackdrop() const { return !opaque() && !m_solid; }
    QColor bodyColor() const;

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

protected:
    void componentComplete() override;

private:
    qreal m_radius = 0;
    bool m_solid = false;
    QPointer<Family::ClayEnvironment> m_environment;
};

} // namespace Quillvox
