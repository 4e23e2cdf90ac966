#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <optional>

namespace Platform {

// One screen of the desktop, as a capture sees it.
struct CaptureDisplay {
    // Global top-left logical coordinates.
    QRectF frame;
    // Device pixels per logical point on this screen.
    qreal scale = 1;
    // Where the screen's pixels lie in the desktop's image, in device pixels.
    QRect pixels;
};

// A window a click picked.
struct CaptureWindow {
    quint64 id = 0;
    // The window with the decorations the window manager draws, global top-left logical
    // coordinates.
    QRectF frame;
};

// The desktop's pixels: the screens, one rectangle of the image they show, and the windows a
// click can pick.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The screens now, in the desktop's order. Main thread.
    virtual QList<CaptureDisplay> displays() = 0;
    // Whether this program may read the screen at all. Main thread.
    virtual bool canCapture() = 0;
    // The pixels inside `pixels` (device pixels of the desktop's image) as they are on screen
    // now, in an opaque format; pixels outside the desktop's image read black. Nothing when the
    // display refuses. Blocks while the pixels travel: call it off the main thread, from one
    // thread at a time.
    virtual std::optional<QImage> grab(const QRect& pixels) = 0;
    // The frontmost ordinary window under `point` that does not belong to the process
    // `excludedProcess` (desktop backgrounds and panel strips do not count). Main thread.
    virtual std::optional<CaptureWindow> windowAt(QPointF point, qint64 excludedProcess) = 0;
    // The window's frame now; nothing when it has gone or is no longer shown. Main thread.
    virtual std::optional<QRectF> windowFrame(quint64 id) = 0;
    // The window alone as it draws itself, with its frame (as windowAt() reports it), whatever
    // covers it, in an opaque format (device pixels). Nothing when the desktop does not keep
    // windows' contents apart (no compositing manager runs) or the window has gone: then only
    // the screen shows it. Blocks: off the main thread, from one thread at a time.
    virtual std::optional<QImage> grabWindow(quint64 id) = 0;
};

} // namespace Platform
