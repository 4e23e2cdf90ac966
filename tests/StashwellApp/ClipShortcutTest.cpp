// The global shortcut: one combination at a time, its press acting on the next turn, and its
// name on this desktop.
#include "StashwellApp/ClipShortcut.h"

#include "Platform/Fake/FakeHotKeyCenter.h"
#include "support/TestSupport.h"

namespace {

TEST(ClipShortcut, ANewCombinationReplacesTheOldOneAndAFailureLeavesNone)
{
    Platform::FakeHotKeyCenter hotKeys;
    int opened = 0;
    {
        ClipShortcut shortcut(hotKeys);
        shortcut.action = [&] { ++opened; };
        ASSERT_TRUE(shortcut.registerShortcut(9, 4608));
        ASSERT_TRUE(shortcut.registerShortcut(9, 4608));
        EXPECT_EQ(hotKeys.registered.size(), 1u);
        ASSERT_TRUE(shortcut.registerShortcut(8, 4608));
        EXPECT_EQ(hotKeys.registered[ClipShortcut::kHotKeyId], std::make_pair(8u, 4608u));

        // A press runs the action on the next turn, once per press; another hot key's press is not ours.
        hotKeys.press(ClipShortcut::kHotKeyId);
        hotKeys.press(ClipShortcut::kHotKeyId + 1);
        EXPECT_EQ(opened, 0);
        TestSupport::drainEvents();
        EXPECT_EQ(opened, 1);

        hotKeys.taken.insert({ 7u, 4608u });
        EXPECT_FALSE(shortcut.registerShortcut(7, 4608));
        EXPECT_FALSE(shortcut.isRegistered());
        EXPECT_TRUE(hotKeys.registered.empty());
        ASSERT_TRUE(shortcut.registerShortcut(9, 4608));
    }
    // Gone with its owner.
    EXPECT_TRUE(hotKeys.registered.empty());
}

TEST(ClipShortcut, NamesTheKeysAsThisDesktopDoes)
{
    EXPECT_EQ(ClipShortcut::label(4608, QStringLiteral("⌃⇧V")), QStringLiteral("Super+Shift+V"));
    EXPECT_EQ(
        ClipShortcut::label(0x1B00, QStringLiteral("⌃⌥⇧⌘↩")), QStringLiteral("Ctrl+Alt+Super+Shift+Enter"));
    EXPECT_EQ(ClipShortcut::label(0xA00, QStringLiteral("⌥⇧Space")), QStringLiteral("Alt+Shift+Space"));
    EXPECT_EQ(ClipShortcut::label(0x100, QString()), QStringLiteral("Ctrl"));
}

} // namespace
