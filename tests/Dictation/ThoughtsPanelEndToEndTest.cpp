// The Thoughts panel as its user meets it, over a library of a few hundred thoughts left by
// earlier days: the recent thoughts opened from the panel's menu paste into the editor with a
// click; the history is searched, a thought read, a word of it selected and copied, its recording
// played and the word pasted at the cursor. Controls are found as a screen reader finds them and
// clicked with the mouse; keys are typed with xdotool.
#include "DesktopUserFixture.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/X11Desktop.h"
#include "QuillvoxProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <cmath>

using namespace std::chrono_literals;
using Quillvox::Thought;
using Quillvox::ThoughtState;

namespace {

// Anchored at both ends, since the program also titles a window "Quillvox thoughts tab", which an
// open-ended pattern would match too.
const QString kPanelTitle = QStringLiteral("^Quillvox thoughts$");
const QString kButton = QStringLiteral("push button");
// The one transcript containing "Kestrel": the search types that word, the double click selects
// it, and the clipboard and the editor are then compared with it.
const QString kKestrel = QStringLiteral("Kestrel hovering over the quarry at dawn, write it down");

// Blocks until xdotool exits. A program that cannot start or that crashes gives a negative code,
// so it answers false just as a failing command does.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class ThoughtsPanelEndToEnd : public ::testing::Test {
protected:
    // The order matters: the requirements come first so that an unfit machine skips before
    // anything is started, the status area runs before the program that puts its icon there, and
    // the library is on disk before the program starts. The body of the test does not run after a
    // fatal failure here, but TearDown does.
    void SetUp() override
    {
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));

        const auto panel = statusArea.start();
        ASSERT_FALSE(panel) << panel->toStdString();
        quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
        const auto installed = quillvox->installSpeechModel();
        ASSERT_FALSE(installed) << installed->toStdString();
        quillvox->writeSettings(false, false);
        seedLibrary();

        const auto editing = editor.start(workspace);
        ASSERT_FALSE(editing) << editing->toStdString();
        // Nothing follows "set ", so the field starts empty; the checks further down compare its
        // whole value, and leftover text would fail them.
        ASSERT_EQ(editor.ask("set "), QByteArray("set"));
        const auto started = quillvox->start();
        ASSERT_FALSE(started) << started->toStdString();
        // Both menu choices in the test go through this icon, so nothing can begin until it has
        // arrived.
        ASSERT_TRUE(statusArea.itemOf(quillvox->pid(), 20000))
            << "the program's icon never reached the panel\n"
            << quillvox->log().toStdString();
    }

    void TearDown() override
    {
        // The pointer is still null when SetUp skipped or failed before making the program, and
        // the program may have ended by itself.
        if (quillvox && quillvox->isRunning()) {
            const auto ended = quillvox->terminate();
            EXPECT_FALSE(ended) << ended->toStdString();
        }
    }

    // 300 thoughts, one a minute back from now: the newest three in the outbox, the rest in the
    // library; one, two hours old, with a recording of a tone.
    void seedLibrary()
    {
        QList<Thought> thoughts;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 300; ++i) {
            Thought thought;
            thought.id = QUuid::createUuid();
            // The extra five seconds put even the newest thought in the past. For i = 120 this is
            // 7205 seconds ago, the two-hour-old one.
            thought.createdAt = now.addSecs(-60 * qint64(i) - 5);
            thought.updatedAt = thought.createdAt;
            // Notes are numbered from 1, so i = 0 is "Library note 1" and i = 9 is "Library note
            // 10"; the Kestrel thought stands where note 121 would be.
            thought.transcript = i == 120
                ? kKestrel
                : QStringLiteral("Library note %1 about the garden and the shed").arg(i + 1);
            thought.state = ThoughtState::ready;
            thought.readyAt = thought.createdAt;
            thought.outboxEnteredAt = thought.createdAt;
            thought.localeIdentifier = QStringLiteral("en_US");
            if (i >= 3)
                thought.isArchived = true;
            if (i == 120) {
                // Set before audioPath() is asked, because that call is handed the thought and the
                // tone has to land where the program will look for it.
                thought.audioRelativePath
                    = thought.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
                writeTone(quillvox->audioPath(thought));
            }
            thoughts.append(thought);
        }
        // The thought of i = 0, whose transcript the test looks for in the recent list and expects
        // in the editor after the click.
        newest = thoughts.first();
        ASSERT_TRUE(QDir().mkpath(quillvox->dataFolder()));
        ASSERT_TRUE(TestSupport::writeFileBytes(
            quillvox->dataFolder() + QStringLiteral("/thoughts.json"), Thought::encodeList(thoughts)));
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    static void writeTone(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        Platform::SndfileAudioFiles files;
        QString error;
        auto writer = files.createForWriting(path, 16000, 1, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        // Three seconds of mono at 16000 samples a second, 48000 samples in all.
        std::vector<float> samples(16000 * 3);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.2f * float(std::sin(2 * M_PI * 440 * double(i) / 16000));
        ASSERT_TRUE(writer->write(samples.data(), qint64(samples.size()), &error)) << error.toStdString();
        writer->close();
    }

    // Empty when no such control turned up within the timeout, so callers assert on the result
    // before they click at it.
    std::optional<QRect> control(
        const QString& role, const QString& name, std::chrono::milliseconds timeout = 15s)
    {
        return settledControlFrame(quillvox->pid(), role, name, int(timeout.count()));
    }

    // Looks once, without waiting, so a caller expecting a change polls it. End a numbered prefix
    // with a space: "Library note 1 " does not match note 10 or note 100.
    bool listed(const QString& prefix) { return controlName(quillvox->pid(), kButton, prefix).has_value(); }

    // A failed assertion in here leaves only this helper; the calling test carries on and is
    // reported as failed.
    void shot(const QString& name)
    {
        const auto window = findWindow(quillvox->pid(), kPanelTitle, 10000);
        ASSERT_TRUE(window) << "the Thoughts panel is not on screen";
        // Once its opening has swung to its end (0.38 s).
        TestSupport::waitUntil([] { return false; }, 600ms);
        saveWindowShot(*window, name);
    }

    TestSupport::TempDir dir;
    StatusAreaUnderTest statusArea;
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    // Made in SetUp once the requirements are met. Declared after the folder and the status area,
    // so it is destroyed before them.
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    Thought newest;
};

