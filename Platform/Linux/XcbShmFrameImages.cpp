/*
 * Puts a window's frames on the screen from images the X server reads straight out of shared
 * memory, over Qt's own connection. make() checks that pixel layout and window fit, then attaches
 * the images; a caller draws into a free one and hands it to put(), which notes the sequence
 * number of each request. The answers arrive through one event filter shared by the whole
 * application, which finds the object they belong to and calls completed() or refused(), and
 * either can emit changed(). An image is free again once its list of unanswered puts is empty.
 */
#include "Platform/Linux/XcbShmFrameImages.h"

#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/XcbReply.h"
#include "Platform/Linux/XcbSharedMemory.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcFrames, "com.larkwen.tovren.platform.frames", QtInfoMsg)

// One image for the server to read while the next frame is drawn into the other.
constexpr int kImages = 2;
// A frame's area is put a rectangle at a time, each answered on its own; an area of more
// rectangles is put as the one around them all.
constexpr int kMostRectangles = 8;

// Whether the screen has a true-colour visual of `depth` whose red, green and blue sit where a
// 32-bit QImage keeps them.
bool hasQtOrderVisual(const xcb_screen_t* screen, uint8_t depth)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != depth)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t* visual = visuals.data;
            if (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000
                && visual->green_mask == 0xff00 && visual->blue_mask == 0xff)
                return true;
        }
    }
    return false;
}

// Depth and storage size are separate: a pixel of depth 24 may be stored in 24 or in 32 bits, and
// only the 32-bit layout matches the four bytes per pixel that addImage() reckons with. A depth
// the server does not list gives false.
bool thirtyTwoBitPixels(const xcb_setup_t* setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    }
    return false;
}

} // namespace

struct XcbShmFrameImages::Shared {
    // A view onto `memory`, which it neither copies nor owns, so it must be dropped before the
    // memory is unmapped.
    QImage image;
    void* memory = nullptr;
    xcb_shm_seg_t segment = 0;
    // The attaching and the puts the server has not answered yet, by their sequence numbers: a
    // refusal names the request it refuses.
    uint32_t attachedAt = 0;
    // In the order sent, oldest first; completed() relies on that order.
    std::vector<uint32_t> reading;
};

// The completion events and refusals of the images' requests, as Qt's event loop hands over the
// events of its connection.
class XcbShmFrameImages::Completions final : public QAbstractNativeEventFilter {
public:
    static Completions& instance()
    {
        static Completions completions;
        return completions;
    }

    // Called by the constructor, with the destructor calling remove(), so the plain pointers in
    // m_owners stay valid. The filter is installed once; without an application object yet, the
    // next add() tries again.
    void add(XcbShmFrameImages* images)
    {
        if (!m_installed && QCoreApplication::instance()) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            m_installed = true;
        }
        m_owners.push_back(images);
    }
    void remove(XcbShmFrameImages* images) { std::erase(m_owners, images); }

    // Returning true keeps an event from Qt's own handling, so that is done only for events that
    // belong to one of the owners.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event that another client sent with SendEvent. What remains is
        // the event's number, or 0 for an error.
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            for (XcbShmFrameImages* owner : m_owners) {
                for (const auto& shared : owner->m_images) {
                    // The requests are sent unchecked, so their errors come here as events, and
                    // only the sequence number tells whose they are.
                    if (shared->attachedAt == error->full_sequence
                        || std::ranges::find(shared->reading, error->full_sequence) != shared->reading.end()) {
                        qCWarning(lcFrames, "the X server refused a panel's frame images (error %d)",
                            int(error->error_code));
                        owner->refused();
                        // Leaves the loops at once: a receiver of changed() may destroy an owner,
                        // which alters m_owners while it is being walked.
                        return true;
                    }
                }
            }
            return false;
        }
        for (XcbShmFrameImages* owner : m_owners) {
            // The server assigns an extension's event numbers at run time, so the number to
            // compare with is kept by each owner.
            if (kind != owner->m_completion)
                continue;
            const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
            for (size_t i = 0; i < owner->m_images.size(); ++i) {
                if (owner->m_images[i]->segment == done->shmseg) {
                    owner->completed(int(i), event->full_sequence);
                    return true;
                }
            }
        }
        return false;
    }

