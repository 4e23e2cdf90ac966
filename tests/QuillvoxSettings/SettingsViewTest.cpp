// The settings window's content over the real settings store: the status line, the rules of its
// segmented rows, what its controls write and where, open at login, the shortcut row, and the
// host's copies of the two family values.
#include "Family/Clay/SoundVolumeSetting.h"
#include "Platform/Fake/FakePermissions.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Views/Settings/RecordingShortcutCapture.h"
#include "Quillvox/Views/Settings/SettingsHost.h"
#include "Quillvox/Views/Settings/SettingsViewModel.h"
#include "support/TinyDisk.h"
#include "tests/Quillvox/SettingsStoreFixture.h"
#include "tests/Quillvox/SpeechFixture.h"
#include "tests/Views/ViewsFixture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>

using namespace Quillvox;
using namespace std::chrono_literals;

namespace {

// One model file of ten bytes. The manifest and the installed files are both made from this list,
// so they match each other.
const QList<QPair<QString, QByteArray>> kModelFiles { { QStringLiteral("model.bin"), QByteArray(10, 'm') } };

QList<QQuickItem*> descendants(QQuickItem* item)
{
    return ViewHarness::descendants(item);
}

// Takes the titles in order, so a comparison also checks where an option stands in its row.
QStringList titles(const QVariantList& options)
{
    QStringList list;
    for (const QVariant& option : options)
        list.append(option.toMap().value(QStringLiteral("title")).toString());
    return list;
}

// Holds the real stores over fake permissions and a fake speech engine. Tests of the rules talk to
// vm directly; tests of the window call showWindow, whose view has a view model of its own over
// the same stores.
class SettingsWindowContent : public SettingsStoreFixture {
protected:
    // Starts with all access granted and no speech model installed, so a window shown now reads
    // "Speech setup" until makeModelReady has run.
    void SetUp() override
    {
        store = open();
        permissions.microphone = Platform::Permissions::MicrophoneStatus::authorized;
        permissions.speech = Platform::Permissions::SpeechStatus::authorized;
        permissions.accessibilityTrusted = true;
        coordinator = std::make_unique<PermissionCoordinator>(permissions);
        speech = std::make_unique<LocalSpeechModelStore>(engine, audioFiles, LocalSpeechSource::packaged(),
            dir.file(QStringLiteral("SpeechModels")), manifest);
        // Works on the same family suite that the tests read and write, so a volume chosen here
        // can be checked there.
        volume = std::make_unique<Family::SoundVolumeSetting>(suite);
        model = std::make_unique<AppModel>(clock);
        vm.setSettings(store.get());
        vm.setPermissions(coordinator.get());
        vm.setSpeech(speech.get());
        vm.setVolume(volume.get());
    }

