// The coordinator's settings and welcome windows: made once and kept, fitted to the screen, the
// focus handed back when they close, and the welcome's last step starting the first dictation.
#include "AppCoordinatorFixture.h"
#include "Family/FirstWindowTurn.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Views/Settings/SettingsViewModel.h"
#include "Quillvox/Views/Settings/WelcomeViewModel.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QWindow>

using namespace Quillvox;
using namespace QuillvoxAppTesting;
using namespace std::chrono_literals;

namespace {

class AppWindows : public AppCoordinatorFixture {
protected:
    template <typename T> T* viewModel(QQuickView* window)
    {
        return window && window->rootObject() ? window->rootObject()->property("viewModel").value<T*>()
                                              : nullptr;
    }
};

TEST_F(AppWindows, SettingsOpensOnceAndComesBackAsItWas)
{
    launch();
    panels.focused = 77;
    // The start-up's own look at the login item may still be on its way back; the window would
    // rightly take that answer instead of asking again.
    ASSERT_TRUE(
        advanceUntil([&] { return loginItems->statusCalls() >= 2 && !settings().loginItem()->busy(); }));
    const int statusReads = loginItems->statusCalls();
    app().openSettings();
    QQuickView* window = app().windows().settingsWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->status(), QQuickView::Ready) << window->errors().value(0).toString().toStdString();
    EXPECT_EQ(window->title(), QStringLiteral("Quillvox Settings"));
    EXPECT_TRUE(window->isVisible());
    // The test display has room for the whole window.
    EXPECT_EQ(window->size(), QSize(480, 720));
    const QRect area = window->screen()->availableGeometry().adjusted(16, 16, -16, -16);
    EXPECT_TRUE(area.contains(window->frameGeometry())) << "inside the screen, 16 from its edges";
    // The open-at-login switch is brought up to date.
    ASSERT_TRUE(advanceUntil([&] { return loginItems->statusCalls() > statusReads; }));
    EXPECT_EQ(viewModel<SettingsViewModel>(window)->settings(), &settings());

