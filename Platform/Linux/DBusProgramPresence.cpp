/*
 * Turns the appearance and disappearance of watched bus names into changed(). watch() adds names
 * one at a time, and a program already running when its name is added causes no signal.
 */
#include "Platform/Linux/DBusProgramPresence.h"

#include <QDBusServiceWatcher>

namespace Platform {

DBusProgramPresence::DBusProgramPresence(QDBusConnection bus, QObject* parent)
    : ProgramPresence(parent)
    , m_watcher(new QDBusServiceWatcher(QString(), bus,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &ProgramPresence::changed);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ProgramPresence::changed);
}

void DBusProgramPresence::watch(const QString& identifier)
{
    // Asking again for the same identifier keeps a single watch on it.
    if (!m_watcher->watchedServices().contains(identifier))
        m_watcher->addWatchedService(identifier);
}

} // namespace Platform
