// The screenshot program's settings: what it reads from its own settings and the family's,
// what it writes back and announces, and the questions folder saving asks.
#include "Snaprill/FolderLook.h"
#include "SnaprillFixture.h"
#include "support/LogCapture.h"
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <condition_variable>
#include <mutex>

using Snaprill::FolderDialogs;
using Snaprill::Model;

namespace {

class ModelTest : public SnaprillFixture { };

TEST_F(ModelTest, AFreshInstallHasTheDocumentedDefaults)
{
    Model& m = model();
    EXPECT_FALSE(m.captureShortcut());
    EXPECT_FALSE(m.saveToFolder());
    // With no folder stored, both name getters return the prompt, not an empty string.
    EXPECT_EQ(m.folderName(), QStringLiteral("Choose folder…"));
    EXPECT_EQ(m.folderDisplayName(), QStringLiteral("Choose folder…"));
    EXPECT_EQ(m.centerChoice(), QStringLiteral("last"));
    EXPECT_DOUBLE_EQ(m.ringDelay(), 0.2);
    EXPECT_DOUBLE_EQ(m.ringFill(), 0.4);
    EXPECT_DOUBLE_EQ(m.wheelSize(), 210);
    EXPECT_TRUE(m.soundEnabled());
    EXPECT_DOUBLE_EQ(m.stillnessTolerance(), 8);
    EXPECT_FALSE(m.enabled());
    // Readiness arrives through the event loop, so it cannot be true before the events are
    // drained.
    EXPECT_FALSE(m.ready()) << "until the desktop has answered";
    TestSupport::drainEvents();
    EXPECT_TRUE(m.ready());
}

// Each case fills a suite of its own, builds a model on it and checks the four values that the
// model derives from the family's keys.
TEST_F(ModelTest, SharedSettingsAreReadAsTheFamilyStoresThem)
{
    struct Case {
        QVariantMap suite;
        double ringDelay;
        double ringFill;
        QString centerChoice;
        bool sound;
    };
    // A hold speed of 2 doubles both defaults: 0.2 becomes 0.4 and 0.4 becomes 0.8. A stored ring
    // delay wins over the speed and is taken as it stands, so 0.3 stays 0.3 while the fill is
    // still doubled. "preferred" without a stored action gives "voice", and a stored action counts
    // only while the release rule is "preferred".
    const QList<Case> cases = {
        { { { "family.holdSpeed", 2.0 } }, 0.4, 0.8, "last", true },
        { { { "family.holdSpeed", 2.0 }, { "family.ringDelay", 0.3 } }, 0.3, 0.8, "last", true },
        // A value of the wrong kind counts as absent.
        { { { "family.ringDelay", "fast" }, { "family.ringFill", true } }, 0.2, 0.4, "last", true },
        { { { "family.centerRelease", "preferred" } }, 0.2, 0.4, "voice", true },
        { { { "family.centerRelease", "preferred" }, { "family.preferredAction", "screenshot" } }, 0.2, 0.4,
            "screenshot", true },
        { { { "family.centerRelease", "lastUsed" }, { "family.preferredAction", "screenshot" } }, 0.2, 0.4,
            "last", true },
        { { { "family.sound", "off" } }, 0.2, 0.4, "last", false },
        { { { "family.sound", "crisp" } }, 0.2, 0.4, "last", true },
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps the keys of one case out of the next.
        TestSupport::TempDir folder;
        Platform::TypedSettings suite(
            QString::fromLatin1(Platform::TypedSettings::kFamilySuite), folder.path());
        for (auto it = c.suite.begin(); it != c.suite.end(); ++it)
            suite.setValue(it.key(), it.value());
        // The last three services are null: reading the shared settings must work without them.
        Model m({ clock, defaults, suite, notifier, permissions, screens, nullptr, nullptr, nullptr });
        // The case's keys as JSON, so that a failure names the settings that caused it.
        const QString where = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(c.suite)).toJson());
        EXPECT_DOUBLE_EQ(m.ringDelay(), c.ringDelay) << where.toStdString();
        EXPECT_DOUBLE_EQ(m.ringFill(), c.ringFill) << where.toStdString();
        EXPECT_EQ(m.centerChoice(), c.centerChoice) << where.toStdString();
        EXPECT_EQ(m.soundEnabled(), c.sound) << where.toStdString();
    }
}

