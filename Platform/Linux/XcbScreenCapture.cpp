/*
 * Copies pixels of the screen or of one window out of the X server as opaque RGB32 images, and
 * finds windows by position. The constructor decides once whether the root's pixel layout can be
 * copied unchanged; without that both grabs return nothing. grab() reads the root through shared
 * memory and falls back to the socket, while grabWindow() reads a composited window's own pixmap,
 * so what covers the window does not show. Both hold one mutex for the whole read. Window geometry
 * is handled in device pixels and converted to logical coordinates only on the way in and out.
 */
#include "Platform/Linux/XcbScreenCapture.h"

#include "Platform/Linux/XcbSharedMemory.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(lcScreenCapture, "com.larkwen.platform.screencapture", QtInfoMsg)

namespace Platform {

namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;
// Takes ownership of a reply. A failed request gives a null reply, which becomes an empty pointer,
// so callers test the result before using it.
template <typename Reply> ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// Qt keeps a screen's top-left corner at its device position and scales only within the screen,
// so a logical point maps to device pixels through the screen it lies on.
QScreen* screenNear(QPointF logical)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (QRectF(screen->geometry()).contains(logical))
            return screen;
    }
    // A point in a gap between screens uses the primary screen, which is null when there are no
    // screens at all.
    return QGuiApplication::primaryScreen();
}

QPointF toDevice(QPointF logical)
{
    QScreen* screen = screenNear(logical);
    if (!screen)
        return logical;
    const QPointF origin = screen->geometry().topLeft();
    // Only the distance from the screen's corner is scaled. With the corner at x 1920 and a ratio
    // of 2, logical 2020 becomes 1920 + 100 * 2 = 2120.
    return origin + (logical - origin) * screen->devicePixelRatio();
}

QRectF toLogical(const QRectF& device)
{
    // The screen whose device area holds the window's centre decides its scale.
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPointF origin = screen->geometry().topLeft();
        const qreal scale = screen->devicePixelRatio();
        // The screen's area in device pixels: a logical 1280 by 720 at scale 1.5 covers 1920 by
        // 1080. The test has to use this size because the window's centre is in device pixels too.
        const QRectF pixels(origin, QSizeF(screen->geometry().size()) * scale);
        if (pixels.contains(device.center()))
            return QRectF(origin + (device.topLeft() - origin) / scale, device.size() / scale);
    }
    // A window centred on no screen keeps its device coordinates.
    return device;
}

// The server leaves the byte above the colours undefined (zero on most servers), while every
// reader of an RGB32 image relies on it being 0xff: a painter blending the picture into a
// translucent window would otherwise see it as clear. Made opaque once, where it is read.
void makeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
}

} // namespace

