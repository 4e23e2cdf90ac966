// The desktop's display settings through the settings portal on a real session bus (a portal
// served by the test under a name of its own), and the clay environment that views read them from.
#include "Family/Clay/ClayEnvironment.h"
#include "Platform/Fake/FakeDisplayPreferences.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QUuid>

namespace {

using Namespaces = QMap<QString, QVariantMap>;

// Just enough of org.freedesktop.portal.Settings: ReadAll of the values a test sets.
class PortalService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit PortalService(Namespaces values)
        : m_values(std::move(values))
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QUuid::createUuid().toString()))
        , m_name(QStringLiteral("dev.larkwen.test.Portal%1").arg(QUuid::createUuid().toString(QUuid::Id128)))
    {
        qDBusRegisterMetaType<Namespaces>();
        m_bus.registerObject(QString::fromLatin1(Platform::PortalDisplayPreferences::kPath), this,
            QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService(m_name);
    }

    ~PortalService() override
    {
        m_bus.unregisterService(m_name);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool registered() const { return m_registered; }
    QString name() const { return m_name; }

    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        m_values[nameSpace][key] = value;
        QDBusMessage signal
            = QDBusMessage::createSignal(QString::fromLatin1(Platform::PortalDisplayPreferences::kPath),
                QString::fromLatin1(Platform::PortalDisplayPreferences::kInterface),
                QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    Namespaces ReadAll(const QStringList& namespaces)
    {
        Namespaces answer;
        for (const QString& ns : namespaces)
            if (m_values.contains(ns))
                answer.insert(ns, m_values.value(ns));
        return answer;
    }

private:
    Namespaces m_values;
    QDBusConnection m_bus;
    QString m_name;
    bool m_registered = false;
};

const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kA11y = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

} // namespace

TEST(DisplayPreferences, ReadsTheDesktopsAnimationAndContrastSettings)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    PortalService portal(
        { { kGnome, { { "enable-animations", false } } }, { kA11y, { { "high-contrast", true } } } });
    ASSERT_TRUE(portal.registered());
    Platform::PortalDisplayPreferences preferences(QDBusConnection::sessionBus(), portal.name());
    QSignalSpy changed(&preferences, &Platform::DisplayPreferences::changed);
    ASSERT_TRUE(TestSupport::waitForSignals(changed));
    EXPECT_TRUE(preferences.reduceMotion());
    EXPECT_TRUE(preferences.increasedContrast());
    EXPECT_FALSE(preferences.reduceTransparency());

    // The desktop turns animations back on.
    portal.change(kGnome, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(TestSupport::waitForSignals(changed, 2));
    EXPECT_FALSE(preferences.reduceMotion());
    // The newer appearance key asks for reduced motion on its own.
    portal.change(kAppearance, QStringLiteral("reduced-motion"), QVariant::fromValue(1u));
    ASSERT_TRUE(TestSupport::waitForSignals(changed, 3));
    EXPECT_TRUE(preferences.reduceMotion());
}

TEST(DisplayPreferences, OffWithoutAPortalOrWithValuesOfAnotherKind)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    {
        Platform::PortalDisplayPreferences preferences(
            QDBusConnection::sessionBus(), QStringLiteral("dev.larkwen.test.NoSuchPortal"));
        QSignalSpy changed(&preferences, &Platform::DisplayPreferences::changed);
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(preferences.reduceMotion());
        EXPECT_FALSE(preferences.increasedContrast());
    }
    {
        // A string where a Bool belongs is treated as unset, not as "true".
        PortalService portal({ { kGnome, { { "enable-animations", QStringLiteral("false") } } },
            { kAppearance, { { "contrast", QStringLiteral("1") } } } });
        ASSERT_TRUE(portal.registered());
        Platform::PortalDisplayPreferences preferences(QDBusConnection::sessionBus(), portal.name());
        QSignalSpy changed(&preferences, &Platform::DisplayPreferences::changed);
        portal.change(kA11y, QStringLiteral("high-contrast"), true); // a later, valid value still counts
        ASSERT_TRUE(TestSupport::waitForSignals(changed));
        EXPECT_FALSE(preferences.reduceMotion());
        EXPECT_TRUE(preferences.increasedContrast());
    }
}

TEST(DisplayPreferences, ClayEnvironmentFollowsItsSourceAndOutlivesIt)
{
    QQmlEngine engine;
    auto preferences = std::make_unique<Platform::FakeDisplayPreferences>();
    Family::ClayEnvironment::install(engine, *preferences);
    Family::ClayEnvironment* environment = Family::ClayEnvironment::of(engine);
    QSignalSpy changed(environment, &Family::ClayEnvironment::changed);
    EXPECT_FALSE(environment->reduceMotion());

    preferences->setReduceMotion(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(environment->reduceMotion());
    EXPECT_EQ(Family::ClayEnvironment::of(engine), environment); // one per engine

    preferences.reset();
    EXPECT_FALSE(environment->reduceMotion()); // back to the defaults, not a dangling read
    EXPECT_EQ(changed.count(), 2);
}

#include "DisplayPreferencesTest.moc"