TEST_F(ModelTest, ChangesAreWrittenToTheSuiteAndABurstIsAnnouncedOnceAfterItsLastChange)
{
    Model& m = model();
    // Sets 0.15, 0.20, 0.25, 0.30 and 0.35 at 0, 20, 40, 60 and 80 ms, and leaves the clock at 100
    // ms. Each change has to restart the wait for the announcement.
    for (int step = 1; step <= 5; ++step) {
        m.setRingDelay(0.1 + step * 0.05);
        clock.advance(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(notifier.postCount, 0);
    // The value is in the suite before anything is announced; only the notice is delayed, not the
    // write.
    EXPECT_DOUBLE_EQ(familyDefaults.doubleValue(QStringLiteral("family.ringDelay")).value_or(0), 0.35);
    // This reaches 199 ms, 119 ms after the last change, which is still too early. The next
    // millisecond makes it 120 and the single notice goes out.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(notifier.postCount, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(notifier.postCount, 1);

    // One choice is stored as two keys: the rule for a release in the center, and the action that
    // rule refers to.
    m.setCenterChoice(QStringLiteral("screenshot"));
    EXPECT_EQ(
        familyDefaults.stringValue(QStringLiteral("family.centerRelease")), QStringLiteral("preferred"));
    EXPECT_EQ(
        familyDefaults.stringValue(QStringLiteral("family.preferredAction")), QStringLiteral("screenshot"));
    // Back to "last": only the release rule changes; the preferred action stays for later.
    m.setCenterChoice(QStringLiteral("last"));
    EXPECT_EQ(familyDefaults.stringValue(QStringLiteral("family.centerRelease")), QStringLiteral("lastUsed"));
    EXPECT_EQ(
        familyDefaults.stringValue(QStringLiteral("family.preferredAction")), QStringLiteral("screenshot"));
    // The sound's style and its off state share one key. Switching off overwrites "crisp", so
    // switching on again can only store the standard "soft".
    familyDefaults.setValue(QStringLiteral("family.sound"), QStringLiteral("crisp"));
    m.setSoundEnabled(false);
    EXPECT_EQ(familyDefaults.stringValue(QStringLiteral("family.sound")), QStringLiteral("off"));
    m.setSoundEnabled(true);
    EXPECT_EQ(familyDefaults.stringValue(QStringLiteral("family.sound")), QStringLiteral("soft"));
}

TEST_F(ModelTest, ASiblingsChangeRepublishesOnlyWhatChangedAndWritesNothingBack)
{
    Model& m = model();
    // The sibling writes its own copy of the suite's file.
    Platform::TypedSettings sibling(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path());
    sibling.setValue(QStringLiteral("family.wheelSize"), 270.0);
    // The value has to be in the file before the notice arrives, since the notice is what makes
    // the model read again.
    sibling.sync();
    // The spies are attached before the notice, so they count only the signals it causes: one for
    // the changed size, none for the untouched delay.
    QSignalSpy wheel(&m, &Model::wheelSizeChanged);
    QSignalSpy delay(&m, &Model::ringDelayChanged);
    notifier.simulateRemotePost();
    EXPECT_DOUBLE_EQ(m.wheelSize(), 270);
    EXPECT_EQ(wheel.count(), 1);
    EXPECT_EQ(delay.count(), 0);
    // A second is far beyond the 120 ms wait, so an announcement would have gone out by now.
    // Announcing a value taken over would set the siblings answering one another.
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 0) << "a value taken over from the family was announced again";
    // The delay in use is a default, and reading defaults must not store them in the family's
    // suite.
    EXPECT_FALSE(familyDefaults.contains(QStringLiteral("family.ringDelay")));
}

TEST_F(ModelTest, TheShortcutIsStoredAsItsJsonRecordAndAnUnreadableOneCountsAsNone)
{
    // The broken record is in place before the test asks for its model, so it is there for the
    // first read.
    defaults.setValue(QLatin1String(Model::kCaptureShortcutKey), QByteArray("{not json"));
    Model& m = model();
    EXPECT_FALSE(m.captureShortcut());
    int changes = 0;
    m.onShortcutChanged = [&] { ++changes; };
    const RecordingShortcut shortcut { 21, RecordingShortcut::kCommand | RecordingShortcut::kShift,
        QStringLiteral("4") };
    m.setCaptureShortcut(shortcut);
    // Decodes the stored bytes and compares the whole shortcut, so the test depends on the round
    // trip and not on the exact JSON text.
    EXPECT_EQ(RecordingShortcut::decode(
                  defaults.dataValue(QLatin1String(Model::kCaptureShortcutKey)).value_or(QByteArray())),
        shortcut);
    m.setCapturingShortcut(true);
    m.setCaptureShortcut(std::nullopt);
    // Clearing the shortcut removes the key; no empty record is left behind.
    EXPECT_FALSE(defaults.contains(QLatin1String(Model::kCaptureShortcutKey)));
    // Setting, starting to capture a new one and clearing each call the callback once. Capturing
    // counts because it changes whether the shortcut may act, even though the stored record stays
    // the same.
    EXPECT_EQ(changes, 3);
}

// Walks one model through the outcomes of turning saving on: no folder, a folder just made, one
// still there, one deleted, and a switch-off that overtakes the disk's answer. The order matters,
// because each part starts from the folder and the question count left by the part before.
TEST_F(ModelTest, TurningSavingOnUsesAStoredFolderOrAsksForOne)
{
    Model& m = model();
    int begins = 0, ends = 0;
    m.beginSettingsDialog = [&] { ++begins; };
    m.endSettingsDialog = [&] { ++ends; };

    // No folder yet: the question comes, and Cancel leaves saving off.
    dialogs.saveAnswer = FolderDialogs::SaveChoice::cancel;
    m.setFolderSaving(true);
    EXPECT_EQ(dialogs.questions, 1);
    EXPECT_FALSE(m.saveToFolder());

    // "Create Snaprill folder" makes it in Pictures and turns saving on once it is made.
    dialogs.saveAnswer = FolderDialogs::SaveChoice::createSnaprillFolder;
    m.setFolderSaving(true);
    // Making the folder finishes later, so the switch turns on only after the events have run. The
    // ASSERT stops here, as nothing below would hold without the folder.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.saveToFolder(); }));
    EXPECT_TRUE(QFileInfo(dialogs.pictures + QStringLiteral("/Snaprill")).isDir());
    EXPECT_EQ(m.captureFolder(), QDir::cleanPath(dialogs.pictures + QStringLiteral("/Snaprill")));
    EXPECT_EQ(m.folderName(), QStringLiteral("Snaprill"));
    EXPECT_TRUE(defaults.boolValue(QLatin1String(Model::kSaveToFolderKey)).value_or(false));
    // Zero means that each dialog begun has also been ended.
    EXPECT_EQ(m.settingsDialogDepth(), 0);

    // Off and on again with the folder still there: no question.
    m.setFolderSaving(false);
    m.setFolderSaving(true);
    // Even a folder that is present is checked on disk first, so the switch does not turn on
    // within the call.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.saveToFolder(); }));
    // Still two: the cancelled question and the one that made the folder. The begin and end counts
    // match them.
    EXPECT_EQ(dialogs.questions, 2);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);

    // The folder went away: asked again.
    QDir(dialogs.pictures + QStringLiteral("/Snaprill")).removeRecursively();
    m.setFolderSaving(false);
    dialogs.saveAnswer = FolderDialogs::SaveChoice::cancel;
    m.setFolderSaving(true);
    // The question can come only after the disk has reported the folder missing, so the test has
    // to wait for it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.questions == 3; }));
    EXPECT_FALSE(m.saveToFolder());
    // The model reports no folder once it is seen gone, although nothing here removed the stored
    // path.
    EXPECT_EQ(m.captureFolder(), std::nullopt);

    // Off again before the disk has answered: the late answer turns nothing on.
    QDir().mkpath(dialogs.pictures + QStringLiteral("/Snaprill"));
    m.setFolderSaving(true);
    m.setFolderSaving(false);
    // A folder in captureFolder() proves that the disk's answer has arrived. Checking the switch
    // earlier would prove nothing, since it would be off anyway.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.captureFolder().has_value(); }));
    TestSupport::drainEvents();
    EXPECT_FALSE(m.saveToFolder());
    EXPECT_EQ(dialogs.questions, 3);
}