    // Puts the files on disk first, then has the store find and load them, which ends some time
    // later; hence the wait of up to 20 seconds. A failed ASSERT in here returns from this helper
    // alone, and the calling test goes on.
    void makeModelReady()
    {
        SpeechFixture::installModel(dir.file(QStringLiteral("SpeechModels")), manifest, kModelFiles);
        speech->prewarmIfInstalled();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return speech->state().kind == LocalSpeechModelState::Kind::ready; }, 20s));
    }

    // The whole window's content, made from a host as the program makes it.
    QQuickItem* showWindow()
    {
        // The parts refer to the fixture's own objects, so a test can change the store or the
        // model and watch the window follow.
        SettingsHost::Parts parts { *model, *store, *coordinator, *speech, *volume };
        parts.historyAvailable = true;
        host = std::make_unique<SettingsHost>(std::move(parts));
        // Counts the requests in place of opening anything, so a test can tell that the button
        // reached the host.
        host->onPermissions = [this] { ++permissionRequests; };
        QQuickItem* root = harness.load(QStringLiteral("import QtQuick\nimport Quillvox.Settings\n"
                                                       "SettingsHostView { width: 480; height: 720 }\n"),
            QSize(480, 720), { { QStringLiteral("host"), QVariant::fromValue(host.get()) } });
        // An ASSERT cannot stand in a function that returns a value, so this reports the QML
        // errors and the callers assert on the returned root.
        EXPECT_TRUE(root) << harness.errors().toStdString();
        return root;
    }
    // Gives null before a window is loaded or when no item has the name. The tests use the result
    // unchecked, so a renamed item in the QML stops them here.
    QQuickItem* named(const char* name) const
    {
        return harness.root() ? harness.root()->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    // The segment of a segmented row that carries `title`.
    QQuickItem* segment(const char* row, const QString& title) const
    {
        // The text alone is not enough, since a plain label could carry the same words. Asking for
        // a "selected" property keeps to items that can be chosen.
        for (QQuickItem* item : descendants(named(row))) {
            if (item->property("selected").isValid() && item->property("text").toString() == title)
                return item;
        }
        return nullptr;
    }
    QString selectedSegment(const char* row) const { return ViewHarness::selectedSegment(named(row)); }
    void scrollTo(QQuickItem* item) { harness.scrollTo(item); }

    // Members are destroyed from the bottom up: the window in the harness goes first, then the
    // host and the view model, and the stores they point to after them. Keep that order when
    // adding a member.
    std::unique_ptr<SettingsStore> store;
    Platform::FakePermissions permissions;
    std::unique_ptr<PermissionCoordinator> coordinator;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    LocalSpeechManifest manifest = SpeechFixture::manifestFor(kModelFiles);
    std::unique_ptr<LocalSpeechModelStore> speech;
    std::unique_ptr<Family::SoundVolumeSetting> volume;
    std::unique_ptr<AppModel> model;
    SettingsViewModel vm;
    std::unique_ptr<SettingsHost> host;
    ViewHarness harness;
    int permissionRequests = 0;
};

// Runs one window through three states in turn. The ready state has to come last, because nothing
// here takes an installed model away again.
TEST_F(SettingsWindowContent, StatusFollowsAccessAndTheSpeechModel)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(showWindow());
    struct Case {
        const char* name;
        bool microphone;
        bool ready;
        const char* text;
        bool mint;
        bool trailingText;
        bool openSettings;
    };
    // The second case has neither microphone access nor a model and expects "Needs access", so
    // missing access outranks the missing model. The third gives the access back and also installs
    // the model.
    const Case cases[] = {
        { "speech-setup", true, false, "Speech setup", false, false, false },
        { "needs-access", false, false, "Needs access", false, false, true },
        { "ready", true, true, "Ready", true, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ready)
            makeModelReady();
        permissions.microphone = c.microphone ? Platform::Permissions::MicrophoneStatus::authorized
                                              : Platform::Permissions::MicrophoneStatus::denied;
        // The fake's value has changed without a signal to the coordinator, so it has to be asked
        // to look again; draining the events then lets the window catch up before it is read.
        coordinator->refresh();
        TestSupport::drainEvents();
        EXPECT_EQ(named("statusText")->property("text").toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(named("statusDot")->property("color").value<QColor>(),
            c.mint ? QColor(0x4F, 0xAE, 0x6A) : QColor(0xE0, 0x96, 0x3C));
        EXPECT_EQ(named("openSettings")->isVisible(), c.openSettings);
        // The trailing text is looked for by its words, and it must be visible too: an item that
        // exists but is hidden does not count.
        bool trailing = false;
        for (QQuickItem* item : named("statusRow")->findChildren<QQuickItem*>())
            trailing |= item->property("text").toString() == QStringLiteral("Microphone · Mouse")
                && item->isVisible();
        EXPECT_EQ(trailing, c.trailingText);
        harness.saveScreenshot(QStringLiteral("Settings-") + QLatin1String(c.name));
        if (c.openSettings) {
            // One case of the three shows the button, so the count of requests is exactly one.
            harness.click(harness.centreOf(named("openSettings")));
            EXPECT_EQ(permissionRequests, 1);
        }
    }
}

