#pragma once

#include "Platform/DisplayPreferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <optional>

class QDBusPendingCallWatcher;

namespace Platform {

// The desktop's display settings as the XDG settings portal publishes them on the session bus:
// GNOME's "enable-animations" and "high-contrast" keys, and the freedesktop appearance keys
// "reduced-motion" and "contrast" where the portal is new enough to carry them, and its
// "color-scheme". Desktops have no
// shared key for reduced transparency, so that one stays off. Without a portal every value is
// off; the portal is read asynchronously so a slow or absent one never delays start-up.
class PortalDisplayPreferences final : public DisplayPreferences {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

    // `service` is the portal's bus name; tests serve a portal of their own under another name.
    explicit PortalDisplayPreferences(QDBusConnection bus = QDBusConnection::sessionBus(),
        const QString& service = QString::fromLatin1(kService), QObject* parent = nullptr);

    bool reduceMotion() const override;
    bool reduceTransparency() const override { return false; }
    bool increasedContrast() const override;
    // The freedesktop appearance key "color-scheme": 1 prefers dark, 2 prefers light.
    std::optional<bool> prefersDark() const override;

    // Asks the portal again; the answer arrives later through `changed` if anything moved.
    void refresh();

private slots:
    void onSettingChanged(const QDBusMessage& message);
    void onServiceRegistered();

private:
    void onReadAll(QDBusPendingCallWatcher* watcher);
    void apply(const QString& nameSpace, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    QString m_service;
    std::optional<bool> m_enableAnimations;
    std::optional<uint> m_appearanceReducedMotion;
    std::optional<bool> m_highContrast;
    std::optional<uint> m_appearanceContrast;
    std::optional<uint> m_colorScheme;
};

} // namespace Platform
