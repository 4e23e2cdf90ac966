#pragma once

#include "Platform/ScreenCapture.h"

#include <memory>

namespace Platform {

// The screen of an X11 desktop: the root window's image read through xcb on a connection of its
// own, through a shared-memory segment where the server offers MIT-SHM (no copy through the
// socket), otherwise with GetImage. The image is the one the screen shows, so a compositing
// manager's output is what is read. Windows are picked in the window manager's stacking order
// (_NET_CLIENT_LIST_STACKING) with their frames (_NET_FRAME_EXTENTS). While a compositing manager
// runs, each top-level window draws into a pixmap of its own (Composite), which a picked window
// is read from, so that windows in front of it are not in its picture.
class XcbScreenCapture final : public ScreenCapture {
public:
    XcbScreenCapture();
    ~XcbScreenCapture() override;

    QList<CaptureDisplay> displays() override;
    bool canCapture() override;
    std::optional<QImage> grab(const QRect& pixels) override;
    std::optional<CaptureWindow> windowAt(QPointF point, qint64 excludedProcess) override;
    std::optional<QRectF> windowFrame(quint64 id) override;
    std::optional<QImage> grabWindow(quint64 id) override;

    // Whether grabs go through shared memory (for tests and the log).
    bool usesSharedMemory() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace Platform