// The blocks build on each other and cannot be reordered: the search leaves the Kestrel row to
// click, reading it opens the text, and the word selected there is what the last block pastes.
// Each SCOPED_TRACE names the step in a failure message.
TEST_F(ThoughtsPanelEndToEnd, RecentThoughtsPasteAndTheHistoryIsSearchedReadCopiedPlayedAndPasted)
{
    {
        SCOPED_TRACE("the recent thoughts: a click pastes into the field in front");
        const auto chosen = statusArea.choose(quillvox->pid(), QStringLiteral("Show Recent Thoughts"));
        ASSERT_FALSE(chosen) << chosen->toStdString();
        const auto row = control(kButton, newest.transcript);
        ASSERT_TRUE(row) << "the newest thought is not listed\n" << quillvox->log().toStdString();
        // Note 10 is i = 9, past the three thoughts that are not archived.
        EXPECT_FALSE(listed(QStringLiteral("Library note 10 "))) << "an archived thought is in the outbox";
        shot(QStringLiteral("thoughts-recent"));
        ASSERT_TRUE(clickAt(*row));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.value() == newest.transcript; }, 20s))
            << "the field holds \"" << editor.value().toStdString() << "\"\n"
            << quillvox->log().toStdString();
    }
    // Emptied again, because the last block expects the field to hold the single word and the
    // first paste is still in it.
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    {
        SCOPED_TRACE("the history: searched");
        const auto chosen = statusArea.choose(quillvox->pid(), QStringLiteral("View History"));
        ASSERT_FALSE(chosen) << chosen->toStdString();
        const auto search = control(QStringLiteral("text"), QStringLiteral("Find a thought"));
        ASSERT_TRUE(search) << "no search field\n" << quillvox->log().toStdString();
        shot(QStringLiteral("thoughts-library"));
        ASSERT_TRUE(clickAt(*search));
        // The panel takes the keyboard for the search, and only then.
        const auto window = findWindow(quillvox->pid(), kPanelTitle, 10000);
        ASSERT_TRUE(window);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedWindow() == window; }, 10s))
            << "the panel never took the keyboard";
        // Typed in lower case while the transcript has a capital K, so the search must also ignore
        // case to find it.
        for (const char* key : { "k", "e", "s", "t", "r", "e", "l" })
            ASSERT_TRUE(typeKeys(QString::fromLatin1(key)));
        // Note 1 is the newest thought and does not contain the typed word, so its leaving the
        // list shows that the filter has been applied.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !listed(QStringLiteral("Library note 1 ")); }, 10s))
            << "the search left the other thoughts listed";
        shot(QStringLiteral("thoughts-search"));
    }
    // Kept outside the block because the recording's menu is opened later by a right click on this
    // same row.
    std::optional<QRect> row;
    {
        SCOPED_TRACE("read and a word copied");
        row = control(kButton, kKestrel);
        ASSERT_TRUE(row);
        ASSERT_TRUE(clickAt(*row));
        const auto text = control(QStringLiteral("label"), QStringLiteral("Thought text"));
        ASSERT_TRUE(text) << "the reader's text is not shown";
        // A double click on the first word selects it; the copy key copies it.
        const QPoint word = text->topLeft() + QPoint(14, 10);
        // With --sync the pointer has arrived before the clicks begin; two clicks of button 1, 90
        // ms apart, make the double click.
        ASSERT_TRUE(
            xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(word.x()),
                QString::number(word.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("90"), QStringLiteral("1") }));
        ASSERT_TRUE(typeKeys(QStringLiteral("ctrl+c")));
        // Declared outside the poll so that the failure message can show what was last read.
        QString copied;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                copied = QGuiApplication::clipboard()->text();
                return copied == QStringLiteral("Kestrel");
            },
            10s))
            << "the clipboard holds \"" << copied.toStdString() << "\"";
        shot(QStringLiteral("thoughts-reader-selection"));
    }
    {
        SCOPED_TRACE("its recording played through the sound server");
        // Taken before the menu is opened, so that only log lines written from here on count as
        // the playback.
        const int from = quillvox->lineCount();
        const QPoint at = row->center();
        // A right click opens the thought's menu: Copy, Pin, Read, Play recording, ... chosen with
        // the keys once it is up.
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3") }));
        // The condition never holds, which makes this a plain pause of 700 ms for the menu to
        // open; keys sent earlier could miss it.
        TestSupport::waitUntil([] { return false; }, 700ms);
        // The first Down lands on Copy, so the fourth reaches Play recording and Return chooses
        // it. A new entry above it changes this count.
        for (const char* key : { "Down", "Down", "Down", "Down", "Return" })
            ASSERT_TRUE(typeKeys(QString::fromLatin1(key)));
        EXPECT_TRUE(quillvox->waitForLine(QStringLiteral("Playing the recording of thought"), from, 10000))
            << quillvox->log().toStdString();
    }
    {
        SCOPED_TRACE("the selected word pasted at the cursor");
        const auto paste = control(kButton, QStringLiteral("Paste at cursor"));
        ASSERT_TRUE(paste);
        ASSERT_TRUE(clickAt(*paste));
        // The whole value must be "Kestrel": with a word selected the button pastes that word, not
        // the full transcript.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.value() == QStringLiteral("Kestrel"); }, 20s))
            << "the field holds \"" << editor.value().toStdString() << "\"\n"
            << quillvox->log().toStdString();
    }
}

} // namespace
