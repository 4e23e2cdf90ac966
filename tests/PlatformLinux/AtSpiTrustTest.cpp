// Trust in the accessibility bus, asked once without waiting and then followed through the bus
// launcher's own change announcements, as the desktop's accessibility switch moves it.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

// The desktop's accessibility switch, as its settings would move it.
bool switchAccessibility(bool on)
{
    QDBusMessage set
        = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

TEST(AtSpiTrust, AnsweredOnceThenFollowedThroughTheAnnouncedChanges)
{
    TOVREN_REQUIRE(TestSupport::missingAtSpi());
    ASSERT_TRUE(switchAccessibility(true));
    Platform::AtSpiAccessibility accessibility;
    QList<bool> heard;
    accessibility.followTrust([&](bool trusted) { heard.append(trusted); });
    // The answer comes through the event loop: nothing is heard before it turns.
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QList<bool> { true });

    ASSERT_TRUE(switchAccessibility(false));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return heard.size() == 2; }));
    ASSERT_TRUE(switchAccessibility(true));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (QList<bool> { true, false, true }));

    // A follower that takes over hears the trust as it is, once; the old one hears no more.
    QList<bool> later;
    accessibility.followTrust([&](bool trusted) { later.append(trusted); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !later.isEmpty(); }));
    EXPECT_EQ(later, QList<bool> { true });
    EXPECT_EQ(heard.size(), 3);
}

} // namespace