TEST_F(SettingsWindowContent, SegmentedRowsMarkTheNearestOrNoOption)
{
    struct Archive {
        double stored;
        QStringList options;
    };
    // The stored values are seconds. A value outside the fixed options is put in front with its
    // own title, so 180 adds "3m" and 60 adds "1m", while 300 is already "5m" and adds nothing.
    for (const Archive& a : { Archive { 180, { "3m", "2m", "5m", "10m", "Never" } },
             Archive { 60, { "1m", "2m", "5m", "10m", "Never" } },
             Archive { 300, { "2m", "5m", "10m", "Never" } } }) {
        store->setOutboxArchiveAfter(a.stored);
        EXPECT_EQ(titles(vm.archiveOptions()), a.options) << a.stored;
    }
    // The last value stored was 300, so the row starts with its fixed "2m" option, and 2 minutes
    // are 120 seconds.
    EXPECT_EQ(vm.archiveOptions().front().toMap().value(QStringLiteral("value")).toDouble(), 120.0);

    // The sizes offered are 170, 210 and 270. A value halfway between two goes to the smaller: 190
    // is 20 from both 170 and 210 and shows 170, 240 is 30 from both 210 and 270 and shows 210.
    // Values outside the range show the nearest end, as 100 shows 170.
    for (const auto& [stored, shown] : { std::pair { 190.0, 170.0 }, { 240.0, 210.0 }, { 271.0, 270.0 },
             { 100.0, 170.0 }, { 210.0, 210.0 } }) {
        store->setWheelSize(stored);
        EXPECT_EQ(vm.wheelSizeSelection().toDouble(), shown) << stored;
        EXPECT_EQ(store->wheelSize(), stored) << "showing an option writes nothing";
    }

    // Without the screenshot program "Shot" is not offered, and a stored screenshot marks nothing.
    store->setPreferredAction(HoldAction::screenshot);
    // The preferred action counts in the selection while the release is set to "preferred". With
    // "last used", further down, the selection is "last" although the stored action is still the
    // screenshot.
    store->setCenterRelease(CenterRelease::preferred);
    EXPECT_EQ(titles(vm.centerOptions()), (QStringList { "Last used", "Voice" }));
    // The selection names the stored action even though no option offers it; that is how the row
    // comes to mark nothing.
    EXPECT_EQ(vm.centerSelection(), QStringLiteral("screenshot"));
    vm.setScreenshotAvailable(true);
    EXPECT_EQ(titles(vm.centerOptions()), (QStringList { "Last used", "Voice", "Shot" }));
    store->setCenterRelease(CenterRelease::lastUsed);
    EXPECT_EQ(vm.centerSelection(), QStringLiteral("last"));

    struct Dots {
        bool never, always;
        const char* shown;
    };
    // Two stored flags make one choice of three. When both are set, "never" wins over "always".
    for (const Dots& d :
        { Dots { false, false, "hover" }, Dots { false, true, "always" }, Dots { true, true, "never" } }) {
        store->setNeverShowThoughtsButton(d.never);
        store->setAlwaysShowThoughtsButton(d.always);
        EXPECT_EQ(vm.thoughtDots(), QLatin1String(d.shown));
    }

    // Another program's volume that matches no option marks none and stays.
    suite.setValue(QStringLiteral("family.soundVolume"), 0.5);
    // The value went into the suite past the volume object, which has to read it again to notice.
    volume->reload();
    EXPECT_EQ(vm.soundVolume().toDouble(), 0.5);
}

