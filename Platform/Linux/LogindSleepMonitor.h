#pragma once

#include "Platform/SleepMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

namespace Platform {

// logind's PrepareForSleep signal (true before the machine sleeps, false once it woke up), and
// the Active property of this process's login session. The session is looked up without
// waiting: by $XDG_SESSION_ID where the session manager sets it, else by this process.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    // The system bus by default; tests give a bus of their own.
    explicit LogindSleepMonitor(
        QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool isListening() const { return m_listening; }
    // The session's object path once found; empty before or without one.
    const QString& sessionPath() const { return m_sessionPath; }

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void findSession();
    void watchSession(const QString& path);
    void readActive();
    void setActive(bool active);

    QDBusConnection m_bus;
    bool m_listening = false;
    QString m_sessionPath;
    bool m_active = true;
};

} // namespace Platform
