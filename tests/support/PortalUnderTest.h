#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Just enough of the settings portal (org.freedesktop.portal.Settings on the session bus):
// ReadAll of the values a test sets, and SettingChanged when it changes one. Served on a
// connection of its own, under a name of its own unless the test names one.
class PortalUnderTest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    using Namespaces = QMap<QString, QVariantMap>;

    explicit PortalUnderTest(Namespaces values, const QString& name = QString());
    ~PortalUnderTest() override;

    bool registered() const { return m_registered; }
    QString name() const { return m_name; }
    void change(const QString& nameSpace, const QString& key, const QVariant& value);

public slots:
    Namespaces ReadAll(const QStringList& namespaces);

private:
    Namespaces m_values;
    QDBusConnection m_bus;
    QString m_name;
    bool m_registered = false;
};
