#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QWindow>
#include <functional>

namespace Platform {
class PanelWindows;
}

namespace Family {

// Keeps a floating panel readable with and without a compositing manager. With one, the window
// is left whole and its translucent pixels blend with the desktop. Without one, every pixel of a
// window is opaque, so the window is cut to the shape it draws (the X shape extension through
// QWindow::setMask) and nothing around the shape shows as a black box. Follows the compositor as
// it comes and goes; `update()` after the shape changes (a resize, another state).
class PanelShape : public QObject {
    Q_OBJECT
public:
    // `shape` answers the drawn area in the window's logical coordinates.
    PanelShape(Platform::PanelWindows& panels, QWindow& window, std::function<QRegion()> shape,
        QObject* parent = nullptr);
    ~PanelShape() override;

    void update();
    // The window is cut to its shape now.
    bool isMasked() const { return m_masked; }

    // A rounded rectangle as a region, for the common capsule and card shapes.
    static QRegion roundedRect(const QRectF& rect, qreal radius);
    // The outline of a rectangle `width` thick, for full-screen layers that draw only lines.
    static QRegion outline(const QRectF& rect, qreal width);

private:
    QPointer<Platform::PanelWindows> m_panels;
    QPointer<QWindow> m_window;
    std::function<QRegion()> m_shape;
    QMetaObject::Connection m_connection;
    bool m_masked = false;
};

} // namespace Family
