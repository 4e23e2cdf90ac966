#include "Platform/Linux/DBusSingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSingleInstance, "com.larkwen.tovren.platform.singleinstance", QtInfoMsg)

namespace Platform {

namespace {

// A first copy that is busy starting up answers late; one that has hung must not keep the
// second copy around for long.
constexpr int kActivateTimeoutMs = 3000;

} // namespace

DBusSingleInstance::DBusSingleInstance(QObject* parent)
    : DBusSingleInstance(QDBusConnection::sessionBus(), parent)
{
}

DBusSingleInstance::DBusSingleInstance(const QDBusConnection& bus, QObject* parent)
    : SingleInstance(parent)
    , m_bus(bus)
{
}

DBusSingleInstance::~DBusSingleInstance()
{
    if (m_claimed.isEmpty() || !m_bus.isConnected())
        return;
    m_bus.unregisterObject(objectPath(m_claimed));
    m_bus.interface()->unregisterService(m_claimed);
}

QString DBusSingleInstance::objectPath(const QString& identifier)
{
    QString path;
    for (const QString& element : identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QString safe = element;
        for (QChar& c : safe) {
            // Object paths allow fewer characters than bus names (a "-" is common in names).
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
                c = QLatin1Char('_');
        }
        path += QLatin1Char('/') + safe;
    }
    return path + QStringLiteral("/SingleInstance");
}

bool DBusSingleInstance::claim(const QString& identifier)
{
    if (identifier.isEmpty() || !m_claimed.isEmpty())
        return true;
    if (!m_bus.isConnected()) {
        qCWarning(lcSingleInstance) << "No session bus; not checking for another running copy of"
                                    << identifier;
        return true;
    }
    // The object goes up before the name, so that a copy starting right after us never finds
    // the name without anyone answering behind it.
    const QString path = objectPath(identifier);
    const bool exported = m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    if (!exported)
        qCWarning(lcSingleInstance) << "Cannot serve activations on" << path << m_bus.lastError().message();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_bus.interface()->registerService(identifier, QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcSingleInstance) << "Cannot claim" << identifier
                                    << "on the session bus:" << reply.error().message()
                                    << "- not checking for another copy";
        if (exported)
            m_bus.unregisterObject(path);
        return true;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_claimed = identifier;
        return true;
    }
    if (exported)
        m_bus.unregisterObject(path);

    QDBusMessage call = QDBusMessage::createMethodCall(
        identifier, path, QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    // Only a running copy may answer; never have the bus start one.
    call.setAutoStartService(false);
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kActivateTimeoutMs);
    setActivatedRunningCopy(answer.type() == QDBusMessage::ReplyMessage);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCWarning(lcSingleInstance) << "The running copy of" << identifier
                                    << "did not come to the front:" << answer.errorMessage();
    return false;
}

void DBusSingleInstance::Activate()
{
    emit activated();
}

} // namespace Platform
