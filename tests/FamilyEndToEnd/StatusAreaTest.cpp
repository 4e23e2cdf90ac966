// Whether the desktop shows the programs' panel icons, as the programs ask it at start: over the
// session bus without waiting, answered once, and never to a caller that is gone. And the icon
// itself, offered to the status area without waiting for it.
#include "Platform/Linux/DBusStatusArea.h"
#include "Platform/PanelIcon.h"
#include "support/TestSupport.h"
#include "tests/Dictation/DesktopUserFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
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

// The status area answers on this test's own thread, so a program that waited for it would wait
// out its calls and never be registered: the icon is registered, shows its picture and its menu,
// acts on a chosen item, and goes when hidden.
TEST(StatusArea, TheIconIsOfferedWithoutWaitingAndItsMenuIsReadAndChosenOverTheBus)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    StatusAreaUnderTest statusArea;
    const auto started = statusArea.start();
    ASSERT_FALSE(started) << started->toStdString();

    QMenu menu;
    int opened = 0;
    QObject::connect(menu.addAction(QStringLiteral("Open")), &QAction::triggered, [&opened] { ++opened; });
    QAction* hidden = menu.addAction(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    menu.addSeparator();
    QAction* pause = menu.addAction(QStringLiteral("Pause"));
    // As a program refreshes its titles when its menu is about to open.
    QObject::connect(&menu, &QMenu::aboutToShow, [pause] { pause->setText(QStringLiteral("Resume")); });
    QImage picture(22, 22, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 30));

    const qint64 pid = QCoreApplication::applicationPid();
    Platform::DBusStatusArea area;
    {
        const std::unique_ptr<Platform::PanelIcon> icon = area.makeIcon();
        icon->setMenu(&menu);
        icon->setIcon(QIcon(QPixmap::fromImage(picture)));
        icon->setVisible(true);
        ASSERT_TRUE(statusArea.itemOf(pid, 10000)) << "the icon was never registered";
        const QImage shown = statusArea.iconOf(pid);
        ASSERT_EQ(shown.size(), QSize(22, 22));
        EXPECT_EQ(shown.pixelColor(11, 11), QColor(200, 40, 30));

        EXPECT_EQ(
            statusArea.menuLabels(pid), (QStringList { QStringLiteral("Open"), QStringLiteral("Resume") }));
        const auto chosen = statusArea.choose(pid, QStringLiteral("Open"));
        ASSERT_FALSE(chosen) << chosen->toStdString();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return opened == 1; }));

        // Hidden, the icon leaves the status area.
        icon->setVisible(false);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !statusArea.itemOf(pid, 0); }));
        icon->setVisible(true);
        EXPECT_TRUE(statusArea.itemOf(pid, 10000)) << "the icon did not come back";
    }
    // Gone with its owner.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !statusArea.itemOf(pid, 0); }));
    EXPECT_EQ(opened, 1);
}

} // namespace