// The connection and the server round trips behind the public methods. The helpers wait for their
// answers, so each call costs at least one round trip.
struct XcbScreenCapture::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int screenNumber = 0;
    QRect rootRect;
    // The root's pixels are 32-bit 0x00RRGGBB words in this machine's byte order.
    bool plainLayout = false;
    // Starts as whether the extension answered; after that it only ever goes from true to false,
    // in grab().
    bool sharedMemory = false;
    // Held by grab() and grabWindow() from the first request to the finished image. The helpers do
    // not lock it themselves, and it is not recursive, so they must not start to.
    std::mutex grabbing;

    // The server creates the name if it does not know it yet, so XCB_ATOM_NONE here means that the
    // request failed.
    xcb_atom_t atom(const char* name)
    {
        auto reply = owned(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Reads a property of 32-bit values, at most 4096 of them. The list is empty when the window
    // is gone, the property is absent or its type differs from the one asked for, so callers treat
    // these cases alike.
    std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        auto reply = owned(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr));
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            // The length is in bytes: 16 bytes give four values.
            values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return values;
    }

    // The window with its decorations, in device pixels; nothing when it is gone or unmapped.
    std::optional<QRect> frameOf(xcb_window_t window)
    {
        auto attributes = owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr));
        // Viewable also demands that every ancestor is mapped, so a mapped window inside a hidden
        // parent is left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        auto geometry
            = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        // A window's own geometry is relative to its parent, which may be a window manager's
        // frame, so the position on the root is asked for separately.
        auto origin = owned(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            return std::nullopt;
        // The order is left, right, top, bottom. A client at (100, 130) of 800 by 600 with extents
        // 2, 2, 30, 2 gives a frame at (98, 100) of 804 by 632. Without the property the client
        // area itself is the frame.
        const auto extents = cardinals(window, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        const int left = extents.size() == 4 ? int(extents[0]) : 0;
        const int right = extents.size() == 4 ? int(extents[1]) : 0;
        const int top = extents.size() == 4 ? int(extents[2]) : 0;
        const int bottom = extents.size() == 4 ? int(extents[3]) : 0;
        return QRect(origin->dst_x - left, origin->dst_y - top, geometry->width + left + right,
            geometry->height + top + bottom);
    }

    // Reads part of the root through a shared segment. The area must lie inside the root, and any
    // failure returns nothing, after which grab() turns to the socket.
    std::optional<QImage> grabShared(const QRect& area)
    {
        const size_t size = size_t(area.width()) * size_t(area.height()) * 4;
        // Attached writable: the server writes the pixels into it.
        const xcb_shm_seg_t segment = xcb_generate_id(connection);
        xcb_void_cookie_t attached {};
        void* memory = Platform::XcbSharedMemory::attach(connection, size, segment, true, true, &attached);
        if (!memory)
            return std::nullopt;
        // Creating the segment here does not mean that the server could attach it; only the
        // checked request tells. On refusal the mapping in this process still has to be released.
        if (owned(xcb_request_check(connection, attached))) {
            ::shmdt(memory);
            return std::nullopt;
        }
        auto reply = owned(xcb_shm_get_image_reply(connection,
            xcb_shm_get_image(connection, root, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr));
        // The reply has been waited for, so the server has finished writing and can let go of the
        // segment. This process's own mapping stays, and the image lives in it.
        xcb_shm_detach(connection, segment);
        xcb_flush(connection);
        if (!reply) {
            ::shmdt(memory);
            return std::nullopt;
        }
        // The segment becomes the image's memory; it is let go with the image.
        QImage image(
            static_cast<uchar*>(memory), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32,
            [](void* data) { ::shmdt(data); }, memory);
        makeOpaque(image);
        return image;
    }

    // Whether a compositing manager runs: it owns the screen's _NET_WM_CM_Sn selection.
    bool compositing()
    {
        // On screen 0 the selection is named _NET_WM_CM_S0. Having no owner means no compositing
        // manager.
        auto owner = owned(xcb_get_selection_owner_reply(connection,
            xcb_get_selection_owner(
                connection, atom(QByteArray("_NET_WM_CM_S") + QByteArray::number(screenNumber))),
            nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    // The child of the root that holds the window: the window manager's frame around it.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        // A window directly under the root is its own top level. The climb stops after 64 parents,
        // and that case, like a window that vanishes on the way, gives XCB_NONE.
        for (int depth = 0; depth < 64; ++depth) {
            auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree)
                return XCB_NONE;
            if (tree->parent == root || tree->parent == XCB_NONE)
                return window;
            window = tree->parent;
        }
        return XCB_NONE;
    }

    // Reads an area of the root or, for grabWindow(), of a pixmap. The area is in the drawable's
    // own coordinates and must lie within it.
    std::optional<QImage> grabThroughSocket(const QRect& area, xcb_drawable_t drawable = XCB_NONE)
    {
        if (drawable == XCB_NONE)
            drawable = root;
        QImage image(area.size(), QImage::Format_RGB32);
        if (image.isNull())
            return std::nullopt;
        // In strips, so that no single answer of the server grows without bound.
        const int rowsPerStrip = std::max(1, (16 << 20) / std::max(1, area.width() * 4));
        // A strip holds at most 16 MiB. At 3840 pixels a row takes 15360 bytes, so a strip has
        // 1092 rows and a height of 2160 is read as 1092 and then 1068.
        for (int row = 0; row < area.height(); row += rowsPerStrip) {
            const int rows = std::min(rowsPerStrip, area.height() - row);
            auto reply = owned(xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()),
                    int16_t(area.y() + row), uint16_t(area.width()), uint16_t(rows), ~0u),
                nullptr));
            // Checked before copying, so that a short answer is never read past its end.
            if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * rows * 4)
                return std::nullopt;
            const uint8_t* data = xcb_get_image_data(reply.get());
            for (int y = 0; y < rows; ++y)
                std::memcpy(
                    image.scanLine(row + y), data + size_t(y) * area.width() * 4, size_t(area.width()) * 4);
        }
        makeOpaque(image);
        return image;
    }
};