TEST_F(ModelTest, AFolderWhoseDiskHangsHoldsNothingAndCountsAsGoneAfterTheLimit)
{
    // A network folder whose server has gone: asking about it never comes back while the gate is shut.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    // Shared and captured by value, so that the gate outlives the test body if a lookup is still
    // waiting on it when the test ends.
    auto gate = std::make_shared<Gate>();
    // The first argument is the limit after which a lookup counts as failed, the second replaces
    // the disk question. The replacement blocks at the gate and then asks the real disk, so
    // answers after opening are true ones.
    auto folders = std::make_shared<Snaprill::FolderLook>(
        std::chrono::milliseconds(300), [gate](const QString& folder, bool make) {
            std::unique_lock lock(gate->mutex);
            // The predicate covers wakeups without cause and a gate opened before the wait began.
            // The gate never shuts again, so later lookups go straight through.
            gate->opened.wait(lock, [&] { return gate->open; });
            return Snaprill::FolderLook::askDisk(folder, make);
        });
    // Wakes all waiters, since more than one lookup can be hanging by then.
    const auto openGate = [gate] {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->opened.notify_all();
    };
    const QString shots = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(shots);
    // Path and name are stored before the model is built, so it starts with a folder it has not
    // yet been able to check.
    defaults.setValue(QLatin1String(Model::kFolderBookmarkKey), shots.toUtf8());
    defaults.setValue(QLatin1String(Model::kFolderNameKey), QStringLiteral("Shots"));
    Model::Services services = modelServices();
    services.folders = folders;
    Model m(services);

    // Nothing waits for the disk: the stored name shows and turning saving on returns at once.
    EXPECT_EQ(m.folderDisplayName(), QStringLiteral("Shots"));
    dialogs.saveAnswer = FolderDialogs::SaveChoice::cancel;
    m.setFolderSaving(true);
    // An open lookup is neither yes nor no: the user is not asked yet, and saving is not turned
    // on.
    EXPECT_EQ(dialogs.questions, 0);
    EXPECT_FALSE(m.saveToFolder());

    // Past the limit the folder counts as gone, and the user is asked for one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialogs.questions == 1; }));
    EXPECT_FALSE(m.saveToFolder());
    EXPECT_EQ(m.captureFolder(), std::nullopt);
    // Counting as gone does not end the lookup itself; it still hangs and is counted until the
    // gate opens.
    EXPECT_GE(folders->stuck(), 1);

    // Once the disk answers again, the hung questions come back and are not answered twice.
    openGate();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return folders->stuck() == 0; }));
    TestSupport::drainEvents();
    // The late answers to the abandoned lookups are dropped, so no second question appears.
    EXPECT_EQ(dialogs.questions, 1);
    // The same stored path now works without a question. The display changes from the stored name
    // to the full path, which is shown once the folder has been seen.
    m.setFolderSaving(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.saveToFolder(); }));
    EXPECT_EQ(m.folderDisplayName(),
        QDir::cleanPath(shots).split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › ")));
}

