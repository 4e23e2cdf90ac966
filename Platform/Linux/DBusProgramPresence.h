#pragma once

#include "Platform/ProgramPresence.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

namespace Platform {

// Each program of the family holds its identifier as its name on the session bus while it runs;
// the name's coming and going is its start and end.
class DBusProgramPresence final : public ProgramPresence {
    Q_OBJECT
public:
    explicit DBusProgramPresence(
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void watch(const QString& identifier) override;

private:
    QDBusServiceWatcher* m_watcher;
};

} // namespace Platform