XcbScreenCapture::XcbScreenCapture()
    : d(std::make_unique<State>())
{
    int screenNumber = 0;
    d->connection = xcb_connect(nullptr, &screenNumber);
    // A failed connect still returns an object, which has to be asked for its error and
    // disconnected. The pointer is then set to null, which is what the other methods test.
    if (xcb_connection_has_error(d->connection)) {
        xcb_disconnect(d->connection);
        d->connection = nullptr;
        qCWarning(lcScreenCapture) << "No X display to read the screen from.";
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(d->connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    d->root = screen->root;
    d->screenNumber = screenNumber;
    // The root spans all the monitors, in device pixels. grab() clips to it because the server
    // refuses an image request that reaches outside.
    d->rootRect = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);

    // Depth counts the meaningful bits, not the storage: a depth of 24 is commonly stored in 32
    // bits. The server's format list gives the storage size for each depth.
    int bitsPerPixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            bitsPerPixel = formats.data->bits_per_pixel;
    }
    bool rgbVisual = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                rgbVisual = visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00
                    && visuals.data->blue_mask == 0xff;
        }
    }
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Rows are copied without conversion, so everything must match: four bytes a pixel, red in the
    // high colour byte, and the server's byte order equal to this machine's. Two big-endian sides
    // pass as well, since both comparisons are then false.
    d->plainLayout = (screen->root_depth == 24 || screen->root_depth == 32) && bitsPerPixel == 32 && rgbVisual
        && (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == littleEndian;
    if (!d->plainLayout)
        qCWarning(lcScreenCapture) << "The screen's pixel layout is not one this program reads; depth"
                                   << screen->root_depth << "bits" << bitsPerPixel;

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(d->connection, &xcb_shm_id);
    // An answer shows only that the extension is there. Whether the server can reach this
    // process's memory comes out at the first grab().
    if (shm && shm->present) {
        auto version = owned(
            xcb_shm_query_version_reply(d->connection, xcb_shm_query_version(d->connection), nullptr));
        d->sharedMemory = version != nullptr;
    }
}

XcbScreenCapture::~XcbScreenCapture()
{
    if (d->connection)
        xcb_disconnect(d->connection);
}

bool XcbScreenCapture::usesSharedMemory() const
{
    return d->sharedMemory;
}

QList<CaptureDisplay> XcbScreenCapture::displays()
{
    QList<CaptureDisplay> result;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        const qreal scale = screen->devicePixelRatio();
        // The last rectangle is in device pixels: the corner stays and the size is scaled, so 1280
        // by 720 at scale 1.5 becomes 1920 by 1080.
        result.append(
            { QRectF(frame), scale, QRect(frame.topLeft(), (QSizeF(frame.size()) * scale).toSize()) });
    }
    return result;
}

bool XcbScreenCapture::canCapture()
{
    return d->connection && d->plainLayout;
}

std::optional<QImage> XcbScreenCapture::grab(const QRect& pixels)
{
    if (!canCapture() || pixels.isEmpty())
        return std::nullopt;
    std::lock_guard lock(d->grabbing);
    const QRect inside = pixels.intersected(d->rootRect);
    std::optional<QImage> part;
    if (!inside.isEmpty()) {
        if (d->sharedMemory) {
            part = d->grabShared(inside);
            if (!part) {
                // A server on another machine cannot see our memory: the socket it is, from now on.
                qCDebug(lcScreenCapture) << "Shared memory refused; reading the screen through the socket.";
                d->sharedMemory = false;
            }
        }
        // Also reached when shared memory has just failed, so the call that finds this out still
        // returns a picture.
        if (!part)
            part = d->grabThroughSocket(inside);
        if (!part)
            return std::nullopt;
    }
    if (inside == pixels)
        return part;
    // Beyond the screen's image there is nothing to read: black, as the screen shows there.
    QImage whole(pixels.size(), QImage::Format_RGB32);
    if (whole.isNull())
        return std::nullopt;
    whole.fill(Qt::black);
    // With no overlap at all, the result stays entirely black.
    if (part) {
        // Where the read part sits in the result. A request starting at x -10 has its first screen
        // pixel in column 10, which is 40 bytes into the row.
        const QPoint at = inside.topLeft() - pixels.topLeft();
        for (int y = 0; y < part->height(); ++y)
            std::memcpy(
                whole.scanLine(at.y() + y) + at.x() * 4, part->constScanLine(y), size_t(part->width()) * 4);
    }
    return whole;
}

