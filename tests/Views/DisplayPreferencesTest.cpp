// The desktop's display settings through the settings portal on a real session bus (a portal
// served by the test under a name of its own), and the clay environment that views read them from.
#include "Family/Clay/ClayEnvironment.h"
#include "Platform/Fake/FakeDisplayPreferences.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "support/PortalUnderTest.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

using PortalService = PortalUnderTest;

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

    // The colour scheme: none stated, then dark, then light.
    EXPECT_EQ(preferences.prefersDark(), std::nullopt);
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    ASSERT_TRUE(TestSupport::waitForSignals(changed, 4));
    EXPECT_EQ(preferences.prefersDark(), std::optional<bool>(true));
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    ASSERT_TRUE(TestSupport::waitForSignals(changed, 5));
    EXPECT_EQ(preferences.prefersDark(), std::optional<bool>(false));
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

