/*
 * Serves a small settings portal from an in-memory map on a private bus connection. Clients read
 * the map through ReadAll, and change() updates it before announcing the new value, so a client
 * that reads again on the signal gets that value.
 */
#include "PortalUnderTest.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QUuid>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

PortalUnderTest::PortalUnderTest(Namespaces values, const QString& name)
    : m_values(std::move(values))
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QUuid::createUuid().toString()))
    , m_name(name.isEmpty()
              ? QStringLiteral("dev.larkwen.test.Portal%1").arg(QUuid::createUuid().toString(QUuid::Id128))
              : name)
{
    // QtDBus can't marshal the nested map ReadAll returns until its type is registered.
    qDBusRegisterMetaType<Namespaces>();
    // The object precedes the name, so a client that sees the name appear finds the object there.
    m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    m_registered = m_bus.registerService(m_name);
}

PortalUnderTest::~PortalUnderTest()
{
    m_bus.unregisterService(m_name);
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void PortalUnderTest::change(const QString& nameSpace, const QString& key, const QVariant& value)
{
    m_values[nameSpace][key] = value;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    // The wrapper makes the value travel as a D-Bus variant whatever its type.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    m_bus.send(signal);
}

PortalUnderTest::Namespaces PortalUnderTest::ReadAll(const QStringList& namespaces)
{
    Namespaces answer;
    for (const QString& ns : namespaces)
        if (m_values.contains(ns))
            answer.insert(ns, m_values.value(ns));
    return answer;
}