TEST_F(SettingsWindowContent, ChoicesWriteTheirSettingsAndReachTheFamily)
{
    // Each choice has to write both flags, since a flag left over from an earlier choice would
    // change what the row shows.
    vm.chooseThoughtDots(QStringLiteral("never"));
    EXPECT_TRUE(store->neverShowThoughtsButton());
    EXPECT_FALSE(store->alwaysShowThoughtsButton());
    vm.chooseThoughtDots(QStringLiteral("hover"));
    EXPECT_FALSE(store->neverShowThoughtsButton());
    EXPECT_FALSE(store->alwaysShowThoughtsButton());

    vm.chooseLiveWords(QStringLiteral("line"));
    EXPECT_EQ(store->liveWords(), LiveWordsMode::line);

    // The switch knows on and off, while the store knows kinds of sound. Both crisp and soft count
    // as on, and turning it on again picks soft.
    store->setSound(HoldSound::crisp);
    EXPECT_TRUE(vm.soundOn());
    vm.chooseSound(false);
    EXPECT_EQ(store->sound(), HoldSound::off);
    vm.chooseSound(true);
    EXPECT_EQ(store->sound(), HoldSound::soft) << "crisp is not brought back";

    // The centre choice: the action first, then "preferred", both in the family suite and
    // announced to the other programs.
    store->setCenterRelease(CenterRelease::lastUsed);
    // Lets the announcement of the line above go out first, so that the count taken next covers
    // the choice alone.
    clock.advance(1s);
    const int posts = notifier.postCount;
    vm.chooseCenter(QStringLiteral("voice"));
    EXPECT_EQ(store->preferredAction(), HoldAction::voice);
    EXPECT_EQ(store->centerRelease(), CenterRelease::preferred);
    // The announcement waits on the test's clock, so time has to be moved on and the events run
    // before anything can be counted.
    clock.advance(200ms);
    TestSupport::drainEvents();
    EXPECT_GT(notifier.postCount, posts);
    // Reads the values through another suite object, as a different program would, not through the
    // store that wrote them.
    auto other = suiteOnDisk();
    EXPECT_EQ(other->stringValue(QStringLiteral("family.centerRelease")), QStringLiteral("preferred"));
    EXPECT_EQ(other->stringValue(QStringLiteral("family.preferredAction")), QStringLiteral("voice"));
    vm.chooseWheelSize(270);
    clock.advance(200ms);
    TestSupport::drainEvents();
    EXPECT_EQ(suiteOnDisk()->doubleValue(QStringLiteral("family.wheelSize")), 270.0);

    // The sound volume goes straight into the suite and is not announced.
    const int before = notifier.postCount;
    vm.chooseSoundVolume(0.35);
    // A whole second is well beyond the 200 ms that was enough for the choices above, so a delayed
    // announcement would have shown up by now.
    clock.advance(1s);
    TestSupport::drainEvents();
    EXPECT_EQ(notifier.postCount, before);
    EXPECT_EQ(suiteOnDisk()->doubleValue(QStringLiteral("family.soundVolume")), 0.35);
    EXPECT_EQ(vm.soundVolume().toDouble(), 0.35);
}

TEST_F(SettingsWindowContent, OpenAtLoginShowsTheRealStateAndItsFailure)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(showWindow());
    QQuickItem* loginSwitch = named("loginSwitch");
    // The answer comes later, and the switch can be used once a status is known and no operation
    // is running; the wait covers both.
    store->loginItem()->perform(LoginItemBackend::Operation::refresh());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return store->loginItem()->hasStatus() && !store->loginItem()->busy(); }));
    EXPECT_TRUE(loginSwitch->isEnabled());
    // Holding the fake keeps the next refresh unfinished, so the busy state lasts long enough to
    // be looked at. It must be released again, or the wait below runs out.
    loginItems->hold();
    store->loginItem()->perform(LoginItemBackend::Operation::refresh());
    EXPECT_FALSE(loginSwitch->isEnabled()) << "busy";
    loginItems->release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->loginItem()->busy(); }));

    // Set after the good refreshes, so that the click on the switch is what meets the failure.
    loginItems->setFailure(QStringLiteral("The autostart folder cannot be written."));
    scrollTo(loginSwitch);
    auto* toggle = qvariant_cast<QQuickItem*>(loginSwitch->property("switchItem"));
    harness.click(harness.centreOf(toggle));
    // The window's own view model, not the fixture's vm: the click goes through the window, so the
    // error appears there.
    auto* shownModel = harness.root()->property("viewModel").value<SettingsViewModel*>();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !shownModel->loginError().isEmpty(); }));
    EXPECT_EQ(shownModel->loginError(), QStringLiteral("The autostart folder cannot be written."));
    auto* alert = harness.root()->property("loginAlert").value<QObject*>();
    // The error text is set before the alert has finished opening, so the alert needs a wait of
    // its own before the screenshot and the click.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return alert->property("opened").toBool(); }));
    EXPECT_FALSE(loginSwitch->property("isOn").toBool()) << "the switch stays true to the real state";
    harness.saveScreenshot(QStringLiteral("Settings-open-at-login-failed"));
    QQuickItem* ok = nullptr;
    // A popup's items live in the window's overlay and not below the root item, so the search
    // starts at the window's content item.
    for (QQuickItem* item : descendants(harness.window().contentItem()))
        if (item->objectName() == QLatin1String("loginAlertOK"))
            ok = item;
    ASSERT_TRUE(ok);
    harness.click(harness.centreOf(ok));
    // Closing the alert has to clear the error in the view model too, or the same failure could
    // not be shown as a new one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shownModel->loginError().isEmpty(); }));
    EXPECT_FALSE(alert->property("visible").toBool());
}

