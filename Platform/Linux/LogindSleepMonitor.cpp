#include "Platform/Linux/LogindSleepMonitor.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <unistd.h>

namespace Platform {

namespace {
Q_LOGGING_CATEGORY(lcSleep, "com.larkwen.platform.sleep")

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent)
    : SleepMonitor(parent)
    , m_bus(std::move(bus))
{
    // A machine without logind (or without a system bus) simply never reports sleep.
    if (!m_bus.isConnected()) {
        qCInfo(lcSleep) << "No system bus; sleep is not reported.";
        return;
    }
    m_listening = m_bus.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
    findSession();
}

void LogindSleepMonitor::prepareForSleep(bool start)
{
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LogindSleepMonitor::findSession()
{
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage call = sessionId.isEmpty()
        ? QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"))
        : QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
    if (sessionId.isEmpty())
        call << quint32(::getpid());
    else
        call << sessionId;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            // Outside a login session (a service, a test desktop) nothing is reported.
            qCDebug(lcSleep) << "No login session to follow:" << reply.error().message();
            return;
        }
        watchSession(reply.value().path());
    });
}

void LogindSleepMonitor::watchSession(const QString& path)
{
    m_sessionPath = path;
    m_bus.connect(kService, path, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readActive();
}

void LogindSleepMonitor::sessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kSession)
        return;
    if (const auto active = changed.constFind(QStringLiteral("Active")); active != changed.constEnd())
        setActive(active->toBool());
    else if (invalidated.contains(QStringLiteral("Active")))
        readActive();
}

void LogindSleepMonitor::readActive()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, m_sessionPath, kProperties, QStringLiteral("Get"));
    call << kSession << QStringLiteral("Active");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (!reply.isError())
            setActive(reply.value().variant().toBool());
    });
}

void LogindSleepMonitor::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        emit sessionBecameActive();
    else
        emit sessionResignedActive();
}

} // namespace Platform
