#pragma once

#include "Platform/SingleInstance.h"

#include <QDBusConnection>

namespace Platform {

// The program's identifier as a well-known name on the session bus, taken without queueing:
// whoever holds it is the first copy. The first also serves the method "Activate" of interface
// "com.larkwen.tovren.SingleInstance" on the identifier's path plus "/SingleInstance"
// ("/com/larkwen/quillvox/SingleInstance"); a later copy calls it and answers "not first". The
// bus frees the name when the first copy's connection goes, however it ends.
class DBusSingleInstance final : public SingleInstance {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.larkwen.tovren.SingleInstance")
public:
    static constexpr const char* kInterface = "com.larkwen.tovren.SingleInstance";

    explicit DBusSingleInstance(QObject* parent = nullptr);
    // On a bus of the caller's choosing (tests use a private one). One identifier per object.
    explicit DBusSingleInstance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DBusSingleInstance() override;

    bool claim(const QString& identifier) override;

    static QString objectPath(const QString& identifier);

public slots:
    // Called over the bus by a later copy.
    Q_SCRIPTABLE void Activate();

private:
    QDBusConnection m_bus;
    QString m_claimed;
};

} // namespace Platform