    // Closed, it is kept; the window that had the focus gets it back.
    window->close();
    TestSupport::drainEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(panels.focusGivenBack, QList<quint64> { 77 });
    const int permissionReads = permissions.statusReads;
    app().openSettings();
    EXPECT_EQ(app().windows().settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(permissions.statusReads, permissionReads) << "what the desktop allows is read again";

    // Moved off the screen, it is pulled back inside when fitted again.
    window->setFramePosition(area.bottomRight());
    TestSupport::waitUntil([&] { return window->framePosition() != area.topLeft(); }, 200ms);
    app().windows().clampSettingsWindow();
    EXPECT_TRUE(area.contains(QRect(window->framePosition(), window->frameGeometry().size())));
}

TEST_F(AppWindows, TheWindowsAndTheThoughtsFollowTheTaskbarSettingAsItChanges)
{
    launch();
    app().openSettings();
    QQuickView* settingsWindow = app().windows().settingsWindow();
    ASSERT_TRUE(settingsWindow);
    // Off by default: the program stays out of the taskbar.
    EXPECT_EQ(panels.shownInTaskbar(settingsWindow), false);
    EXPECT_EQ(overlayHost.thoughtsInTaskbar, false);

    // The settings' own switch turns it on, at once for the open window and the Thoughts, and for
    // a window made afterwards.
    auto* taskbarSwitch
        = settingsWindow->rootObject()->findChild<QQuickItem*>(QStringLiteral("taskbarSwitch"));
    ASSERT_TRUE(taskbarSwitch);
    EXPECT_FALSE(taskbarSwitch->property("isOn").toBool());
    QMetaObject::invokeMethod(taskbarSwitch, "isOnEdited", Q_ARG(bool, true));
    EXPECT_TRUE(settings().showInDock());
    EXPECT_EQ(panels.shownInTaskbar(settingsWindow), true);
    EXPECT_EQ(overlayHost.thoughtsInTaskbar, true);
    app().windows().openWelcome();
    ASSERT_TRUE(app().windows().welcomeWindow());
    EXPECT_EQ(panels.shownInTaskbar(app().windows().welcomeWindow()), true);

    // Back off from anywhere (another program or the settings file), for every window.
    settings().setShowInDock(false);
    EXPECT_FALSE(taskbarSwitch->property("isOn").toBool());
    EXPECT_EQ(panels.shownInTaskbar(settingsWindow), false);
    EXPECT_EQ(panels.shownInTaskbar(app().windows().welcomeWindow()), false);
    EXPECT_EQ(overlayHost.thoughtsInTaskbar, false);
    // The floating panels are never told to have an entry.
    for (const auto& prepared : panels.prepared)
        EXPECT_NE(panels.shownInTaskbar(prepared.window), std::optional<bool>(true));
}

TEST_F(AppWindows, ClosingSettingsEndsAShortcutCaptureAndRegistersTheShortcutAgain)
{
    defaults->setValue(
        QStringLiteral("recordingShortcut"), RecordingShortcut { 15, 0x100, QStringLiteral("R") }.encoded());
    launch();
    app().openSettings();
    settings().setIsCapturingShortcut(true);
    EXPECT_TRUE(hotKeys.registered.empty()) << "the old shortcut must not fire while typing a new one";
    app().windows().settingsWindow()->close();
    TestSupport::drainEvents();
    EXPECT_FALSE(settings().isCapturingShortcut());
    ASSERT_EQ(hotKeys.registered.size(), 1u);
    EXPECT_EQ(hotKeys.registered.begin()->second, (std::pair<std::uint32_t, std::uint32_t> { 15, 0x100 }));
}

TEST_F(AppWindows, SettingsOpenSettingsButtonOpensTheWelcome)
{
    launch();
    app().openSettings();
    EXPECT_FALSE(app().windows().welcomeWindow());
    QMetaObject::invokeMethod(app().windows().settingsWindow()->rootObject(), "permissionsRequested");
    ASSERT_TRUE(app().windows().welcomeWindow());
    EXPECT_TRUE(app().windows().welcomeWindow()->isVisible());
    EXPECT_TRUE(app().windows().settingsWindow()->isVisible());
}

TEST_F(AppWindows, FinishingTheWelcomeRemembersItAndStartsTheFirstDictation)
{
    defaults->remove(QString::fromLatin1(AppCoordinator::kWelcomeSeenKey));
    panels.focused = 42;
    launch();
    // Made in a turn of its own after the start.
    ASSERT_TRUE(advanceUntil([&] { return app().windows().welcomeWindow() != nullptr; }))
        << "a new user is welcomed";
    QQuickView* welcome = app().windows().welcomeWindow();
    ASSERT_EQ(welcome->status(), QQuickView::Ready) << welcome->errors().value(0).toString().toStdString();
    EXPECT_EQ(welcome->title(), QStringLiteral("Quillvox"));
    EXPECT_EQ(welcome->size(), QSize(420, 600));
    EXPECT_TRUE(welcome->isVisible());

    auto* steps = viewModel<WelcomeViewModel>(welcome);
    ASSERT_TRUE(steps);
    ASSERT_TRUE(advanceUntil([&] { return steps->modelReady(); }));
    EXPECT_EQ(steps->stepLabel(), QStringLiteral("Let\u2019s try it"));
    // The later page keeps the window's size, and its last step is inside it.
    TestSupport::drainEvents();
    EXPECT_EQ(welcome->size(), QSize(420, 600));
    auto* button = welcome->rootObject()->property("stepButton").value<QQuickItem*>();
    ASSERT_TRUE(button);
    const QRectF step = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_GE(step.top(), 0);
    EXPECT_LE(step.bottom(), 600);
    steps->advance();
    EXPECT_TRUE(defaults->boolValue(QString::fromLatin1(AppCoordinator::kWelcomeSeenKey)).value_or(false));
    EXPECT_FALSE(welcome->isVisible());
    ASSERT_TRUE(advanceUntil([&] { return is(CaptureState::Case::recording); }));
    EXPECT_EQ(panels.focusGivenBack, QList<quint64> { 42 });

    // Seen once, it does not come back at the next start.
    coordinator->stop();
    coordinator.reset();
    launch();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(app().windows().welcomeWindow());
}

TEST_F(AppWindows, TheWelcomeWaitsWhileAnotherProgramsFirstWindowShows)
{
    defaults->remove(QString::fromLatin1(AppCoordinator::kWelcomeSeenKey));
    // Another program of the family greets the user first.
    Family::FirstWindowTurn other(clock, dir.file(QStringLiteral("family")));
    QWindow otherWelcome;
    other.present([&] {
        otherWelcome.show();
        return &otherWelcome;
    });
    ASSERT_TRUE(other.holds());
    launch();
    ASSERT_TRUE(advanceUntil([&] { return app().windows().welcomeWaitsItsTurn(); }));
    EXPECT_FALSE(app().windows().welcomeWindow() && app().windows().welcomeWindow()->isVisible());

    otherWelcome.close();
    ASSERT_TRUE(advanceUntil(
        [&] { return app().windows().welcomeWindow() && app().windows().welcomeWindow()->isVisible(); }));
    EXPECT_FALSE(app().windows().welcomeWaitsItsTurn());
}

} // namespace
