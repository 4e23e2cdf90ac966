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

    // A window kept mapped between its showings (mapping it again would cost round trips to the
    // X server): without a compositing manager it is cut to nothing while hidden, and shown again
    // it shows its shape once a frame of its current state is on screen (with revealPaintedOnly;
    // at once without). Over a compositing manager, which may not follow a mapped window's cut,
    // the window itself draws nothing while hidden.
    void setHidden(bool hidden);
    bool isHidden() const { return m_hidden; }

    // For a window that draws its frames later than its shape changes (a Qt Quick window): a
    // part of the shape it has not painted yet would show black, as its pixels there are still
    // clear. Such a window shows only what it has painted: what its shape gains is cut in once
    // a frame is on screen (`painted()`, which `requestFrame` asks for), and after each mapping
    // it shows nothing until its first frame.
    void revealPaintedOnly(std::function<void()> requestFrame);
    // A frame of the window's current state has been put on screen. Answers what the cut gained:
    // the X server keeps no pixels of a window outside its cut, and shows there what was on
    // screen until the window's pixels are put there again; the Expose it sends for the area is
    // not always delivered before the next change, so a window that can put them there at once
    // (from its backing store) should.
    QRegion painted();

    // A rounded rectangle as a region, for the common capsule and card shapes.
    static QRegion roundedRect(const QRectF& rect, qreal radius);
    // The outline of a rectangle `width` thick, for full-screen layers that draw only lines.
    static QRegion outline(const QRectF& rect, qreal width);

private:
    void apply(const QRegion& region);

    QPointer<Platform::PanelWindows> m_panels;
    QPointer<QWindow> m_window;
    std::function<QRegion()> m_shape;
    QMetaObject::Connection m_connection;
    bool m_masked = false;
    std::function<void()> m_requestFrame;
    bool m_revealsPainted = false;
    QRegion m_painted;
    QRegion m_applied;
    bool m_waiting = false;
    bool m_hidden = false;
};

} // namespace Family
