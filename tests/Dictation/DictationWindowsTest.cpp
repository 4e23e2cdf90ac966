// The dictation program's windows as a user meets them on the test desktop: a new user is
// welcomed, gets the speech model from the welcome window and dictates at once; a user records
// another shortcut in the settings window and dictates with it. The program's status icon sits in
// the panel's status area, its controls are found as a screen reader finds them and clicked with
// the mouse, keys are typed with xdotool.
#include "DesktopUserFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "QuillvoxProcessFixture.h"
#include "SpokenPhraseFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

const QString kWelcomeTitle = QStringLiteral("^Quillvox$");
const QString kSettingsTitle = QStringLiteral("^Quillvox Settings$");
const QString kButton = QStringLiteral("push button");

class DictationWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xwininfo")));
        TOVREN_REQUIRE(missingSpeechTools());
        if (!QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us/mdef")))
            GTEST_SKIP() << "needs the pocketsphinx-en-us package, the model a new user installs";

        const auto panel = statusArea.start();
        ASSERT_FALSE(panel) << panel->toStdString();
        quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
        const auto made = SpokenPhrase::first().synthesise(wav());
        ASSERT_FALSE(made) << made->toStdString();
    }

    QString wav() const { return dir.file(QStringLiteral("phrase.wav")); }

    // Starts the editor first, so that it is the window the program's windows hand the focus
    // back to, then the program.
    void startEditorThenProgram()
    {
        const auto editing = editor.start(workspace);
        ASSERT_FALSE(editing) << editing->toStdString();
        ASSERT_EQ(editor.ask("set "), QByteArray("set"));
        const auto started = quillvox->start();
        ASSERT_FALSE(started) << started->toStdString();
        ASSERT_TRUE(statusArea.itemOf(quillvox->pid(), 20000))
            << "the program's icon never reached the panel\n"
            << quillvox->log().toStdString();
    }

    bool editorInFront()
    {
        return TestSupport::waitUntil([&] { return workspace.frontmostProcess() == editor.pid(); }, 10s);
    }

    // Waits until the editor's field holds the phrase's words.
    void expectPhraseInTheEditor()
    {
        QString field;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                field = editor.value();
                return !field.trimmed().isEmpty();
            },
            60s))
            << "nothing reached the field\nquillvox said:\n"
            << quillvox->log().toStdString();
        EXPECT_EQ(SpokenPhrase::first().missingFrom(field).join(QLatin1Char(' ')), QString())
            << "the field holds \"" << field.toStdString() << "\"";
    }

    // The program's control, waiting for it to show.
    std::optional<QRect> control(const QString& name, std::chrono::milliseconds timeout = 20s)
    {
        return settledControlFrame(quillvox->pid(), kButton, name, int(timeout.count()));
    }

    TestSupport::TempDir dir;
    StatusAreaUnderTest statusArea;
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
};

TEST_F(DictationWindows, ANewUserGetsTheModelFromTheWelcomeAndDictatesAtOnce)
{
    quillvox->writeNewUserSettings();
    startEditorThenProgram();

    const auto welcome = findWindow(quillvox->pid(), kWelcomeTitle, 20000);
    ASSERT_TRUE(welcome) << "no welcome window\n" << quillvox->log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focusedWindow() == welcome; }, 10s))
        << "the welcome window does not have the focus";
    // Microphone, speech and Accessibility are there on the test desktop: the model is next.
    ASSERT_TRUE(control(QStringLiteral("Download speech model"))) << quillvox->log().toStdString();
    saveWindowShot(*welcome, QStringLiteral("Welcome-first-start"));
    EXPECT_FALSE(QFileInfo::exists(quillvox->speechModelFolder())) << "nothing is installed without asking";

    // The step button holds the keyboard: Space takes the step.
    ASSERT_TRUE(typeKeys(QStringLiteral("space")));
    ASSERT_TRUE(control(QStringLiteral("Let\u2019s try it"), 120s)) << "the model never became ready\n"
                                                                    << quillvox->log().toStdString();
    saveWindowShot(*welcome, QStringLiteral("Welcome-model-ready"));
    EXPECT_TRUE(QFileInfo::exists(quillvox->speechModelFolder()));

    // Trying it closes the window, hands the focus back and starts the first dictation.
    const int from = quillvox->lineCount();
    ASSERT_TRUE(typeKeys(QStringLiteral("space")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !isWindowShown(*welcome); }, 10s));
    EXPECT_TRUE(editorInFront()) << "the focus did not come back to the editor";
    EXPECT_EQ(quillvox->settingsValue(QStringLiteral("hasSeenWelcomeV02")), QVariant(true));
    ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("stage=audioReady"), from, 20000))
        << "no recording started\n"
        << quillvox->log().toStdString();
    MicrophoneFeed feed;
    const auto played = feed.play(wav());
    ASSERT_FALSE(played) << played->toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !feed.isPlaying(); }, 60s));
    const auto stopped = statusArea.choose(quillvox->pid(), QStringLiteral("Stop Recording"));
    ASSERT_FALSE(stopped) << stopped->toStdString();
    expectPhraseInTheEditor();

    // Welcomed once: the next start opens no window.
    const auto ended = quillvox->terminate();
    ASSERT_FALSE(ended) << ended->toStdString();
    const auto again = quillvox->start();
    ASSERT_FALSE(again) << again->toStdString();
    ASSERT_TRUE(statusArea.itemOf(quillvox->pid(), 20000));
    EXPECT_FALSE(findWindow(quillvox->pid(), kWelcomeTitle, 2000));
}

