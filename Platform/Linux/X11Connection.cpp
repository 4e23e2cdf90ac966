/*
 * Opens a connection to the X server, subscribes a hidden window to CLIPBOARD ownership changes,
 * and offers atom lookups and a timed wait for events. Construction either gets through with
 * XFixes available or leaves the connection null; `isOpen` has to be true before the lookups and
 * the wait, which use the connection unchecked. Ownership events arrive in the same queue as the
 * others, and `isOwnerLost` judges them.
 */
#include "Platform/Linux/X11Connection.h"

#include "Platform/Linux/XcbReply.h"

#include <cstdlib>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace Platform {

X11Connection::X11Connection()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    // This reply belongs to the connection's extension cache and must not be freed.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        xcb_disconnect(connection);
        return;
    }
    // XFixes requires a client to negotiate the version before its other requests, so this comes
    // ahead of the selection subscription below.
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    if (!version) {
        xcb_disconnect(connection);
        return;
    }
    // Set before `atom` is called further down, which sends its request through this member.
    m_connection = connection;
    // The server assigns extension event codes at run time: with a first event of 87, the
    // selection notification, at offset 0, is 87.
    m_xfixesSelectionNotify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    m_root = screen->root;
    m_window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_void_cookie_t selected
        = xcb_xfixes_select_selection_input_checked(connection, m_window, atom(QStringLiteral("CLIPBOARD")),
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Waited for, so that the server watches for us before we return: requests of other programs
    // are not ordered with ours, and a change made right after would otherwise go unseen.
    std::free(xcb_request_check(connection, selected));
}

X11Connection::~X11Connection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

int X11Connection::fileDescriptor() const
{
    return m_connection ? xcb_get_file_descriptor(m_connection) : -1;
}

// Creates the atom if the server does not have it yet, and blocks for one round trip; a failed
// request gives XCB_ATOM_NONE.
uint32_t X11Connection::atom(const QString& name)
{
    const QByteArray bytes = name.toLatin1();
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(bytes.size()), bytes.constData()), nullptr));
    return reply ? reply->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

QStringList X11Connection::atomNames(const std::vector<uint32_t>& atoms)
{
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(atoms.size());
    for (const uint32_t atom : atoms)
        cookies.push_back(xcb_get_atom_name(m_connection, atom));
    QStringList names;
    names.reserve(static_cast<qsizetype>(atoms.size()));
    // Replies are taken in request order, and a failed one adds an empty string, so names[i] stays
    // the name of atoms[i].
    for (const xcb_get_atom_name_cookie_t cookie : cookies) {
        XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        names.append(reply ? QString::fromLatin1(
                         xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                           : QString());
    }
    return names;
}

bool X11Connection::isSelectionOwnerEvent(const xcb_generic_event_t* event) const
{
    return (event->response_type & 0x7f) == m_xfixesSelectionNotify;
}

bool X11Connection::isOwnerLost(const xcb_generic_event_t* event, uint32_t selection, uint32_t owner)
{
    if (!isSelectionOwnerEvent(event))
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner == owner)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> now(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, selection), nullptr));
    // A missing reply counts as lost, too.
    return !now || now->owner != owner;
}

bool X11Connection::waitForEvent(
    std::chrono::steady_clock::time_point deadline, const std::function<bool(xcb_generic_event_t*)>& handle)
{
    for (;;) {
        // Queued events are drained before polling: xcb may already have read them off the socket,
        // and `poll` would then sleep with events waiting.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const bool accepted = handle(event);
            std::free(event);
            if (accepted)
                return true;
        }
        if (xcb_connection_has_error(m_connection))
            return false;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Whole milliseconds only: with 0.4 ms left the count is 0 and the wait ends.
        if (remaining.count() <= 0)
            return false;
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        ::poll(&descriptor, 1, static_cast<int>(remaining.count()));
    }
}

} // namespace Platform
