#include "Platform/Linux/QtX11.h"

#include "Platform/Linux/XcbReply.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <map>
#include <qpa/qplatformnativeinterface.h>
#include <string>
#include <utility>

namespace Platform::QtX11 {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    const auto key = std::make_pair(connection, std::string(name));
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    known.emplace(key, reply->atom);
    return reply->atom;
}

bool refreshApplicationTime()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Qt asks again until the server's answer comes, which a broken connection never brings.
    if (!native || !screen || !connection() || xcb_connection_has_error(connection()))
        return false;
    // The xcb platform's own resources: "gettimestamp" asks the server for its time with a
    // property change on the root window, "setapptime" makes it the time of Qt's next requests.
    using SetAppTime = void (*)(QScreen*, xcb_timestamp_t);
    // Handed out under a general type; its own is the one the xcb platform defines.
    using AnyFunction = void (*)();
    const auto setAppTime = reinterpret_cast<SetAppTime>(
        reinterpret_cast<AnyFunction>(native->nativeResourceFunctionForScreen("setapptime")));
    if (!setAppTime)
        return false;
    const auto now = static_cast<xcb_timestamp_t>(
        reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", screen)));
    if (now == XCB_CURRENT_TIME)
        return false;
    setAppTime(screen, now);
    return true;
}

void quietenClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->blockSignals(true);
}

bool ownsSelection(xcb_atom_t atom)
{
    xcb_connection_t* qt = connection();
    if (!qt || atom == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(qt, xcb_get_selection_owner(qt, atom), nullptr));
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return false;
    // Every resource a connection makes carries that connection's base in its high bits.
    const xcb_setup_t* setup = xcb_get_setup(qt);
    return (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace Platform::QtX11