// Finds the topmost visible window whose frame holds the logical point, passing over docks,
// desktops and the windows of the excluded process.
std::optional<CaptureWindow> XcbScreenCapture::windowAt(QPointF point, qint64 excludedProcess)
{
    if (!d->connection)
        return std::nullopt;
    const QPointF device = toDevice(point);
    // Looked up once, ahead of the loop, to save round trips for each window.
    const xcb_atom_t typeAtom = d->atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = d->atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t desktop = d->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t pidAtom = d->atom("_NET_WM_PID");
    // The window manager maintains this list; where it is absent the loop has nothing to visit and
    // no window is found.
    const auto stacking = d->cardinals(d->root, d->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // The list runs bottom to top.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const xcb_window_t window = *it;
        const std::optional<QRect> frame = d->frameOf(window);
        // Tested before the type and process are asked for, so those requests are made only for
        // windows under the point.
        if (!frame || !QRectF(*frame).contains(device))
            continue;
        const auto types = d->cardinals(window, typeAtom, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), dock) != types.end()
            || std::find(types.begin(), types.end(), desktop) != types.end())
            continue;
        const auto pid = d->cardinals(window, pidAtom, XCB_ATOM_CARDINAL);
        // A window that does not state its process cannot be matched, so it is not excluded.
        if (!pid.empty() && qint64(pid.front()) == excludedProcess)
            continue;
        return CaptureWindow { window, toLogical(QRectF(*frame)) };
    }
    return std::nullopt;
}

std::optional<QRectF> XcbScreenCapture::windowFrame(quint64 id)
{
    if (!d->connection)
        return std::nullopt;
    const std::optional<QRect> frame = d->frameOf(xcb_window_t(id));
    if (!frame)
        return std::nullopt;
    return toLogical(QRectF(*frame));
}

} // namespace Platform

namespace Platform {

// Reads a window from the pixmap its compositing manager keeps for it. A window that is gone,
// unmapped or not redirected gives nothing.
std::optional<QImage> XcbScreenCapture::grabWindow(quint64 id)
{
    if (!canCapture())
        return std::nullopt;
    std::lock_guard lock(d->grabbing);
    // Without a compositing manager a covered part of a window has no pixels anywhere.
    if (!d->compositing())
        return std::nullopt;
    const auto client = xcb_window_t(id);
    const std::optional<QRect> frame = d->frameOf(client);
    const xcb_window_t top = d->topLevelOf(client);
    if (!frame || top == XCB_NONE)
        return std::nullopt;
    // The size and position are those of the top-level window, not the client: the pixmap belongs
    // to the top level, and the client's frame has to be placed inside it.
    auto geometry
        = owned(xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, top), nullptr));
    auto origin = owned(xcb_translate_coordinates_reply(
        d->connection, xcb_translate_coordinates(d->connection, top, d->root, 0, 0), nullptr));
    if (!geometry || !origin || (geometry->depth != 24 && geometry->depth != 32))
        return std::nullopt;
    // The pixmap holds the top-level window with its border.
    const int border = geometry->border_width;
    // The translated origin lies inside the border. An origin of (52, 42) with border 2 and size
    // 800 by 600 gives an area at (50, 40) of 804 by 604.
    const QRect pixmapArea(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
        geometry->height + 2 * border);
    const xcb_pixmap_t pixmap = xcb_generate_id(d->connection);
    auto error = owned(xcb_request_check(
        d->connection, xcb_composite_name_window_pixmap_checked(d->connection, top, pixmap)));
    if (error) {
        // Not redirected after all (a compositing manager that draws windows unredirected).
        qCDebug(lcScreenCapture) << "The window's own pixels are not kept apart; reading the screen";
        return std::nullopt;
    }
    // The frame as windowAt() reports it, in the pixmap's pixels; what the frame has beyond the
    // pixmap (decorations drawn by nobody) reads black.
    const QRect wanted = frame->translated(-pixmapArea.topLeft());
    // A frame at (98, 100) and a pixmap at (90, 95) put the wanted area at (8, 5); the part
    // outside the pixmap is cut off before the server is asked.
    const QRect inside = wanted.intersected(QRect(QPoint(0, 0), pixmapArea.size()));
    std::optional<QImage> part;
    if (!inside.isEmpty())
        part = d->grabThroughSocket(inside, pixmap);
    // Freed before the result is looked at, so a failed read does not leave the pixmap on the
    // server.
    xcb_free_pixmap(d->connection, pixmap);
    xcb_flush(d->connection);
    // No overlap with the pixmap also ends here, whereas grab() answers that case with black.
    if (!part)
        return std::nullopt;
    if (inside == wanted)
        return part;
    QImage whole(wanted.size(), QImage::Format_RGB32);
    if (whole.isNull())
        return std::nullopt;
    whole.fill(Qt::black);
    const QPoint at = inside.topLeft() - wanted.topLeft();
    for (int y = 0; y < part->height(); ++y)
        std::memcpy(
            whole.scanLine(at.y() + y) + at.x() * 4, part->constScanLine(y), size_t(part->width()) * 4);
    return whole;
}

} // namespace Platform