private:
    std::vector<XcbShmFrameImages*> m_owners;
    bool m_installed = false;
};

bool XcbShmFrameImages::serverSharesMemory(xcb_connection_t* connection)
{
    // Tries it out with a small segment instead of guessing from the display's name: the extension
    // must answer, and then a real attach must succeed.
    if (!connection || xcb_connection_has_error(connection))
        return false;
    XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    if (!version)
        return false;
    // A server on another machine cannot attach this machine's memory.
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    xcb_void_cookie_t attached {};
    void* memory = XcbSharedMemory::attach(connection, 4096, segment, false, true, &attached);
    if (!memory)
        return false;
    // Waits for the server's verdict on the attach, which is why that request was made a checked
    // one. An error means nothing was attached, so there is nothing to detach.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, attached));
    if (!error)
        xcb_shm_detach(connection, segment);
    xcb_flush(connection);
    ::shmdt(memory);
    return !error;
}

// Null means that the caller has to draw in some other way. The images keep the size the window
// has now; nothing here resizes them later.
std::unique_ptr<XcbShmFrameImages> XcbShmFrameImages::make(QWindow& window, bool sharesMemory)
{
    xcb_connection_t* connection = QtX11::connection();
    // The limit of 32767 comes from put(), which passes positions as signed 16-bit numbers. The
    // byte order is tested on both sides, here for this process and below for the server, because
    // the pixels are never converted.
    if (!sharesMemory || !connection || xcb_connection_has_error(connection) || !window.handle()
        || window.devicePixelRatio() != 1.0 || window.size().isEmpty() || window.width() > 32767
        || window.height() > 32767 || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!shm || !shm->present || !screen || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return nullptr;
    // The window's kind of pixels: Qt gives a window with an alpha channel a visual of 32 bits.
    const bool alpha = window.format().hasAlpha();
    const uint8_t depth = alpha ? 32 : screen->root_depth;
    if ((depth != 24 && depth != 32) || !thirtyTwoBitPixels(setup, depth) || !hasQtOrderVisual(screen, depth))
        return nullptr;
    // From here on the object cleans up after itself: if a later addImage() fails, the destructor
    // detaches and unmaps the images made before it.
    std::unique_ptr<XcbShmFrameImages> images(
        new XcbShmFrameImages(connection, xcb_window_t(window.winId()), depth, shm->first_event + XCB_SHM_COMPLETION));
    for (int i = 0; i < kImages; ++i) {
        if (!images->addImage(window.size(),
                alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32))
            return nullptr;
    }
    // The attach requests are still in the output buffer; nothing here waits for them. A refusal
    // arrives later through Completions and marks the object broken.
    xcb_flush(connection);
    return images;
}

XcbShmFrameImages::XcbShmFrameImages(
    xcb_connection_t* connection, xcb_window_t window, uint8_t depth, uint8_t completion)
    : m_connection(connection)
    , m_window(window)
    , m_depth(depth)
    , m_completion(completion)
{
    m_gc = xcb_generate_id(connection);
    // A new graphics context has these exposure events switched on; nothing here uses them.
    const uint32_t noExposures = 0;
    xcb_create_gc(connection, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    Completions::instance().add(this);
}

XcbShmFrameImages::~XcbShmFrameImages()
{
    // Taken off the list first, so that answers still on their way no longer find this object.
    Completions::instance().remove(this);
    // The server detaches each segment after the puts before it; its own attachment keeps the
    // memory until then.
    if (!xcb_connection_has_error(m_connection)) {
        for (const auto& shared : m_images)
            xcb_shm_detach(m_connection, shared->segment);
        xcb_free_gc(m_connection, m_gc);
        xcb_flush(m_connection);
    }
    for (const auto& shared : m_images) {
        // The image points into the mapping, so it goes before shmdt() takes the memory away.
        shared->image = QImage();
        ::shmdt(shared->memory);
    }
}

bool XcbShmFrameImages::addImage(QSize size, QImage::Format format)
{
    auto shared = std::make_unique<Shared>();
    shared->segment = xcb_generate_id(m_connection);
    xcb_void_cookie_t attached {};
    // Four bytes per pixel with no padding between rows: 800 by 600 takes 1,920,000 bytes, with
    // rows 3,200 bytes apart, the same stride the image is given below.
    shared->memory = XcbSharedMemory::attach(m_connection, size_t(size.width()) * size_t(size.height()) * 4,
        shared->segment, false, false, &attached);
    if (!shared->memory)
        return false;
    // Kept for as long as the image lives, so that a late refusal of the attach can still be
    // matched to it.
    shared->attachedAt = attached.sequence;
    shared->image = QImage(static_cast<uchar*>(shared->memory), size.width(), size.height(), size.width() * 4, format);
    m_images.push_back(std::move(shared));
    return true;
}

QImage& XcbShmFrameImages::image(int index)
{
    return m_images[size_t(index)]->image;
}

// Once broken, each image counts as free, since answers may no longer come and a caller waiting
// for one would wait forever. Ask isBroken() as well before relying on a put.
bool XcbShmFrameImages::isFree(int index) const
{
    return m_broken || m_images[size_t(index)]->reading.empty();
}

void XcbShmFrameImages::put(int index, const QRegion& area)
{
    Shared& shared = *m_images[size_t(index)];
    const QRect bounds = shared.image.rect();
    // Nothing is sent for an area outside the image, so no completion and no changed() follows
    // from such a call.
    const QRegion clipped = area & bounds;
    if (clipped.isEmpty() || m_broken || xcb_connection_has_error(m_connection))
        return;
    std::vector<QRect> parts(clipped.begin(), clipped.end());
    // The surrounding rectangle can cover pixels outside `area`, so the image has to hold a valid
    // picture there too. Nine small rectangles become one put, eight stay eight.
    if (parts.size() > size_t(kMostRectangles))
        parts = { clipped.boundingRect() };
    for (const QRect& part : parts) {
        // Source and target positions are the same, as image and window match pixel for pixel. The
        // 1 asks for a completion event, without which the image would never become free; the 0 is
        // the offset of the image in its segment.
        const xcb_void_cookie_t cookie = xcb_shm_put_image(m_connection, m_window, m_gc,
            uint16_t(bounds.width()), uint16_t(bounds.height()), int16_t(part.x()), int16_t(part.y()),
            uint16_t(part.width()), uint16_t(part.height()), int16_t(part.x()), int16_t(part.y()), m_depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 1, shared.segment, 0);
        shared.reading.push_back(cookie.sequence);
    }
    xcb_flush(m_connection);
}

void XcbShmFrameImages::completed(int index, uint32_t sequence)
{
    // An answer also settles the puts before it: with 41, 42 and 43 outstanding, 42 leaves only
    // 43. A number not in the list takes off just the oldest entry.
    std::vector<uint32_t>& reading = m_images[size_t(index)]->reading;
    // Answered in the order asked.
    const auto found = std::ranges::find(reading, sequence);
    if (found != reading.end())
        reading.erase(reading.begin(), found + 1);
    else if (!reading.empty())
        reading.erase(reading.begin());
    // An image put in several rectangles is announced once, after the last of them.
    if (reading.empty())
        emit changed();
}

// Final: m_broken is never reset, and put() does nothing from now on. The signal lets a listener
// notice and look at isBroken().
void XcbShmFrameImages::refused()
{
    m_broken = true;
    emit changed();
}

} // namespace Platform
