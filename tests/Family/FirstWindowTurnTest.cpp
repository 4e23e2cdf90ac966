// The family's programs show their first windows one at a time.
#include "Family/FirstWindowTurn.h"

#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(FirstWindowTurn, AFirstWindowWaitsUntilTheOneInFrontHasClosed)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TestSupport::TempDir dir;
    // The family's folder is made by whichever program comes first.
    const QString folder = dir.file(QStringLiteral("family"));
    Platform::ManualClock clock;
    Family::FirstWindowTurn first(clock, folder);
    // Two objects on the same folder play two programs: the turn passes between them through that
    // folder.
    Family::FirstWindowTurn second(clock, folder);
    QWindow welcome;
    QWindow settings;
    int shown = 0;
    first.present([&] {
        welcome.show();
        return &welcome;
    });
    EXPECT_TRUE(welcome.isVisible());
    EXPECT_TRUE(first.holds());
    // The mask covers Qt's read, write and execute bits for group and others.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "the folder is the user's alone";

    second.present([&] {
        ++shown;
        settings.show();
        return &settings;
    });
    EXPECT_TRUE(second.isWaiting());
    clock.advanceSeconds(5);
    EXPECT_EQ(shown, 0) << "shown over the other program's first window";

    // Closing the window frees the turn at once, but the waiting side shows its window only once
    // the clock moves on.
    welcome.close();
    EXPECT_FALSE(first.holds());
    clock.advanceSeconds(0.5);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(second.isWaiting());
    EXPECT_TRUE(settings.isVisible());

    // A window that never showed gives the turn straight back.
    settings.hide();
    // Hiding `settings` first matters, because it holds the second turn and this call would
    // otherwise have to wait. A null window leaves nothing to hold.
    first.present([] { return nullptr; });
    EXPECT_FALSE(first.holds());
    EXPECT_FALSE(first.isWaiting());
}

TEST(FirstWindowTurn, AFolderThatCannotHoldTheTurnNeverKeepsTheWindowAway)
{
    Platform::ManualClock clock;
    Family::FirstWindowTurn turn(clock, QStringLiteral("/nonexistent/tovren/family"));
    bool shown = false;
    turn.present([&] {
        shown = true;
        return nullptr;
    });
    // The clock has not moved, so the callback ran inside `present()` itself, without a wait or
    // retry.
    EXPECT_TRUE(shown);
}

} // namespace
