#pragma once

#include "Platform/FrameImages.h"

#include <QSize>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

class QWindow;

namespace Platform {

// A window's frame images in memory shared with the X server (MIT-SHM), put on the window on Qt's
// own connection, in order with what Qt asks of the window (its mapping, its cut), without a round
// trip: the server says when it has read an image (a completion event, which Qt's event loop
// hands over), and the image is not drawn into before. Qt's own backing store instead waits for
// the server at the start of every frame that draws where the one before was put, which on a
// loaded machine, whose server is slow to answer, stalls the main thread for tens of milliseconds.
class XcbShmFrameImages final : public FrameImages {
    Q_OBJECT
public:
    ~XcbShmFrameImages() override;

    // Images for `window` (made already) when Qt's connection can put them there: a server that
    // shares memory with this process (`sharesMemory`, asked once), pixels of 32 bits in this
    // process's byte order, and a window of one device pixel per pixel. None otherwise.
    static std::unique_ptr<XcbShmFrameImages> make(QWindow& window, bool sharesMemory);
    // Whether the server behind `connection` can attach this process's memory: it has the
    // extension and runs on this machine. Round trips; ask once, on a connection of one's own.
    static bool serverSharesMemory(xcb_connection_t* connection);

    int count() const override { return int(m_images.size()); }
    QImage& image(int index) override;
    bool isFree(int index) const override;
    void put(int index, const QRegion& area) override;
    bool isBroken() const override { return m_broken; }

private:
    struct Shared;
    class Completions;

    XcbShmFrameImages(xcb_connection_t* connection, xcb_window_t window, uint8_t depth, uint8_t completion);
    bool addImage(QSize size, QImage::Format format);
    // The server has read image `index` for the put of `sequence`.
    void completed(int index, uint32_t sequence);
    void refused();

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    uint8_t m_depth;
    uint8_t m_completion; // the response type of the server's word that a put is read
    uint32_t m_gc = 0;
    std::vector<std::unique_ptr<Shared>> m_images;
    bool m_broken = false;
};

} // namespace Platform
