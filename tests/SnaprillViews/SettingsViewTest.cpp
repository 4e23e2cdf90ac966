// The screenshot program's settings window over the model: the status line and the access rows,
// what each choice writes and where, open at login, the dictation program's presence, the capture
// shortcut row, and the two windows as the program makes them. Each state leaves a picture; the
// windows draw off screen (the fixture says so), as they would on the desktop.
#include "Platform/Fake/FakeProgramPresence.h"
#include "Snaprill/ReportFileDialog.h"
#include "Snaprill/Views/CaptureShortcutCapture.h"
#include "Snaprill/Views/SettingsViewModel.h"
#include "Snaprill/Views/SettingsWindows.h"
#include "support/TinyDisk.h"
#include "tests/Snaprill/SnaprillFixture.h"
#include "tests/Views/ViewsFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

// The views' module, once for the whole suite (the fixture brings the family's).
Q_IMPORT_QML_PLUGIN(Snaprill_ViewsPlugin)

using Snaprill::SettingsViewModel;
using Snaprill::SettingsWindows;

namespace {

// A file question nobody answers; the settings window never asks one.
struct UnusedReportDialog final : Snaprill::ReportFileDialog {
    // Answers at once with no path, so a question asked by mistake would end as a cancelled one
    // instead of staying open.
    void chooseReportFile(const QString&, QObject*, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};

// Puts a settings view model over the fixture's fakes and a harness that draws its view. Tests
// change the fakes or the model, let events run, then read the items by object name.
class SnaprillSettingsWindow : public SnaprillFixture {
protected:
    SnaprillSettingsWindow()
    {
        auto presence = std::make_unique<Platform::FakeProgramPresence>();
        // The pointer is taken before ownership moves into the view model. It stays good only as
        // long as that view model lives.
        dictation = presence.get();
        viewModel = std::make_unique<SettingsViewModel>(
            SettingsViewModel::Parts { model(), defaults, familyDefaults, permissions, std::move(presence) });
    }
    ~SnaprillSettingsWindow() override
    {
        // The view goes before the view model it shows.
        harness.reset();
    }

    // Loads the view into the current harness. A failure is recorded here and null returned,
    // because a fatal assertion cannot be used in a function that returns a value; callers assert
    // on the result.
    QQuickItem* show()
    {
        QQuickItem* root = harness->load(
            QStringLiteral(
                "import QtQuick\nimport Snaprill.Views\nSettingsView { width: 480; height: 720 }\n"),
            QSize(480, 720), { { QStringLiteral("viewModel"), QVariant::fromValue(viewModel.get()) } });
        EXPECT_TRUE(root) << harness->errors().toStdString();
        return root;
    }
    // The first item with that object name, or null. Names can repeat between sections, so a test
    // that means one section's badge passes that section as the place to search.
    QQuickItem* named(const char* name, QQuickItem* within = nullptr) const
    {
        for (QQuickItem* item : ViewHarness::descendants(within ? within : harness->window().contentItem())) {
            if (item->objectName() == QLatin1String(name))
                return item;
        }
        return nullptr;
    }
    // An item that does not exist counts as not shown, like a hidden one. Only a true result
    // proves that the name is there.
    bool shown(const char* name, QQuickItem* within = nullptr) const
    {
        QQuickItem* item = named(name, within);
        return item && item->isVisible();
    }
    QString selectedSegment(const char* row) const { return ViewHarness::selectedSegment(named(row)); }
    void scrollTo(QQuickItem* item) { harness->scrollTo(item); }
    // Lets the login item's work off the main thread come back.
    bool settles(const std::function<bool()>& done) { return TestSupport::waitUntil(done); }

