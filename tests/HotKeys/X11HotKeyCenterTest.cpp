#include "Platform/Linux/X11HotKeyCenter.h"

#include "Platform/KeyMap.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>

using Platform::HotKeyCenter;
using Platform::KeyMap;
using Platform::X11HotKeyCenter;

namespace {

// Key events as a keyboard would send them, through XTest.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Lets the server deliver what xdotool sent and our connection read it.
void settle(X11HotKeyCenter&)
{
    TestSupport::drainEvents();
    QTest::qWait(50);
    TestSupport::drainEvents();
}

constexpr std::uint32_t kF9 = 101;
constexpr std::uint32_t kKeyK = 40;

class X11HotKeyCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        center = std::make_unique<X11HotKeyCenter>();
        ASSERT_TRUE(center->isConnected());
    }
    void TearDown() override
    {
        // Never leave a key down on the shared display.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift+alt+super+F9") });
        xdotool({ QStringLiteral("keyup"), QStringLiteral("Caps_Lock") });
    }
    std::unique_ptr<X11HotKeyCenter> center;
};

} // namespace

TEST_F(X11HotKeyCenterTest, AGrabbedKeyFiresOnePressAndOneReleaseWhateverTheLocks)
{
    // Command-Shift-F9 is Ctrl+Shift+F9 here.
    ASSERT_EQ(center->registerHotKey(7, kF9, KeyMap::kCommand | KeyMap::kShift), std::nullopt);
    QSignalSpy pressed(center.get(), &HotKeyCenter::hotKeyPressed);
    QSignalSpy released(center.get(), &HotKeyCenter::hotKeyReleased);

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+F9") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return released.count() == 1; }));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 7);
    EXPECT_EQ(released.at(0).at(0).toInt(), 7);

    // Held long enough to repeat: still one press, and the release at the end.
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+shift+F9") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pressed.count() == 2; }));
    QTest::qWait(900); // past the server's repeat delay (660 ms) into the repeats
    settle(*center);
    EXPECT_EQ(pressed.count(), 2);
    EXPECT_EQ(released.count(), 1);
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("F9") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return released.count() == 2; }));
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift") }));

    // With Caps Lock on, the shortcut still works.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+F9") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return released.count() == 3; }));
    EXPECT_EQ(pressed.count(), 3);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Caps_Lock") }));
    // And with Num Lock on.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Num_Lock") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+F9") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return released.count() == 4; }));
    EXPECT_EQ(pressed.count(), 4);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Num_Lock") }));

    // Other combinations of the key are not ours.
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("F9") }));
    settle(*center);
    EXPECT_EQ(pressed.count(), 4);

    // Unregistered, the key is free again.
    center->unregisterHotKey(7);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+F9") }));
    settle(*center);
    EXPECT_EQ(pressed.count(), 4);
}

TEST_F(X11HotKeyCenterTest, AKeyAnotherClientHoldsIsReportedAsTaken)
{
    // Control-Option-K is Super+Alt+K here.
    X11HotKeyCenter other;
    ASSERT_EQ(other.registerHotKey(1, kKeyK, KeyMap::kControl | KeyMap::kOption), std::nullopt);
    const auto error = center->registerHotKey(1, kKeyK, KeyMap::kControl | KeyMap::kOption);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("Another program"))) << error->toStdString();

    // Nothing of the failed registration is left behind: once the other lets go, it works.
    other.unregisterHotKey(1);
    ASSERT_EQ(center->registerHotKey(1, kKeyK, KeyMap::kControl | KeyMap::kOption), std::nullopt);
    QSignalSpy pressed(center.get(), &HotKeyCenter::hotKeyPressed);
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("super+alt+k") }));
    EXPECT_TRUE(TestSupport::waitForSignals(pressed));

    EXPECT_TRUE(center->registerHotKey(2, 63, 0).has_value()) << "Fn has no key on this side";
}

TEST_F(X11HotKeyCenterTest, TheInputWatchSeesALoneModifierAndWhatInterruptsIt)
{
    ASSERT_TRUE(center->startInputWatch());
    std::vector<HotKeyCenter::InputEvent> seen;
    QObject::connect(center.get(), &HotKeyCenter::inputObserved,
        [&](const HotKeyCenter::InputEvent& e) { seen.push_back(e); });
    settle(*center);
    seen.clear();

    // Left Alt: for any other modifier key xdotool also presses the first key of its modifier.
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("Alt_L") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("x") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("Alt_L") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen.size() >= 3; }));
    settle(*center);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, HotKeyCenter::InputEvent::Kind::modifierChanged);
    EXPECT_EQ(seen[0].keyCode, 58u);
    EXPECT_TRUE(seen[0].keyIsDown);
    EXPECT_EQ(seen[0].modifiers, KeyMap::kOption);
    EXPECT_EQ(seen[1].kind, HotKeyCenter::InputEvent::Kind::keyDown);
    EXPECT_EQ(seen[1].keyCode, 7u); // X
    EXPECT_EQ(seen[2].kind, HotKeyCenter::InputEvent::Kind::modifierChanged);
    EXPECT_FALSE(seen[2].keyIsDown);
    EXPECT_EQ(seen[2].modifiers, 0u);

    center->stopInputWatch();
    seen.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Alt_L") }));
    settle(*center);
    EXPECT_TRUE(seen.empty());
}
