#pragma once

#include "Platform/SleepMonitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace Platform {

// logind on the system bus: the manager's PrepareForSleep signal (true before the machine
// sleeps, false once it woke up), and the properties Active and LockedHint of this process's
// session, followed through their change signals. Every question to logind is asked without
// waiting for the answer, so a slow or missing logind never holds up the program.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    // The system bus by default; tests give a bus of their own. `pid`: whose session to follow
    // (this process by default).
    explicit LogindSleepMonitor(
        QDBusConnection bus = QDBusConnection::systemBus(), qint64 pid = 0, QObject* parent = nullptr);

    bool isListening() const { return m_listening; }
    // The session object followed, once logind named it.
    QString sessionPath() const { return m_sessionPath; }

signals:
    // logind named the session (or said it has none for this process).
    void sessionFound();

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void followSession(const QDBusObjectPath& path);
    void readSessionProperties();
    void apply(const QVariantMap& properties);

    QDBusConnection m_bus;
    bool m_listening = false;
    QString m_sessionPath;
    bool m_active = true;
    bool m_locked = false;
    // Reads asked and announcements heard: an answer to a read that was asked before the last
    // announcement may be older than it, and one to a read that a later read replaced is.
    quint64 m_reads = 0;
    quint64 m_announcements = 0;
};

} // namespace Platform
