/*
 * Keeps one yes-or-no answer about the accessibility bus current and hands it to a single
 * follower. The reply to an asynchronous property read, a property change signal and the launcher
 * leaving the bus all end in settle(), which drops repeats, stores the value and calls the
 * follower. The first read starts when follow() is given a callback, unless a launcher start or an
 * invalidated property has asked already.
 */
#include "Platform/Linux/AtSpiTrustWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace Platform {

namespace {

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kEnabled = QStringLiteral("IsEnabled");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 800;

} // namespace

AtSpiTrustWatch::AtSpiTrustWatch(bool available, QObject* parent)
    : QObject(parent)
    , m_available(available)
{
    if (!m_available)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kBusService, kBusPath, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // A launcher that starts (again) may come up switched otherwise than the last one said.
    m_launcher
        = std::make_unique<QDBusServiceWatcher>(kBusService, bus, QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_launcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& owner) {
            // An empty new owner means the name was given up: there is nobody left to ask, so the
            // answer is false at once.
            if (owner.isEmpty())
                settle(false);
            else
                ask();
        });
}

AtSpiTrustWatch::~AtSpiTrustWatch() = default;

void AtSpiTrustWatch::follow(std::function<void(bool)> onChange)
{
    m_onChange = std::move(onChange);
    if (!m_onChange)
        return;
    // A new follower hears the trust as it is, once: from the answer already known, or from the
    // first one to come.
    if (m_trusted) {
        // Queued so that the follower is not called from inside follow(); the value is read when
        // the call runs, not captured now.
        QPointer<AtSpiTrustWatch> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_onChange && self->m_trusted)
                    self->m_onChange(*self->m_trusted);
            },
            Qt::QueuedConnection);
        return;
    }
    // No question is ever sent without AT-SPI, so false is stored and passed on here, directly
    // within follow().
    if (!m_available) {
        settle(false);
        return;
    }
    // With no answer stored, a number other than 0 means that a reply is still on its way; it
    // reaches the new follower through settle().
    if (m_question == 0)
        ask();
}

void AtSpiTrustWatch::ask()
{
    const quint64 question = ++m_question;
    QDBusMessage message
        = QDBusMessage::createMethodCall(kBusService, kBusPath, kProperties, QStringLiteral("Get"));
    message << kStatusInterface << kEnabled;
    auto* call
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (question != m_question)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *done;
        // An error counts as false, and so does a launcher that has not replied within
        // kCallTimeoutMs.
        settle(!reply.isError() && reply.value().variant().toBool());
    });
}

void AtSpiTrustWatch::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != kStatusInterface)
        return;
    if (changed.contains(kEnabled)) {
        // What is announced overrides an answer still on its way.
        ++m_question;
        settle(changed.value(kEnabled).toBool());
    } else if (invalidated.contains(kEnabled)) {
        ask();
    }
}

void AtSpiTrustWatch::settle(bool trusted)
{
    // The first answer is passed on even when it is false. The answers false, false, true call the
    // follower twice: with false, then with true.
    const bool first = !m_trusted;
    if (!first && *m_trusted == trusted)
        return;
    m_trusted = trusted;
    if (m_onChange)
        m_onChange(trusted);
}

} // namespace Platform
