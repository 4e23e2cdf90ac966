#include "Platform/Linux/LogindSleepMonitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <optional>

namespace Platform {

namespace {
Q_LOGGING_CATEGORY(lcSleep, "com.larkwen.platform.sleep", QtInfoMsg)

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, qint64 pid, QObject* parent)
    : SleepMonitor(parent)
    , m_bus(std::move(bus))
{
    // A machine without logind (or without a system bus) simply never reports anything.
    if (!m_bus.isConnected()) {
        qCDebug(lcSleep) << "No system bus; sleep and session changes are not reported.";
        return;
    }
    m_listening = m_bus.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));

    QDBusMessage ask
        = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
    ask << quint32(pid > 0 ? pid : QCoreApplication::applicationPid());
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (reply.isError()) {
            // Started outside a login session (a service, a test): nothing to follow.
            qCDebug(lcSleep) << "No login session to follow:" << reply.error().message();
        } else {
            followSession(reply.value());
        }
        emit sessionFound();
    });
}

void LogindSleepMonitor::prepareForSleep(bool start)
{
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LogindSleepMonitor::followSession(const QDBusObjectPath& path)
{
    m_sessionPath = path.path();
    m_bus.connect(kService, m_sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    readSessionProperties();
}

void LogindSleepMonitor::readSessionProperties()
{
    QDBusMessage ask
        = QDBusMessage::createMethodCall(kService, m_sessionPath, kProperties, QStringLiteral("GetAll"));
    ask << kSession;
    const quint64 read = ++m_reads;
    const quint64 heard = m_announcements;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, read, heard](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *call;
        if (reply.isError() || read != m_reads)
            return;
        // The answer and an announcement come by different ways and may cross: what logind
        // announced after the question may be newer than the answer, which is asked again.
        if (heard != m_announcements) {
            readSessionProperties();
            return;
        }
        apply(reply.value());
    });
}

void LogindSleepMonitor::sessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kSession)
        return;
    if (!changed.isEmpty())
        ++m_announcements;
    apply(changed);
    // logind may name a property as changed without its value; it is read again then.
    if (invalidated.contains(QStringLiteral("Active")) || invalidated.contains(QStringLiteral("LockedHint")))
        readSessionProperties();
}

void LogindSleepMonitor::apply(const QVariantMap& properties)
{
    const auto read = [&](const QString& name) -> std::optional<bool> {
        const auto it = properties.constFind(name);
        if (it == properties.constEnd())
            return std::nullopt;
        const QVariant value = it->canConvert<QDBusVariant>() ? it->value<QDBusVariant>().variant() : *it;
        if (value.metaType() != QMetaType::fromType<bool>())
            return std::nullopt;
        return value.toBool();
    };
    if (const auto active = read(QStringLiteral("Active")); active && *active != m_active) {
        m_active = *active;
        if (m_active)
            emit sessionBecameActive();
        else
            emit sessionResignedActive();
    }
    if (const auto locked = read(QStringLiteral("LockedHint")); locked && *locked != m_locked) {
        m_locked = *locked;
        if (m_locked)
            emit screenLocked();
        else
            emit screenUnlocked();
    }
}

} // namespace Platform
