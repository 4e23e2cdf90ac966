/*
 * Broadcasts a signal without arguments on the session bus and turns each one received into
 * familyChanged(). Sending and listening use the same path, interface and signal name; as no data
 * travels along, a receiver learns only that something changed.
 */
#include "Platform/Linux/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFamilyNotify, "com.larkwen.tovren.family.notify", QtInfoMsg)

namespace Platform {

DBusNotifier::DBusNotifier(QObject* parent)
    : Notifier(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcFamilyNotify) << "No session bus; family changes are neither sent nor received";
        return;
    }
    // The empty service name accepts the signal from any sender on the bus.
    m_connected = bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                              QString::fromLatin1(kSignal), this, SLOT(onChanged()));
    if (!m_connected)
        qCWarning(lcFamilyNotify) << "Could not listen for family changes:" << bus.lastError().message();
}

void DBusNotifier::postFamilyChanged()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Looks at the bus itself, not at m_connected: a notifier that could not listen may still
    // send.
    if (!bus.isConnected())
        return;
    const QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromLatin1(kSignal));
    if (!bus.send(message))
        qCWarning(lcFamilyNotify) << "Could not post a family change:" << bus.lastError().message();
}

void DBusNotifier::onChanged() { emit familyChanged(); }

} // namespace Platform
