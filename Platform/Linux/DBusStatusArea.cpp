/*
 * Finds out whether the desktop has a place for panel icons and makes the icon for it. askShown()
 * puts the question to the StatusNotifier watcher on the session bus and falls back to looking for
 * an X11 tray when there is no bus, no answer or no host. Both paths deliver the answer through
 * the event loop, so a caller never gets it before askShown() has returned.
 */
#include "Platform/Linux/DBusStatusArea.h"

#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/StatusNotifierIcon.h"
#include "Platform/Linux/XcbReply.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <xcb/xcb.h>

namespace Platform {

bool DBusStatusArea::xembedTrayShown()
{
    xcb_connection_t* connection = QtX11::connection();
    if (!connection)
        return false;
    const char* const name = "_NET_SYSTEM_TRAY_S0";
    // The 1 asks only for an atom that already exists. None means that no client has ever used the
    // tray's name, so no tray can own the selection. Each of the two queries waits for the X
    // server's reply.
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void DBusStatusArea::askShown(QObject* context, std::function<void(bool)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued like the bus answer, and dropped if the context is destroyed first.
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer)] { answer(xembedTrayShown()); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({ QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("IsStatusNotifierHostRegistered") });
    // Parented to the context: gone with it, and its answer with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [answer = std::move(answer)](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            // An error, such as no watcher on the bus or no reply within 5000 ms, counts as "no
            // host", and then the X11 tray decides.
            const bool hosted = !reply.isError() && reply.value().variant().toBool();
            answer(hosted || xembedTrayShown());
        });
}

std::unique_ptr<PanelIcon> DBusStatusArea::makeIcon()
{
    return std::make_unique<StatusNotifierIcon>();
}

} // namespace Platform
