/*
 * Reports where the pointer is by pairing two kinds of server traffic on one connection. A raw
 * motion event makes read() call ask(), which sends a pointer query; the answer wakes the same
 * socket notifier, so a later read() collects it, scales it and hands a changed location to the
 * handler. setWatching() starts and stops the events and sends the first query itself. If the
 * constructor found no usable server, the connection stays null and watching only records its
 * flag.
 */
#include "Platform/Linux/XInputPointerMotion.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

Q_LOGGING_CATEGORY(lcPointerMotion, "com.larkwen.tovren.pointer", QtInfoMsg)

namespace Platform {

XInputPointerMotion::XInputPointerMotion(QObject* parent)
    : QObject(parent)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        qCWarning(lcPointerMotion) << "no X server: the pointer cannot be followed";
        return;
    }
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    // Raw events reach a client that selected them on the root window from XInput 2.1 on (a 2.0
    // client sees them only during its own grabs); the server answers the version it will speak.
    xcb_input_xi_query_version_reply_t* version = input && input->present
        ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
        : nullptr;
    // A missing extension and a failed query both leave the reply null and end as not usable.
    // Versions 2.1 and 3.0 pass, 2.0 does not.
    const bool usable = version
        && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!usable) {
        xcb_disconnect(connection);
        qCWarning(lcPointerMotion) << "the X server has no XInput 2.1: the pointer cannot be followed";
        return;
    }
    // Set only once the checks have passed: the other methods take a non-null connection to mean
    // that raw motion can be selected.
    m_connection = connection;
    m_inputOpcode = input->major_opcode;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XInputPointerMotion::read);
}

XInputPointerMotion::~XInputPointerMotion()
{
    // The notifier goes first because it watches the descriptor that disconnecting closes.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void XInputPointerMotion::setHandler(std::function<void(QPointF)> onMove)
{
    m_onMove = std::move(onMove);
}

void XInputPointerMotion::setWatching(bool on)
{
    if (on == m_watching)
        return;
    m_watching = on;
    if (!m_connection)
        return;
    select(on);
    // Cleared before ask(), which sets it again if a query from an earlier watch is still out; a
    // fresh query then follows that old answer.
    m_movedMeanwhile = false;
    // Where the pointer is when watching starts (an earlier location may be long out of date);
    // an answer still on its way when watching ends is read and dropped.
    if (on) {
        m_last.reset();
        ask();
    }
    xcb_flush(m_connection);
}

void XInputPointerMotion::select(bool on)
{
    // The request carries the mask right behind its header, so both sit in one struct. The length
    // counts 4-byte units, and a zero mask ends the selection.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection {};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_MOTION : 0;
    xcb_input_xi_select_events(m_connection, m_root, 1, &selection.head);
}

void XInputPointerMotion::ask()
{
    if (m_asking) {
        m_movedMeanwhile = true;
        return;
    }
    m_asking = xcb_query_pointer(m_connection, m_root).sequence;
    xcb_flush(m_connection);
}

void XInputPointerMotion::read()
{
    bool moved = false;
    // Reading the events also reads whatever answers came with them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_MOTION)
                moved = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        qCWarning(lcPointerMotion) << "lost the X connection that follows the pointer";
        // A broken connection keeps its descriptor readable, so an enabled notifier would fire
        // without end.
        m_notifier->setEnabled(false);
        return;
    }
    std::optional<QPointF> location;
    if (m_asking) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Zero means the answer has not come, and the sequence number is kept for the next read.
        // An error also ends the query, but gives no location.
        if (xcb_poll_for_reply(m_connection, *m_asking, &reply, &error)) {
            m_asking.reset();
            if (reply) {
                const auto* pointer = static_cast<const xcb_query_pointer_reply_t*>(reply);
                const QScreen* screen = QGuiApplication::primaryScreen();
                const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
                location = QPointF(pointer->root_x, pointer->root_y) / ratio;
            }
            std::free(reply);
            std::free(error);
        }
    }
    if (!m_watching)
        return;
    // If the query is still out, ask() just raises the flag again, and the read that finds the
    // answer sends the next one.
    if (moved || (m_movedMeanwhile && !m_asking)) {
        m_movedMeanwhile = false;
        ask();
    }
    if (location && location != m_last) {
        m_last = location;
        if (m_onMove)
            m_onMove(*location);
    }
}

} // namespace Platform