TEST_F(SettingsWindowContent, TheWholeWindowWithTheFamilyBannerBadgeAndNote)
{
    VIEWS_REQUIRE_DISPLAY();
    makeModelReady();
    model->setFamilyScreenshotAvailable(true);
    store->setRecordingShortcut(RecordingShortcut {
        2, RecordingShortcut::kCommand | RecordingShortcut::kOption, QStringLiteral("D") });
    ASSERT_TRUE(showWindow());
    // The screenshot program was there before the window: the badge shows at once.
    auto badge = [&](const char* section) {
        return named(section)->findChild<QQuickItem*>(QStringLiteral("sharedBadge"))->isVisible();
    };
    EXPECT_TRUE(badge("wheelSection"));
    EXPECT_FALSE(badge("voiceSection"));
    EXPECT_FALSE(named("compatibilityBanner")->isVisible());
    EXPECT_FALSE(named("legacyNote")->isVisible());
    // An older screenshot program starts and quits while the window shows: the banner and the
    // note follow it.
    model->setFamilyCompatibilityIssue(
        QStringLiteral("An older Snaprill is running. Quit it and open the matching Snaprill from "
                       "Applications to restore the wheel."));
    TestSupport::drainEvents();
    EXPECT_TRUE(named("compatibilityBanner")->isVisible());
    EXPECT_TRUE(named("legacyNote")->isVisible());
    harness.saveScreenshot(QStringLiteral("Settings-top"));
    model->setFamilyCompatibilityIssue(std::nullopt);
    TestSupport::drainEvents();
    EXPECT_FALSE(named("compatibilityBanner")->isVisible());
    EXPECT_FALSE(named("legacyNote")->isVisible()) << "the note stays after the older program quit";
    // Brings the banner back, so the clicks and screenshots below run with it taking up room in
    // the window.
    model->setFamilyCompatibilityIssue(
        QStringLiteral("An older Snaprill is running. Quit it and open the matching Snaprill from "
                       "Applications to restore the wheel."));

    // A click on a segment writes the setting; the other rows show what is stored.
    scrollTo(named("thoughtDots"));
    harness.click(harness.centreOf(segment("thoughtDots", QStringLiteral("Never"))));
    EXPECT_TRUE(store->neverShowThoughtsButton());
    EXPECT_EQ(selectedSegment("thoughtDots"), QStringLiteral("Never"));
    // Nothing has written these two rows, so they show the defaults of a fresh store.
    EXPECT_EQ(selectedSegment("startingRows"), QStringLiteral("3"));
    EXPECT_EQ(selectedSegment("archiveAfter"), QStringLiteral("5m"));
    harness.saveScreenshot(QStringLiteral("Settings-voice"));

    scrollTo(named("wheelSize"));
    // This segment exists because the screenshot program was set as available at the start. One
    // click writes two settings, the action and the release.
    harness.click(harness.centreOf(segment("centerDoes", QStringLiteral("Shot"))));
    EXPECT_EQ(store->preferredAction(), HoldAction::screenshot);
    EXPECT_EQ(store->centerRelease(), CenterRelease::preferred);
    harness.click(harness.centreOf(segment("soundVolume", QStringLiteral("High"))));
    EXPECT_EQ(volume->volume(), 1.0);
    EXPECT_EQ(selectedSegment("wheelSize"), QStringLiteral("M"));
    harness.saveScreenshot(QStringLiteral("Settings-wheel"));

    scrollTo(named("keepRecordings"));
    harness.click(harness.centreOf(segment("keepRecordings", QStringLiteral("Forever"))));
    // "Forever" is stored as 0 days, so 0 must not be read as keeping nothing.
    EXPECT_EQ(store->retainAudioDays(), 0);
    harness.saveScreenshot(QStringLiteral("Settings-general"));
}