TEST_F(DictationWindows, AShortcutRecordedInTheSettingsStartsTheNextDictation)
{
    const auto installed = quillvox->installSpeechModel();
    ASSERT_FALSE(installed) << installed->toStdString();
    quillvox->writeSettings(/*pasteOnStop=*/true, /*copyOnStop=*/false);
    startEditorThenProgram();
    const auto labels = statusArea.menuLabels(quillvox->pid());
    ASSERT_TRUE(labels);
    EXPECT_TRUE(labels->contains(QStringLiteral("Settings…")))
        << labels->join(QLatin1Char('|')).toStdString();

    const auto opened = statusArea.choose(quillvox->pid(), QStringLiteral("Settings…"));
    ASSERT_FALSE(opened) << opened->toStdString();
    const auto settings = findWindow(quillvox->pid(), kSettingsTitle, 20000);
    ASSERT_TRUE(settings) << "no settings window\n" << quillvox->log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focusedWindow() == settings; }, 10s));
    const auto keys = control(QStringLiteral("Ctrl Alt D"));
    ASSERT_TRUE(keys) << "the shortcut row does not show Ctrl Alt D";
    saveWindowShot(*settings, QStringLiteral("Settings-window"));

    // A click on the key caps, then the right Alt key alone: saved when it goes up.
    ASSERT_TRUE(clickAt(*keys));
    ASSERT_TRUE(control(QStringLiteral("Type shortcut"), 10s)) << "the row is not listening";
    saveWindowShot(*settings, QStringLiteral("Settings-recording-shortcut"));
    ASSERT_TRUE(typeKeys(QStringLiteral("Alt_R")));
    std::optional<QString> aloneName;
    TestSupport::waitUntil(
        [&] {
            aloneName = controlName(quillvox->pid(), kButton, QStringLiteral("Right "));
            return aloneName.has_value();
        },
        10s);
    ASSERT_TRUE(aloneName) << "the lone Alt is not shown\n" << quillvox->log().toStdString();
    const auto alone = control(*aloneName);
    ASSERT_TRUE(alone);
    EXPECT_EQ(
        RecordingShortcut::decode(quillvox->settingsValue(QStringLiteral("recordingShortcut")).toByteArray()),
        (RecordingShortcut { 61, 0, QStringLiteral("Right \u2325") }));

    // Again, with a combination: saved when E goes up.
    ASSERT_TRUE(clickAt(*alone));
    ASSERT_TRUE(control(QStringLiteral("Type shortcut"), 10s)) << "the row is not listening";
    ASSERT_TRUE(playChord({ QStringLiteral("ctrl"), QStringLiteral("shift") }, QStringLiteral("e")));
    ASSERT_TRUE(control(QStringLiteral("Ctrl Shift E"), 10s)) << "the new shortcut is not shown\n"
                                                              << quillvox->log().toStdString();
    saveWindowShot(*settings, QStringLiteral("Settings-new-shortcut"));
    const auto stored = RecordingShortcut::decode(
        quillvox->settingsValue(QStringLiteral("recordingShortcut")).toByteArray());
    EXPECT_EQ(stored,
        (RecordingShortcut {
            14, RecordingShortcut::kCommand | RecordingShortcut::kShift, QStringLiteral("E") }));

    // Closed as the window manager closes windows; the editor gets the focus back.
    ASSERT_TRUE(typeKeys(QStringLiteral("alt+F4")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !isWindowShown(*settings); }, 10s));
    ASSERT_TRUE(editorInFront()) << "the focus did not come back to the editor";

    // The old keys do nothing now; the new ones dictate.
    const int from = quillvox->lineCount();
    ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+alt+d")));
    EXPECT_FALSE(quillvox->waitForLine(QStringLiteral("stage="), from, 1500))
        << "the old shortcut still records";
    quillvox->useShortcutKeys(QStringLiteral("ctrl+shift+e"));
    QString error;
    ASSERT_TRUE(quillvox->dictate(wav(), &error)) << error.toStdString();
    expectPhraseInTheEditor();
    const auto ended = quillvox->terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

} // namespace