TEST_F(ModelTest, ChoosingAFolderFromTheQuestionIsOneDialogTimeForTheProgram)
{
    Model& m = model();
    int begins = 0, ends = 0;
    m.beginSettingsDialog = [&] { ++begins; };
    m.endSettingsDialog = [&] { ++ends; };
    const QString chosen = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(chosen);
    // Holds the answers back until answerAll(), so the test can look at the moment when the
    // question is open.
    dialogs.holdAnswers = true;
    dialogs.saveAnswer = FolderDialogs::SaveChoice::chooseFolder;
    dialogs.chosenFolder = chosen;
    m.setFolderSaving(true);
    EXPECT_EQ(begins, 1);
    // Answers the question, which then opens the picker. Both belong to one dialog time, so begin
    // must not be called again between them.
    dialogs.answerAll();
    EXPECT_EQ(dialogs.pickers, 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.settingsDialogDepth() == 0; }));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(m.saveToFolder());
    EXPECT_EQ(m.captureFolder(), chosen);
}

TEST_F(ModelTest, TheFolderPickerOpensInTheCurrentSaveFolderOrElseInPictures)
{
    Model& m = model();
    // With no folder known, the first chooseFolder() has to fall back to this path.
    dialogs.pictures = dir.file(QStringLiteral("Pictures"));
    m.chooseFolder();
    const QString shots = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(shots);
    defaults.setValue(QLatin1String(Model::kFolderBookmarkKey), shots.toUtf8());
    m.refresh();
    // The picker goes by the folder the model has seen. Opening it before the lookup is back would
    // give Pictures again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m.captureFolder().has_value(); }));
    m.chooseFolder();
    EXPECT_EQ(dialogs.pickerFolders, (std::vector<QString> { dialogs.pictures, shots }));
}