    Platform::FakeProgramPresence* dictation = nullptr;
    std::unique_ptr<SettingsViewModel> viewModel;
    // Made before the constructor's body runs and held by pointer, so a test can replace it to
    // start with a new window.
    std::unique_ptr<ViewHarness> harness = std::make_unique<ViewHarness>();
};

TEST_F(SnaprillSettingsWindow, TheStatusLineAndTheAccessRowsFollowThePermissions)
{
    // The mouse flag goes to the accessibility permission and the screen flag to the screen
    // capture fake. Ready needs both.
    struct Case {
        const char* name;
        bool mouse;
        bool screen;
        const char* status;
    };
    const Case cases[] = {
        { "ready", true, true, "Ready" },
        { "mouse-missing", false, true, "Needs access" },
        { "screen-missing", true, false, "Needs access" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        permissions.accessibilityTrusted = c.mouse;
        screens.allowed = c.screen;
        // The fakes are changed behind the model's back, so it has to read them again before the
        // view is loaded.
        model().refresh();
        TestSupport::drainEvents();
        // A new window for each case, so what is checked and pictured is the state as first drawn,
        // with nothing left from the case before.
        harness = std::make_unique<ViewHarness>();
        ASSERT_TRUE(show());
        EXPECT_EQ(named("statusText")->property("text").toString(), QLatin1String(c.status));
        EXPECT_EQ(named("statusDot")->property("color").value<QColor>(),
            QColor(c.mouse && c.screen ? "#34C759" : "#FF9500"));
        // The list of granted access and the section asking for it exclude each other: exactly one
        // of them shows in each case.
        EXPECT_EQ(shown("grantedList"), c.mouse && c.screen);
        EXPECT_EQ(shown("accessSection"), !(c.mouse && c.screen));
        if (!(c.mouse && c.screen)) {
            // The granted row has a check and no button; the missing one a warning and a button.
            for (const auto& [rowName, granted] :
                { std::pair { "mouseAccess", c.mouse }, std::pair { "screenAccess", c.screen } }) {
                // Looked up inside the row, because both rows use the same object names for their
                // symbol and button.
                QQuickItem* row = named(rowName);
                QQuickItem* symbol = row->findChild<QQuickItem*>(QStringLiteral("permissionSymbol"));
                QQuickItem* button = row->findChild<QQuickItem*>(QStringLiteral("openSettings"));
                EXPECT_EQ(symbol->property("name").toString(),
                    granted ? QStringLiteral("checkmark.circle.fill")
                            : QStringLiteral("exclamationmark.circle"))
                    << rowName;
                EXPECT_EQ(button->isVisible(), !granted) << rowName;
            }
        }
        harness->saveScreenshot(QStringLiteral("Settings-") + QLatin1String(c.name));
    }

    // "Open Settings" of the mouse row points at the accessibility settings.
    QQuickItem* mouseButton = nullptr;
    // The last case left the mouse granted and the screen missing, with its window still open.
    // Taking the mouse away as well brings back the button to click.
    permissions.accessibilityTrusted = false;
    model().refresh();
    TestSupport::drainEvents();
    mouseButton = named("mouseAccess")->findChild<QQuickItem*>(QStringLiteral("openSettings"));
    harness->click(harness->centreOf(mouseButton));
    // The whole list is compared, so the click must have opened one page and nothing before it may
    // have opened another.
    EXPECT_EQ(permissions.openedAnchors, QStringList { QStringLiteral("Privacy_Accessibility") });

    // Accessibility switched on while the window shows: it follows at once, nobody reopens it.
    screens.allowed = true;
    // With the screen allowed and the mouse still missing, the status must stay at "Needs access";
    // the next announcement alone then tips it to "Ready".
    model().refresh();
    TestSupport::drainEvents();
    EXPECT_EQ(named("statusText")->property("text").toString(), QStringLiteral("Needs access"));
    // No refresh and no event handling follow before the checks, so the announcement must reach
    // the view within this call.
    permissions.announceAccessibility(true);
    EXPECT_EQ(named("statusText")->property("text").toString(), QStringLiteral("Ready"));
    EXPECT_TRUE(shown("grantedList"));
}

TEST_F(SnaprillSettingsWindow, SegmentedRowsMarkTheNearestOptionAndWriteOnlyAChoice)
{
    // The options are 170, 210 and 270. 190 and 240 lie exactly halfway and go to the smaller
    // neighbour; 241 is 31 from 210 but 29 from 270, so it goes up. 100 and 400 lie outside the
    // range and take the nearest end.
    for (const auto& [stored, shown] : { std::pair { 200.0, 210.0 }, { 190.0, 170.0 }, { 240.0, 210.0 },
             { 241.0, 270.0 }, { 100.0, 170.0 }, { 400.0, 270.0 } }) {
        model().setWheelSize(stored);
        EXPECT_EQ(viewModel->wheelSizeSelection().toDouble(), shown) << stored;
        // The stored size must survive being displayed: a wheel of 200 marks 210 and remains 200
        // until the user chooses.
        EXPECT_EQ(model().wheelSize(), stored) << "showing an option writes nothing";
    }
    viewModel->chooseWheelSize(270);
    EXPECT_EQ(model().wheelSize(), 270.0);
    // Gives any delayed announcement of the wheel size its turn now, so that it is not counted
    // against the volume below.
    clock.advanceSeconds(1);
    TestSupport::drainEvents();

    // Another program's volume that matches no option is shown as it is, so no option is marked.
    familyDefaults.setValue(QStringLiteral("family.soundVolume"), 0.5);
    // A second view model, built after the volume was put into the shared suite so that it starts
    // from it. It gets no program presence, which it must accept.
    auto fresh = std::make_unique<SettingsViewModel>(
        SettingsViewModel::Parts { model(), defaults, familyDefaults, permissions, nullptr });
    EXPECT_EQ(fresh->soundVolumeSelection().toDouble(), 0.5);
    // The volume goes straight into the shared suite and is not announced.
    const int posts = notifier.postCount;
    fresh->chooseSoundVolume(1.0);
    // The same second of waiting as after the wheel size, so an announcement that was merely
    // delayed would be caught by the count.
    clock.advanceSeconds(1);
    TestSupport::drainEvents();
    EXPECT_EQ(notifier.postCount, posts);
    // A separate settings object on the same folder, so the volume is read from what was saved and
    // not from the memory of familyDefaults.
    Platform::TypedSettings onDisk(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path());
    EXPECT_EQ(onDisk.doubleValue(QStringLiteral("family.soundVolume")), 1.0);
}

TEST_F(SnaprillSettingsWindow, TheWholeWindowAndWhatItsChoicesDo)
{
    model().setCaptureShortcut(RecordingShortcut {
        1, RecordingShortcut::kCommand | RecordingShortcut::kShift, QStringLiteral("S") });
    ASSERT_TRUE(show());
    EXPECT_EQ(named("version")->property("text").toString(), SettingsViewModel::versionText());
    EXPECT_FALSE(shown("centerRow")) << "without the dictation program";
    // Searched within the wheel section, so a badge of the same name elsewhere does not decide the
    // result.
    EXPECT_FALSE(shown("sharedBadge", named("wheelSection")));
    EXPECT_FALSE(shown("saveToRow"));
    EXPECT_EQ(selectedSegment("afterCapture"), QStringLiteral("Copy"));
    harness->saveScreenshot(QStringLiteral("Settings-top"));

    // The dictation program starting and quitting shows and hides what the two share.
    dictation->setRunning(true);
    // The fake's change needs the event loop to reach the view before the items are read.
    TestSupport::drainEvents();
    EXPECT_TRUE(shown("centerRow"));
    EXPECT_TRUE(shown("sharedBadge", named("wheelSection")));
    scrollTo(named("wheelSection"));
    harness->saveScreenshot(QStringLiteral("Settings-wheel-shared"));
    dictation->setRunning(false);
    TestSupport::drainEvents();
    EXPECT_FALSE(shown("centerRow"));
    EXPECT_FALSE(shown("sharedBadge", named("wheelSection")));

    // "Copy + Save" without a folder chosen leaves saving off, and the row stays hidden.
    dialogs.saveAnswer = FakeFolderDialogs::SaveChoice::chooseFolder;
    dialogs.chosenFolder = std::nullopt;
    viewModel->chooseFolderSaving(true);
    TestSupport::drainEvents();
    EXPECT_FALSE(model().saveToFolder());
    EXPECT_FALSE(shown("saveToRow"));
    EXPECT_EQ(selectedSegment("afterCapture"), QStringLiteral("Copy"));
    const QString folder = dir.file(QStringLiteral("Screenshots"));
    // The chosen folder is made first, as a folder picked in a dialog would already exist.
    ASSERT_TRUE(QDir().mkpath(folder));
    dialogs.chosenFolder = folder;
    viewModel->chooseFolderSaving(true);
    // Saving may be switched on a little after the call, so the test waits for the model before it
    // looks at the row.
    ASSERT_TRUE(settles([&] { return model().saveToFolder(); }));
    EXPECT_TRUE(shown("saveToRow"));
    EXPECT_EQ(selectedSegment("afterCapture"), QStringLiteral("Copy + Save"));
    // The button's text is compared with the model's own display name, so the test does not fix
    // how a path is shortened.
    EXPECT_EQ(named("folderButton")->property("text").toString(), model().folderDisplayName());
    scrollTo(named("captureSection"));
    harness->saveScreenshot(QStringLiteral("Settings-save-to"));

    scrollTo(named("generalSection"));
    harness->saveScreenshot(QStringLiteral("Settings-general"));
}

TEST_F(SnaprillSettingsWindow, OpenAtLoginStoresTheChoiceAndShowsOnlyWhatTheDesktopDid)
{
    // Makes registration fail, to separate what the user chose from what the desktop did.
    loginItems->setFailure(QStringLiteral("The autostart folder cannot be written."));
    viewModel->chooseOpenAtLogin(true);
    // Waits on the number of attempts, because login() is false before and after a failed one and
    // could not tell that it had been made.
    ASSERT_TRUE(settles([&] { return loginItems->registerCalls() == 1; }));
    TestSupport::drainEvents();
    // The choice is kept although registration failed, while the switch below stays off.
    EXPECT_EQ(defaults.boolValue(QLatin1String(SettingsViewModel::kLoginExplicitChoiceKey)), true);
    EXPECT_FALSE(model().login()) << "the switch keeps showing the state the desktop has";

    // The same choice again with the failure removed: it must lead to a new attempt even though
    // the stored value is already true.
    loginItems->setFailure(std::nullopt);
    viewModel->chooseOpenAtLogin(true);
    EXPECT_TRUE(settles([&] { return model().login(); }));
    viewModel->chooseOpenAtLogin(false);
    EXPECT_TRUE(settles([&] { return !model().login(); }));
    // Switching off is stored as a choice of its own.
    EXPECT_EQ(defaults.boolValue(QLatin1String(SettingsViewModel::kLoginExplicitChoiceKey)), false);
}

TEST_F(SnaprillSettingsWindow, TheShortcutRowRecordsRefusesAndShowsTheRegistrationProblem)
{
    model().setCaptureShortcut(RecordingShortcut {
        1, RecordingShortcut::kCommand | RecordingShortcut::kShift, QStringLiteral("S") });
    ASSERT_TRUE(show());
    QQuickItem* row = named("shortcutRow");
    // The row hands out its inner items as properties, so the clicks below land on the real key
    // field and clear button.
    auto* keys = qvariant_cast<QQuickItem*>(row->property("keys"));
    auto* clear = qvariant_cast<QQuickItem*>(row->property("clearButton"));
    // Delivers the event straight to the window and returns when it has been handled, so the
    // checks can follow without waiting. The scan code and native modifiers are zero; the key is
    // known by its Qt key, its modifiers and its keysym, 0x6b for a lower-case k.
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 keysym) {
        QKeyEvent event(type, key, modifiers, 0, keysym, 0);
        QCoreApplication::sendEvent(&harness->window(), &event);
    };
    EXPECT_TRUE(clear->isVisible());
    harness->saveScreenshot(QStringLiteral("ShortcutRow-stored"));

    // Starts the capture as a user does, by clicking the key field, not by calling the recorder.
    harness->click(harness->centreOf(keys));
    ASSERT_TRUE(model().capturingShortcut());
    harness->saveScreenshot(QStringLiteral("ShortcutRow-capturing"));
    // A bare letter is refused with its reason, and the capture goes on.
    send(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, 0x6b);
    // The release of the refused key must not end the capture, which the next line checks after
    // both events.
    send(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, 0x6b);
    EXPECT_TRUE(model().capturingShortcut());
    EXPECT_TRUE(shown("shortcutRefusal"));
    harness->saveScreenshot(QStringLiteral("ShortcutRow-refused"));
    // Ctrl+Alt+K is taken at its release.
    send(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0x6b);
    // The same capture is still running, so the accepted shortcut also has to take the earlier
    // refusal off the row.
    send(QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0x6b);
    EXPECT_FALSE(model().capturingShortcut());
    EXPECT_FALSE(shown("shortcutRefusal"));
    // The Qt event comes out in the model's terms: K is key code 40, Ctrl is kCommand and Alt is
    // kOption, with the letter in upper case.
    EXPECT_EQ(model().captureShortcut(),
        (RecordingShortcut {
            40, RecordingShortcut::kCommand | RecordingShortcut::kOption, QStringLiteral("K") }));

    // The problem is set on the model directly, so the row is tested without a registration that
    // really fails.
    model().setShortcutError(QStringLiteral("That shortcut is unavailable. Try another key combination."));
    TestSupport::drainEvents();
    EXPECT_TRUE(shown("shortcutError"));
    harness->saveScreenshot(QStringLiteral("ShortcutRow-error"));

    harness->click(harness->centreOf(clear));
    // The clear button takes the shortcut from the model and then hides itself, as there is
    // nothing left to clear.
    EXPECT_FALSE(model().captureShortcut());
    EXPECT_FALSE(clear->isVisible());
    harness->saveScreenshot(QStringLiteral("ShortcutRow-none"));
}

TEST_F(SnaprillSettingsWindow, TheSettingsWindowIsKeptWhenClosedAndTheDiagnosticsWindowTakenApart)
{
    UnusedReportDialog reports;
    // Counts how often a presence is asked for. It stays at one for as long as the settings window
    // is reused and not built again.
    int presences = 0;
    // The presence comes from a factory, which lets the test check the program identifier asked
    // for and hand over a fake.
    SettingsWindows windows(SettingsWindows::Parts { model(), defaults, familyDefaults, permissions, panels,
        &display, reports, [&](const QString& identifier) -> std::unique_ptr<Platform::ProgramPresence> {
            EXPECT_EQ(identifier, QStringLiteral("com.larkwen.quillvox"));
            ++presences;
            return std::make_unique<Platform::FakeProgramPresence>();
        } });
    windows.showSettings();
    QQuickView* settings = windows.settingsWindow();
    ASSERT_TRUE(settings);
    // Ready means that the QML loaded without errors; a window that exists could still have failed
    // to load.
    EXPECT_EQ(settings->status(), QQuickView::Ready);
    EXPECT_EQ(settings->title(), QStringLiteral("Snaprill Settings"));
    EXPECT_EQ(settings->size(), QSize(480, 720));
    windows.showSettings();
    // The pointers are compared, so a second window that merely looked the same would fail.
    EXPECT_EQ(windows.settingsWindow(), settings) << "asked again, the same window comes forward";
    EXPECT_EQ(presences, 1);

    windows.showDiagnostics();
    ASSERT_TRUE(windows.diagnosticsWindow());
    EXPECT_EQ(windows.diagnosticsWindow()->status(), QQuickView::Ready);
    EXPECT_EQ(windows.diagnosticsWindow()->title(), QStringLiteral("Beta diagnostics"));

    // Its size is the window's own: the user cannot stretch it across the screen.
    EXPECT_EQ(settings->minimumSize(), QSize(480, 720));
    EXPECT_EQ(settings->maximumSize(), QSize(480, 720));

    windows.diagnosticsWindow()->close();
    // The window is let go some time after close() returns, so the test polls until the pointer is
    // empty.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !windows.diagnosticsWindow(); }));
    // Closing one window must not take the engine from the other. The settings window is still
    // open here and draws with it.
    EXPECT_TRUE(windows.hasEngine()) << "the settings window still uses it";
    settings->close();
    // Gives anything queued by the close its turn, so that a late removal of the settings window
    // would show in the next check.
    TestSupport::drainEvents();
    EXPECT_EQ(windows.settingsWindow(), settings) << "closed, the settings window is kept";
    windows.showSettings();
    EXPECT_EQ(windows.settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible()) << "and shown again as it was";
    // Still one after closing and reopening: the window came back with what it had, and no new
    // presence was made.
    EXPECT_EQ(presences, 1);
}

} // namespace

TEST_F(SnaprillSettingsWindow, AChangeThatCannotBeSavedIsSaidUnderTheChoices)
{
    TestSupport::TinyDisk disk;
    // The test depends on a small disk that can be filled, and does not run where there is none.
    TOVREN_REQUIRE(disk.missing());
    // The same domains as the fixture's settings but kept on the small disk, so filling it leaves
    // the fixture's own files alone.
    Platform::TypedSettings own(defaults.domain(), disk.path());
    Platform::TypedSettings suite(familyDefaults.domain(), disk.path());
    // A model of its own over those settings, sharing the fixture's other fakes. The fixture's
    // model and view model take no part in this test.
    Snaprill::Model unsaving({ clock, own, suite, notifier, permissions, screens, loginItems, &dialogs, nullptr });
    SettingsViewModel unsavingView(SettingsViewModel::Parts {
        unsaving, own, suite, permissions, std::make_unique<Platform::FakeProgramPresence>() });
    // The change is made before the window shows, so that its switch is drawn settled.
    disk.fill();
    unsaving.setSoundEnabled(false);
    TestSupport::drainEvents();
    // Declared last, so the view is destroyed before the view model it shows. It is separate from
    // the fixture's harness, which is why the lookups below name its content item.
    ViewHarness window;
    ASSERT_TRUE(window.load(QStringLiteral("import QtQuick\nimport Snaprill.Views\n"
                                           "SettingsView { width: 480; height: 720 }\n"),
        QSize(480, 720), { { QStringLiteral("viewModel"), QVariant::fromValue(&unsavingView) } }))
        << window.errors().toStdString();
    // The change holds in the window, and the line under the choices says it was not saved.
    EXPECT_FALSE(named("soundSwitch", window.window().contentItem())->property("isOn").toBool());
    QQuickItem* status = named("settingsStatus", window.window().contentItem());
    ASSERT_TRUE(status);
    // The line has to be visible as well as carry the right text, since a hidden item can hold its
    // text too.
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->property("text").toString(),
        QStringLiteral(
            "Your change could not be saved to the settings file. It holds until Snaprill quits."));
    window.saveScreenshot(QStringLiteral("Settings-unsaved"));
}
