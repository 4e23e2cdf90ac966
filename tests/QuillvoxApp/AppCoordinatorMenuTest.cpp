/*
 * Checks the status menu on a running coordinator: which items it shows, how they follow the
 * capture state, and what choosing them does to the model, the panels and the login item. A test
 * finds an action by its title and triggers it as a click would. Titles depend on state, so
 * several tests call refresh() and look the item up again before they go on. The last tests turn
 * to the start itself, with a first launch, an existing user and settings files that cannot be
 * read.
 */
#include "AppCoordinatorFixture.h"
#include "Family/FamilyWheelPolicy.h"
#include "Quillvox/App/HoldWheel.h"
#include "Quillvox/App/MenuHelix.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QAction>
#include <QMenu>
#include <QQuickView>

using namespace Quillvox;
using namespace QuillvoxAppTesting;
using namespace std::chrono_literals;

namespace {

class AppMenu : public AppCoordinatorFixture {
protected:
    // Compares the text alone, so a hidden action is found as well and visibility has to be
    // checked separately. The result is null when no action carries the title at this moment.
    QAction* item(const QString& title)
    {
        for (QAction* action : app().statusMenu().menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
    // Separators become a dash, so a comparison with the expected list covers the grouping as well
    // as the order.
    QStringList visibleTitles()
    {
        QStringList titles;
        for (QAction* action : app().statusMenu().menu()->actions()) {
            if (action->isVisible())
                titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }
    QAction* first() { return app().statusMenu().menu()->actions().front(); }
};

TEST_F(AppMenu, ShowsWhatThisProgramCanDo)
{
    launch();
    // The history and recent-thoughts items are absent here because the overlay host was not given
    // the thoughts panel; the test that adds that panel kind expects them to be visible.
    EXPECT_EQ(visibleTitles(),
        (QStringList { QStringLiteral("Start Recording"), QStringLiteral("Hide Dictation Pill"),
            QStringLiteral("Pause Quillvox"), QStringLiteral("-"), QStringLiteral("Settings…"),
            QStringLiteral("Open at Login"), QStringLiteral("-"),
            QStringLiteral("Quillvox 0.3.0 (4) · Alpha"), QStringLiteral("Quit Quillvox") }));
    EXPECT_EQ(StatusMenu::versionLine(QStringLiteral("1.2"), QStringLiteral("77")),
        QStringLiteral("Quillvox 1.2 (77) · Alpha"));
    // The keys of a status menu never reach the program: no item promises one.
    for (QAction* action : app().statusMenu().menu()->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

TEST_F(AppMenu, FirstItemFollowsTheCaptureState)
{
    launch();
    struct Row {
        CaptureState state;
        bool paused;
        const char* title;
        bool enabled;
    };
    // Pausing blocks a new start but not the end of one: the paused idle row is disabled, while
    // the paused arming and recording rows stay enabled so the user can still cancel or stop.
    // Saving disables the item even without a pause.
    const Row rows[] = {
        { CaptureState::idle(), false, "Start Recording", true },
        { CaptureState::idle(), true, "Start Recording", false },
        { CaptureState::arming(), true, "Cancel Preparation", true },
        { CaptureState::recording(QDateTime::currentDateTimeUtc()), true, "Stop Recording", true },
        { CaptureState::saving(), false, "Start Recording", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        settings().setIsPaused(row.paused);
        model().setCaptureState(row.state);
        app().statusMenu().refresh();
        EXPECT_EQ(first()->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(first()->isEnabled(), row.enabled);
    }
    settings().setIsPaused(false);
    // The last row leaves the state at saving, in which a tap starts nothing; the toggle below
    // needs idle.
    model().setCaptureState(CaptureState::idle());

    // Choosing "Cancel Preparation" withdraws the start.
    permissions.microphone = Platform::Permissions::MicrophoneStatus::notDetermined;
    app().recordingCommands().toggleRecording();
    // With access undetermined, the start stays pending until the permission request is answered.
    ASSERT_TRUE(app().recordingFlow().hasPendingStart());
    app().statusMenu().refresh();
    EXPECT_EQ(first()->text(), QStringLiteral("Start Recording"))
        << "the start waits for access, not yet arming";
    // The title still names a start, yet the click acts like a second tap and withdraws the one
    // that is waiting.
    first()->trigger();
    EXPECT_FALSE(app().recordingFlow().hasPendingStart());
}

TEST_F(AppMenu, TheThoughtsItemsOpenThePanelInTheirModes)
{
    // Added before launch(), so the coordinator starts with a thoughts panel it can open.
    overlayHost.kinds.append(OverlayPanelKind::thoughts);
    launch();
    ASSERT_NE(item(QStringLiteral("View History")), nullptr);
    ASSERT_TRUE(item(QStringLiteral("View History"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("Show Recent Thoughts"))->isVisible());
    RecorderPresentation& presentation = app().overlays()->presentation();

    // The history: the panel in its library mode.
    item(QStringLiteral("View History"))->trigger();
    EXPECT_TRUE(model().isStackVisible());
    EXPECT_TRUE(presentation.libraryExpanded());
    app().statusMenu().refresh();
    // The title switches with the visibility of the stack, so the item is looked up afresh after
    // each refresh.
    ASSERT_NE(item(QStringLiteral("Hide Recent Thoughts")), nullptr);
    item(QStringLiteral("Hide Recent Thoughts"))->trigger();
    EXPECT_FALSE(model().isStackVisible());

    // The recent thoughts: the panel in its recent mode.
    app().statusMenu().refresh();
    item(QStringLiteral("Show Recent Thoughts"))->trigger();
    EXPECT_TRUE(model().isStackVisible());
    EXPECT_FALSE(presentation.libraryExpanded());
    app().statusMenu().refresh();
    EXPECT_NE(item(QStringLiteral("Show Recent Thoughts")), nullptr);

    // The wheel offers its recents petal once there is a thought to show.
    EXPECT_FALSE(app().wheel().policy().isAvailable(FamilyWheelAction::recents));
    // A thought begun in the store is enough to offer the petal; neither a recording nor a
    // finished transcript is needed.
    ASSERT_TRUE(app().store().beginThought(dir.file(QStringLiteral("a.caf")), 1, QLocale(QLocale::English)));
    EXPECT_TRUE(app().wheel().policy().isAvailable(FamilyWheelAction::recents));
}

TEST_F(AppMenu, PauseAndOpenAtLogin)
{
    // Marks the open-at-login default as already applied. Otherwise the launch could register the
    // program itself, and the item would not start unchecked.
    defaults->setValue(QStringLiteral("loginDefaultInitialized"), true);
    launch();
    item(QStringLiteral("Pause Quillvox"))->trigger();
    EXPECT_TRUE(settings().isPaused());
    EXPECT_NE(item(QStringLiteral("Resume Quillvox")), nullptr);

    QAction* login = item(QStringLiteral("Open at Login"));
    // The login status arrives some time after the launch, so the mark is not examined before it
    // is known.
    ASSERT_TRUE(advanceUntil([this] { return settings().loginItem()->hasStatus(); }));
    EXPECT_FALSE(login->isChecked());
    login->trigger();
    ASSERT_TRUE(advanceUntil(
        [this] { return settings().loginItem()->enabled() && !settings().loginItem()->busy(); }));
    EXPECT_EQ(loginItems->status(), Platform::LoginItems::Status::enabled);
    EXPECT_TRUE(login->isChecked());

    // A refused change shows why, and the mark stays true to the real state.
    loginItems->setFailure(QStringLiteral("The autostart folder cannot be written."));
    // This click asks to switch the login item off. Triggering a checkable action flips its mark
    // at once, so after the refusal the mark has to be set back to checked.
    login->trigger();
    ASSERT_TRUE(advanceUntil([this] { return model().transientMessage().has_value(); }));
    EXPECT_TRUE(login->isChecked());
}

TEST_F(AppMenu, IconShowsTheDotExactlyWhileRecording)
{
    launch();
    // Both images are drawn with the same colour and scale, so the alpha of single pixels tells
    // where something was drawn.
    const QImage idle = MenuHelix::image(false, Qt::black, 1);
    const QImage recording = MenuHelix::image(true, Qt::black, 1);
    // The dot sits in the upper right corner, clear of the strands.
    EXPECT_EQ(qAlpha(idle.pixel(17, 2)), 0);
    EXPECT_GT(qAlpha(recording.pixel(17, 2)), 200);
    // Both strands start at the left middle.
    EXPECT_GT(qAlpha(idle.pixel(1, 9)), 0);

    ASSERT_TRUE(statusArea.icon);
    // A different cache key shows that the status area was handed another icon, without comparing
    // pixels.
    const qint64 before = statusArea.icon->icon.cacheKey();
    model().setCaptureState(CaptureState::recording(QDateTime::currentDateTimeUtc()));
    EXPECT_NE(statusArea.icon->icon.cacheKey(), before);
}

TEST_F(AppMenu, PanelSettingHidesTheIcon)
{
    launch();
    // The setting works at once: neither a refresh nor an event loop run stands between the change
    // and the check.
    settings().setShowInMenuBar(false);
    EXPECT_FALSE(app().statusMenu().item()->isVisible());
    settings().setShowInMenuBar(true);
    EXPECT_TRUE(app().statusMenu().item()->isVisible());
}

TEST_F(AppMenu, FirstLaunchOpensAtLoginAndOpensTheWelcome)
{
    defaults->remove(QString::fromLatin1(AppCoordinator::kWelcomeSeenKey));
    // Built by hand instead of through launch(), with just the data root set and no speech model
    // installed.
    AppLocations locations;
    locations.dataRoot = dir.file(QStringLiteral("Quillvox"));
    coordinator = std::make_unique<AppCoordinator>(services(), locations);
    coordinator->start();
    ASSERT_TRUE(advanceUntil([this] { return app().windows().welcomeWindow() != nullptr; }));
    EXPECT_TRUE(app().windows().welcomeWindow()->isVisible());
    ASSERT_TRUE(advanceUntil([this] { return loginItems->registerCalls() == 1; }));
    ASSERT_TRUE(advanceUntil([this] { return settings().loginItem()->enabled(); }));

    // An existing user (a shortcut stored) is left as they were.
    coordinator->stop();
    // The coordinator goes first, because it was built over the settings object that is replaced
    // below.
    coordinator.reset();
    TestSupport::TempDir other;
    defaults
        = std::make_unique<Platform::TypedSettings>(QStringLiteral("com.larkwen.quillvox"), other.path());
    // The new folder holds neither the welcome key nor the login default, so the stored shortcut
    // is what marks this user as an existing one.
    defaults->setValue(
        QStringLiteral("recordingShortcut"), RecordingShortcut { 15, 0x100, QStringLiteral("R") }.encoded());
    // The fake is still registered from the first half; set back, it leaves room for a second
    // registration that must not happen.
    loginItems->setStatus(Platform::LoginItems::Status::notRegistered);
    launch();
    // A condition that cannot hold turns advanceUntil() into a plain passing of time, here 300 ms,
    // so a late registration would be counted.
    advanceUntil([] { return false; }, 300ms);
    EXPECT_EQ(loginItems->registerCalls(), 1);
}

TEST_F(AppMenu, DamagedSettingsAreLeftAsTheyAreUntilTheUserChangesOne)
{
    // Both files cut off mid-write: the program's own (with the user's shortcut in it) and the
    // suite shared with the other programs.
    TestSupport::TempDir config;
    const QString own = config.file(QStringLiteral("com.larkwen.quillvox.json"));
    const QString suite = config.file(QStringLiteral("com.larkwen.tovren.family.json"));
    const QByteArray ownBytes("{\n    \"isPaused\": false,\n    \"recordingShortcut\": {\"$data\": \"eyJr");
    const QByteArray suiteBytes("{\n    \"family.wheelSize\": 270,\n    \"schemaVer");
    ASSERT_TRUE(TestSupport::writeFileBytes(own, ownBytes));
    ASSERT_TRUE(TestSupport::writeFileBytes(suite, suiteBytes));
    const auto bytesOf = TestSupport::fileBytes;
    // Both stores are replaced before launch(), so the start reads the damaged files.
    defaults
        = std::make_unique<Platform::TypedSettings>(QStringLiteral("com.larkwen.quillvox"), config.path());
    family = std::make_unique<Platform::TypedSettings>(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite), config.path());

    // The start runs its migrations, corrections and the open-at-login default; a while passes.
    launch();
    advanceUntil([] { return false; }, 500ms);
    TestSupport::drainEvents();
    EXPECT_EQ(bytesOf(own), ownBytes);
    EXPECT_EQ(bytesOf(suite), suiteBytes);
    // Still two files: starting alone has neither set a damaged one aside nor written a new one.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(loginItems->registerCalls(), 0) << "nothing is decided for a user whose settings are unknown";
    EXPECT_TRUE(settings().muteWhileRecording());
    // An unreadable suite yields the default of 210, although the number 270 can still be seen in
    // its damaged bytes.
    EXPECT_EQ(settings().wheelSize(), 210);

    // The user pauses: the program's file is replaced, the damaged one kept beside it.
    item(QStringLiteral("Pause Quillvox"))->trigger();
    TestSupport::drainEvents();
    // A fresh settings object reads the file from disk, so the check does not rest on values the
    // running program holds in memory.
    EXPECT_EQ(Platform::TypedSettings(QStringLiteral("com.larkwen.quillvox"), config.path())
                  .boolValue(QStringLiteral("isPaused")),
        true);
    const QStringList ownAside
        = QDir(config.path())
              .entryList({ QStringLiteral("com.larkwen.quillvox.json.damaged-*") }, QDir::Files);
    ASSERT_EQ(ownAside.size(), 1);
    EXPECT_EQ(bytesOf(config.file(ownAside.at(0))), ownBytes);
    // Each file is replaced by a change of its own: pausing touches the program's settings and
    // leaves the shared suite as it was.
    EXPECT_EQ(bytesOf(suite), suiteBytes);

    // A shared setting changed replaces the suite the same way.
    settings().setWheelSize(250);
    // Time has to pass before the shared change is through, so the test waits for a posted
    // notification and then reads the file.
    ASSERT_TRUE(advanceUntil([&] { return notifier.postCount > 0; }));
    EXPECT_EQ(
        Platform::TypedSettings(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), config.path())
            .doubleValue(QStringLiteral("family.wheelSize")),
        250);
    EXPECT_EQ(QDir(config.path())
                  .entryList({ QStringLiteral("com.larkwen.tovren.family.json.damaged-*") }, QDir::Files)
                  .size(),
        1);
}

} // namespace