// Points HOME at a temporary directory, stores one folder after another and checks the text shown
// for each: the path's parts joined by " › ", without the home part when the folder lies below it.
TEST_F(ModelTest, TheFolderReadsAsItsPlacesBelowTheHomeFolder)
{
    Model& m = model();
    // A home of the test's own.
    const QByteArray realHome = qgetenv("HOME");
    const QString home = dir.file(QStringLiteral("home"));
    qputenv("HOME", home.toUtf8());
    struct Case {
        QString folder;
        QString shown;
    };
    // Lies beside the test's home and not in it, so all the parts of its path are shown.
    const QString outside = dir.file(QStringLiteral("Disk/Shots"));
    const QList<Case> cases = {
        { home + QStringLiteral("/Pictures/Shots"), QStringLiteral("Pictures › Shots") },
        { outside, outside.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › ")) },
        // The home folder itself keeps its full path: only "home/" is taken away.
        { home, home.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › ")) },
    };
    QSignalSpy shown(&m, &Model::captureFolderChanged);
    for (const Case& c : cases) {
        QDir().mkpath(c.folder);
        defaults.setValue(QLatin1String(Model::kFolderBookmarkKey), c.folder.toUtf8());
        // Seen at the next look, as when the settings window opens.
        m.refresh();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m.folderDisplayName() == c.shown; }))
            << m.folderDisplayName().toStdString();
    }
    // A folder that went away shows its stored name once seen gone.
    QDir(home).removeRecursively();
    m.refresh();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return m.folderDisplayName() == m.folderName(); }));
    EXPECT_GE(shown.count(), 2);
    // The variable belongs to the whole process, so later tests would see the test's home. The
    // checks above are EXPECTs, which do not return early, so this line is reached even after a
    // failure.
    qputenv("HOME", realHome);
}

} // namespace

namespace {

TEST_F(ModelTest, AChangeThatCannotBeSavedIsSaidInTheSettingsUntilAChangeIsSavedAgain)
{
    // The settings live on a disk that the test fills and frees.
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    // Both stores keep their usual domains but live on the small disk, so filling it blocks the
    // program's own file and the family's alike.
    Platform::TypedSettings own(defaults.domain(), disk.path());
    Platform::TypedSettings suite(familyDefaults.domain(), disk.path());
    TestSupport::LogCapture log;
    Model m({ clock, own, suite, notifier, permissions, screens, loginItems, &dialogs, nullptr });
    QSignalSpy said(&m, &Model::settingsStatusChanged);
    m.setSoundEnabled(false);
    TestSupport::drainEvents();
    // This change was saved, so there is nothing to say yet.
    EXPECT_EQ(m.settingsStatus(), QString());

    disk.fill();
    // A change of the program's own file and one of the family's: each is refused.
    for (const auto& change : std::vector<std::function<void()>> { [&] { m.setSaveToFolder(true); },
             [&] { m.setRingDelay(0.4); }, [&] { m.setSoundEnabled(true); } }) {
        // The first change goes to the program's own file and the other two to the family's. The
        // events are drained because the result of a save is reported after the setter returns.
        change();
        TestSupport::drainEvents();
        EXPECT_EQ(m.settingsStatus(),
            QStringLiteral(
                "Your change could not be saved to the settings file. It holds until Snaprill quits."));
    }
    // The refused value still holds in memory: the sound was off before the loop and is on now.
    EXPECT_TRUE(m.soundEnabled());
    // Three refusals but one signal, because the text did not change after the first.
    EXPECT_EQ(said.count(), 1);
    // The family's file refused twice but is logged once.
    EXPECT_EQ(log.lines().filter(QStringLiteral("could not be saved")).size(), 2)
        << "once for each file: " << log.lines().join('\n').toStdString();

    // Room again: the line stays until every file holding an unsaved change has saved one.
    ASSERT_TRUE(QFile::remove(disk.file(QStringLiteral("filler"))));
    // Saves the family's file only. One good save must not hide that the other file still holds an
    // unsaved change.
    m.setRingDelay(0.5);
    TestSupport::drainEvents();
    EXPECT_FALSE(m.settingsStatus().isEmpty()) << "the program's own file has not saved yet";
    m.setSaveToFolder(false);
    TestSupport::drainEvents();
    EXPECT_EQ(m.settingsStatus(), QString());
    // A new reader of the same file, so the value has to come from the disk and not from the
    // model's copy.
    Platform::TypedSettings reread(familyDefaults.domain(), disk.path());
    EXPECT_EQ(reread.doubleValue(QStringLiteral("family.ringDelay")), 0.5);
}

} // namespace
