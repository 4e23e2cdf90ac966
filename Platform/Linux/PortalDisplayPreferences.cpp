#include "Platform/Linux/PortalDisplayPreferences.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>

namespace Platform {

namespace {

const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// Values inside a map arrive as plain variants; a signal's value can arrive still wrapped.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> asBool(const QVariant& value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<uint> asUInt(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || (value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::Int))
        return std::nullopt;
    return number;
}

} // namespace

PortalDisplayPreferences::PortalDisplayPreferences(
    QDBusConnection bus, const QString& service, QObject* parent)
    : DisplayPreferences(parent)
    , m_bus(std::move(bus))
    , m_service(service)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    // A portal started after us (or restarted) is read again once it owns its name.
    auto* watcher
        = new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
        &PortalDisplayPreferences::onServiceRegistered);
    refresh();
}

bool PortalDisplayPreferences::reduceMotion() const
{
    return m_appearanceReducedMotion.value_or(0) == 1 || !m_enableAnimations.value_or(true);
}

bool PortalDisplayPreferences::increasedContrast() const
{
    return m_appearanceContrast.value_or(0) == 1 || m_highContrast.value_or(false);
}

std::optional<bool> PortalDisplayPreferences::prefersDark() const
{
    if (m_colorScheme == 1u)
        return true;
    if (m_colorScheme == 2u)
        return false;
    return std::nullopt;
}

void PortalDisplayPreferences::refresh()
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ReadAll"));
    call << QStringList { kGnomeInterface, kGnomeA11y, kAppearance };
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    QPointer<PortalDisplayPreferences> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* w) {
        if (self)
            self->onReadAll(w);
        w->deleteLater();
    });
}

void PortalDisplayPreferences::onReadAll(QDBusPendingCallWatcher* watcher)
{
    const QDBusMessage reply = watcher->reply();
    // No portal, or one that refuses: the values stay as they are (off unless heard otherwise).
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QVariant first = reply.arguments().constFirst();
    if (first.userType() != qMetaTypeId<QDBusArgument>())
        return;
    const bool motion = reduceMotion();
    const bool contrast = increasedContrast();
    const std::optional<bool> dark = prefersDark();
    const auto argument = first.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::MapType)
        return;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString nameSpace;
        QVariantMap values;
        argument.beginMapEntry();
        argument >> nameSpace >> values;
        argument.endMapEntry();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            apply(nameSpace, it.key(), unwrap(it.value()));
    }
    argument.endMap();
    if (motion != reduceMotion() || contrast != increasedContrast() || dark != prefersDark())
        emit changed();
}

void PortalDisplayPreferences::onSettingChanged(const QDBusMessage& message)
{
    // Taken as a whole message: connecting a slot typed (s, s, v) now and then failed outright in
    // a process that opens several bus connections at once, and every change was then missed.
    // A slot that takes the message has no argument types to check when connecting.
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    const bool motion = reduceMotion();
    const bool contrast = increasedContrast();
    const std::optional<bool> dark = prefersDark();
    apply(arguments.at(0).toString(), arguments.at(1).toString(), unwrap(arguments.at(2)));
    if (motion != reduceMotion() || contrast != increasedContrast() || dark != prefersDark())
        emit changed();
}

void PortalDisplayPreferences::onServiceRegistered()
{
    refresh();
}

void PortalDisplayPreferences::apply(const QString& nameSpace, const QString& key, const QVariant& value)
{
    // A value of an unexpected kind is treated as unset rather than guessed at.
    if (nameSpace == kGnomeInterface && key == QLatin1String("enable-animations"))
        m_enableAnimations = asBool(value);
    else if (nameSpace == kGnomeA11y && key == QLatin1String("high-contrast"))
        m_highContrast = asBool(value);
    else if (nameSpace == kAppearance && key == QLatin1String("reduced-motion"))
        m_appearanceReducedMotion = asUInt(value);
    else if (nameSpace == kAppearance && key == QLatin1String("contrast"))
        m_appearanceContrast = asUInt(value);
    else if (nameSpace == kAppearance && key == QLatin1String("color-scheme"))
        m_colorScheme = asUInt(value);
}

} // namespace Platform
