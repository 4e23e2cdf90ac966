#pragma once

#include "Platform/ProgramPresence.h"

#include <QDBusConnection>
#include <QString>

class QDBusServiceWatcher;

namespace Platform {

// A family program runs while its identifier, its well-known name on the session bus, has an
// owner. The bus announces every change of owner; the first answer is asked for without waiting,
// and an announcement that overtakes it wins.
class DBusProgramPresence final : public ProgramPresence {
    Q_OBJECT
public:
    explicit DBusProgramPresence(const QString& identifier, QObject* parent = nullptr);
    // On a bus of the caller's choosing (tests use a private one).
    DBusProgramPresence(const QString& identifier, const QDBusConnection& bus, QObject* parent = nullptr);

    bool running() const override { return m_running; }

private:
    void setRunning(bool running);

    QDBusConnection m_bus;
    QString m_identifier;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_running = false;
    // Set once the bus has announced a change: the first answer is stale by then.
    bool m_announced = false;
};

} // namespace Platform