TEST_F(SettingsWindowContent, TheShortcutRowRecordsKeysTypedIntoTheWindow)
{
    VIEWS_REQUIRE_DISPLAY();
    store->setRecordingShortcut(RecordingShortcut {
        2, RecordingShortcut::kCommand | RecordingShortcut::kOption, QStringLiteral("D") });
    ASSERT_TRUE(showWindow());
    QQuickItem* row = named("shortcutRow");
    // The row hands out its inner items through properties, so the clicks can aim at the key field
    // and the clear button separately.
    auto* keys = qvariant_cast<QQuickItem*>(row->property("keys"));
    auto* clear = qvariant_cast<QQuickItem*>(row->property("clearButton"));
    EXPECT_TRUE(clear->isVisible());
    harness.saveScreenshot(QStringLiteral("ShortcutRow-stored"));

    harness.click(harness.centreOf(keys));
    ASSERT_TRUE(store->isCapturingShortcut());
    EXPECT_TRUE(keys->property("showsPlaceholder").toBool());
    harness.saveScreenshot(QStringLiteral("ShortcutRow-capturing"));
    // Ctrl+Shift+E as the X server reports it: the keysym of each key, the modifiers held.
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 keysym) {
        // The keysym goes in the place of the native virtual key; the scan code and the native
        // modifiers stay 0, so the recorder has to manage without them.
        QKeyEvent event(type, key, modifiers, 0, keysym, 0);
        // Delivered at once and not queued, so the store can be checked on the very next line.
        QCoreApplication::sendEvent(&harness.window(), &event);
    };
    // A modifier's own press does not yet list that modifier: Ctrl arrives with none held and
    // Shift with Ctrl alone. By the time E is pressed, both are listed.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, 0xffe3);
    send(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier, 0xffe1);
    send(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, 0x45);
    EXPECT_TRUE(store->isCapturingShortcut()) << "saved at the release, not before";
    send(QEvent::KeyRelease, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, 0x45);
    // Keysym 0x45, the capital E, ends up as key code 14, with Ctrl as kCommand and Shift as
    // kShift.
    EXPECT_EQ(store->recordingShortcut(),
        (RecordingShortcut {
            14, RecordingShortcut::kCommand | RecordingShortcut::kShift, QStringLiteral("E") }));
    EXPECT_FALSE(store->isCapturingShortcut());
    // The field lists its keys with the letter at the end, after the modifiers.
    EXPECT_EQ(keys->property("keys").toStringList().last(), QStringLiteral("E"));

    // Escape leaves the shortcut as it was.
    harness.click(harness.centreOf(keys));
    send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0xff1b);
    EXPECT_FALSE(store->isCapturingShortcut());
    // Key 14 is what the first half of this test saved, so Escape has left that one in place.
    EXPECT_EQ(store->recordingShortcut()->keyCode, 14u);

    // A shortcut the desktop refused shows its reason under the row.
    store->setShortcutError(QStringLiteral("That shortcut is unavailable. Try another key combination."));
    TestSupport::drainEvents();
    EXPECT_TRUE(named("shortcutError")->isVisible());
    harness.saveScreenshot(QStringLiteral("ShortcutRow-error"));

    harness.click(harness.centreOf(clear));
    EXPECT_FALSE(store->recordingShortcut());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(keys->property("showsPlaceholder").toBool());
    harness.saveScreenshot(QStringLiteral("ShortcutRow-none"));
}

TEST_F(SettingsWindowContent, AnotherWindowTakingTheFocusEndsACapture)
{
    VIEWS_REQUIRE_DISPLAY();
    store->setRecordingShortcut(RecordingShortcut { 2, RecordingShortcut::kCommand, QStringLiteral("D") });
    // Two plain windows stand in for the program's window and another one, because the capture
    // follows the focus of the whole application.
    QWindow first;
    QWindow second;
    for (QWindow* window : { &first, &second }) {
        window->resize(120, 80);
        window->show();
    }
    first.requestActivate();
    // Activation is granted later by the window system. The capture must not begin before the
    // first window has the focus, or gaining it could be taken for the change under test.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QGuiApplication::focusWindow() == &first; }, 10s));
    RecordingShortcutCapture capture;
    capture.setSettings(store.get());
    capture.beginCapture();
    // Leaves key 15 pending, so a capture that saved on losing the focus would show up as 15
    // instead of 2.
    capture.handle({ { RecordingShortcut::KeyEvent::Kind::keyDown, 15, RecordingShortcut::kCommand,
                         QStringLiteral("r") },
        false });
    second.requestActivate();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isCapturingShortcut(); }, 10s));
    EXPECT_FALSE(capture.isMonitoring());
    EXPECT_EQ(store->recordingShortcut()->keyCode, 2u);
}

