// Whether the desktop shows the programs' panel icons, as the programs ask it at start: over the
// session bus without waiting, answered once, and never to a caller that is gone.
#include "Platform/Linux/DBusStatusArea.h"
#include "support/TestSupport.h"
#include "tests/Dictation/DesktopUserFixture.h"

#include <QObject>
#include <memory>

namespace {

// Asks once; answers what came, if anything, once the answer had its time.
std::optional<bool> askOnce(Platform::StatusArea& area, QObject& context, int* answers)
{
    std::optional<bool> shown;
    area.askShown(&context, [&shown, answers](bool answer) {
        shown = answer;
        ++*answers;
    });
    EXPECT_FALSE(shown) << "answered while the caller waited";
    TestSupport::waitUntil([&] { return shown.has_value(); });
    return shown;
}

TEST(StatusArea, TheBusSaysWhetherAStatusAreaShowsTheIconsAndEachAskIsAnsweredOnce)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::DBusStatusArea area;
    QObject context;
    int answers = 0;
    // The test desktop has no tray of its own.
    EXPECT_EQ(askOnce(area, context, &answers), std::optional<bool>(false));

    StatusAreaUnderTest statusArea;
    const auto started = statusArea.start();
    ASSERT_FALSE(started) << started->toStdString();
    EXPECT_EQ(askOnce(area, context, &answers), std::optional<bool>(true));
    TestSupport::drainEvents();
    EXPECT_EQ(answers, 2);

    // A caller gone before the answer hears nothing.
    auto gone = std::make_unique<QObject>();
    bool heard = false;
    area.askShown(gone.get(), [&heard](bool) { heard = true; });
    gone.reset();
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(heard);
}

} // namespace
