#include "Platform/Linux/DBusProgramPresence.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace Platform {

DBusProgramPresence::DBusProgramPresence(const QString& identifier, QObject* parent)
    : DBusProgramPresence(identifier, QDBusConnection::sessionBus(), parent)
{
}

DBusProgramPresence::DBusProgramPresence(
    const QString& identifier, const QDBusConnection& bus, QObject* parent)
    : ProgramPresence(parent)
    , m_bus(bus)
    , m_identifier(identifier)
{
    if (!m_bus.isConnected() || identifier.isEmpty())
        return;
    m_watcher = new QDBusServiceWatcher(identifier, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            m_announced = true;
            setRunning(!newOwner.isEmpty());
        });
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    ask << identifier;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (!m_announced && reply.isValid())
            setRunning(reply.value());
    });
}

void DBusProgramPresence::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
}

} // namespace Platform