TEST_F(SettingsWindowContent, TheHostsCopiesChangeOnlyWithTheirValues)
{
    model->setFamilyScreenshotAvailable(true);
    SettingsHost host({ *model, *store, *coordinator, *speech, *volume });
    EXPECT_TRUE(host.screenshotAvailable()) << "the model's value at once";
    QSignalSpy issues(&host, &SettingsHost::compatibilityIssueChanged);
    QSignalSpy shots(&host, &SettingsHost::screenshotAvailableChanged);
    // Setting the same text twice must give one signal: the first call changes the host's copy,
    // the second finds it equal.
    model->setFamilyCompatibilityIssue(QStringLiteral("An older Snaprill is running."));
    model->setFamilyCompatibilityIssue(QStringLiteral("An older Snaprill is running."));
    EXPECT_EQ(issues.count(), 1);
    EXPECT_EQ(host.compatibilityIssue(), QStringLiteral("An older Snaprill is running."));
    // These belong to the model but not to the host's copies, so neither spy may count them. The
    // availability set next is true already and must stay silent as well.
    model->setAudioLevel(0.7);
    model->setElapsed(12);
    model->setFamilyScreenshotAvailable(true);
    EXPECT_EQ(shots.count(), 0);
    EXPECT_EQ(issues.count(), 1);
}

} // namespace

TEST_F(SettingsWindowContent, AChangeThatCannotBeSavedIsSaidUnderTheChoices)
{
    VIEWS_REQUIRE_DISPLAY();
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    // Both settings objects keep the fixture's domains but write to the tiny disk, so neither the
    // program's own file nor the family's can be saved once it is full.
    Platform::TypedSettings own(defaults.domain(), disk.path());
    Platform::TypedSettings family(suite.domain(), disk.path());
    // A second store beside the fixture's, made while the disk still has room; filling it
    // afterwards makes the later save fail, not the opening.
    SettingsStore unsaving({ .defaults = own,
        .standardDefaults = own,
        .familyDefaults = &family,
        .notifier = notifier,
        .clock = clock,
        .loginBackend = LoginItemBackend::system(loginItems) });
    // The change is made before the window shows, so that its switch is drawn settled.
    disk.fill();
    unsaving.setMuteWhileRecording(false);
    TestSupport::drainEvents();
    // Saving may wait on the clock, so the events are run before and after a second passes; by
    // then the failure is known and the window can show it from the start.
    clock.advance(1s);
    TestSupport::drainEvents();
    // The same parts as in showWindow, but with the store that cannot save in place of the
    // fixture's.
    SettingsHost::Parts parts { *model, unsaving, *coordinator, *speech, *volume };
    parts.historyAvailable = true;
    SettingsHost unsavingHost(std::move(parts));
    // Declared after the host and the store it shows, so it is destroyed before them.
    ViewHarness window;
    ASSERT_TRUE(window.load(QStringLiteral("import QtQuick\nimport Quillvox.Settings\n"
                                           "SettingsHostView { width: 480; height: 720 }\n"),
        QSize(480, 720), { { QStringLiteral("host"), QVariant::fromValue(&unsavingHost) } }))
        << window.errors().toStdString();
    QQuickItem* status = window.root()->findChild<QQuickItem*>(QStringLiteral("settingsStatus"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->property("text").toString(),
        QStringLiteral(
            "Your change could not be saved to the settings file. It holds until Quillvox quits."));
    EXPECT_FALSE(unsaving.muteWhileRecording()) << "the change holds";
    window.saveScreenshot(QStringLiteral("Settings-unsaved"));
}
