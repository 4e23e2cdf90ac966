// The dictation program as its user meets it: a field focused in another program, the shortcut
// held, words spoken into the microphone, the shortcut released — and the words in the field,
// or on the clipboard when the field changed meanwhile.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/X11Desktop.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"
#include "QuillvoxProcessFixture.h"
#include "SpokenPhraseFixture.h"
#include "support/FieldWindow.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <sched.h>

using namespace std::chrono_literals;
using Quillvox::Thought;
using Quillvox::ThoughtState;

namespace {

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(missingSpeechTools());

        quillvox = std::make_unique<QuillvoxUnderTest>(dir.file(QStringLiteral("user")));
        configure(*quillvox);
        const auto installed = quillvox->installSpeechModel();
        ASSERT_FALSE(installed) << installed->toStdString();
        quillvox->writeSettings(/*pasteOnStop=*/pastes(), /*copyOnStop=*/true);
        for (const SpokenPhrase* phrase : { &SpokenPhrase::first(), &SpokenPhrase::second() }) {
            const auto made = phrase->synthesise(wav(*phrase));
            ASSERT_FALSE(made) << made->toStdString();
        }
        const auto started = quillvox->start();
        ASSERT_FALSE(started) << started->toStdString();
        // The pill is on screen while the user dictates.
        ASSERT_TRUE(
            TestSupport::waitUntil([] { return QuillvoxUnderTest::shownWindow(kPill).has_value(); }, 10s))
            << "the recorder pill never showed\n"
            << quillvox->log().toStdString();
        // The editor comes up after the program, so it is in front with its field focused.
        if (const auto failure = editor.start(workspace))
            FAIL() << failure->toStdString();
    }

    static inline const QString kPill = QStringLiteral("Quillvox recorder");

    // Notes every moment another program than the editor is in front, while it lives.
    struct FocusWatch {
        explicit FocusWatch(Platform::Workspace& workspace, qint64 editor)
        {
            timer.setInterval(25);
            QObject::connect(&timer, &QTimer::timeout, [&workspace, editor, this] {
                const auto front = workspace.frontmostProcess();
                ++samples;
                if (front != editor)
                    others.append(front.value_or(0));
            });
            timer.start();
        }
        QTimer timer;
        int samples = 0;
        QList<qint64> others;
    };
    virtual void configure(QuillvoxUnderTest&) { }
    virtual bool pastes() const { return true; }

    QString wav(const SpokenPhrase& phrase) const
    {
        return dir.file(
            &phrase == &SpokenPhrase::first() ? QStringLiteral("first.wav") : QStringLiteral("second.wav"));
    }

    // Empties the editor's field and waits until the desktop sees it focused and empty, as the
    // program will when it captures where to paste.
    void emptyTheField()
    {
        ASSERT_EQ(editor.ask("set "), QByteArray("set"));
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                const auto target = TextInsertionService::captureTarget(accessibility, workspace);
                return target && target->pid == editor.pid() && target->value == QString();
            },
            10s))
            << "the editor's empty field never showed up focused on the accessibility bus";
    }

    void dictate(const SpokenPhrase& phrase, const std::function<void()>& beforeRelease = {})
    {
        QString error;
        ASSERT_TRUE(quillvox->dictate(wav(phrase), &error, beforeRelease)) << error.toStdString();
    }

    std::optional<Thought> waitForThought(
        int count, std::chrono::milliseconds timeout,
        const std::function<bool(const Thought&)>& done = [](const Thought&) { return true; })
    {
        std::optional<Thought> found;
        TestSupport::waitUntil(
            [&] {
                const auto thoughts = quillvox->thoughts();
                if (!thoughts || thoughts->size() < count)
                    return false;
                // Whatever the order of the list, the new thought is the one not seen before.
                for (const Thought& thought : *thoughts) {
                    if (!known.contains(thought.id) && done(thought)) {
                        found = thought;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        if (found)
            known.insert(found->id);
        return found;
    }

    void expectKeptAudio(const Thought& thought)
    {
        const QFileInfo audio(quillvox->audioPath(thought));
        EXPECT_TRUE(audio.exists()) << audio.filePath().toStdString();
        EXPECT_EQ(audio.suffix(), QStringLiteral("caf"));
        EXPECT_GT(audio.size(), 0);
        EXPECT_GT(thought.duration, 1.0);
    }

    bool logHas(const QString& needle, int from)
    {
        const auto& lines = quillvox->lines();
        return std::any_of(
            lines.begin() + from, lines.end(), [&](const LogLine& l) { return l.text.contains(needle); });
    }

    TestSupport::TempDir dir;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    EditorUnderTest editor;
    QSet<QUuid> known;
};

TEST_F(DictationEndToEnd, SpokenWordsArePastedWhereTheFocusIsAtTheStop)
{
    {
        SCOPED_TRACE("first dictation: pasted into the unchanged field");
        emptyTheField();
        const int from = quillvox->lineCount();
        // The pill opens and shows the words, and never takes the focus from the editor. The
        // first dictation after a start shows them while the user speaks, as every later one.
        FocusWatch focus(workspace, editor.pid());
        bool liveBeforeRelease = false;
        dictate(SpokenPhrase::first(), [&] {
            liveBeforeRelease
                = quillvox->waitForLine(QStringLiteral("Live words shown"), from, 10000).has_value();
        });
        EXPECT_TRUE(liveBeforeRelease) << "the first dictation showed no live words while it recorded";
        // One paste puts the whole text in at once.
        QString field;
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                field = editor.value();
                return !field.isEmpty();
            },
            60s))
            << "nothing reached the field\nquillvox said:\n"
            << quillvox->log().toStdString();
        EXPECT_EQ(SpokenPhrase::first().missingFrom(field).join(QLatin1Char(' ')), QString())
            << "the field holds \"" << field.toStdString() << "\"";
        ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("Receipt: Pasted"), from, 20000))
            << quillvox->log().toStdString();
        EXPECT_TRUE(quillvox->waitForLine(QStringLiteral("stage=visualAcknowledged"), from, 0))
            << "the pill never showed the recording";
        EXPECT_GT(focus.samples, 10);
        EXPECT_TRUE(focus.others.isEmpty())
            << "another window came to the front: pid " << focus.others.first();
        focus.timer.stop();

        // Placed and confirmed: the thought is kept as used, with its recording.
        const auto thought
            = waitForThought(1, 10s, [](const Thought& t) { return t.state == ThoughtState::used; });
        ASSERT_TRUE(thought) << "thoughts.json never held the used thought";
        EXPECT_EQ(thought->transcript.trimmed(), field.trimmed());
        EXPECT_TRUE(thought->readyAt && thought->usedAt);
        EXPECT_FALSE(thought->errorMessage);
        expectKeptAudio(*thought);
    }
    {
        // The text arrives within moments of the release, so the field is changed while the
        // user still holds the key: the field as it is at the stop is where the text goes.
        SCOPED_TRACE("second dictation: the field changed during the recording");
        emptyTheField();
        const int from = quillvox->lineCount();
        dictate(
            SpokenPhrase::second(), [&] { ASSERT_EQ(editor.ask("set typed meanwhile"), QByteArray("set")); });
        ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("Receipt: Pasted"), from, 60000))
            << quillvox->log().toStdString();
        const auto thought
            = waitForThought(2, 10s, [](const Thought& t) { return t.state == ThoughtState::used; });
        ASSERT_TRUE(thought) << "thoughts.json never held the second used thought";
        EXPECT_EQ(editor.value(), QStringLiteral("typed meanwhile") + thought->transcript);
        EXPECT_EQ(SpokenPhrase::second().missingFrom(thought->transcript).join(QLatin1Char(' ')), QString())
            << "transcript \"" << thought->transcript.toStdString() << "\"";
        expectKeptAudio(*thought);
        // Copied too: the program owns the clipboard now; reading it asks the program.
        QString clipboard;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                clipboard = QGuiApplication::clipboard()->text();
                return clipboard == thought->transcript;
            },
            10s))
            << "the clipboard holds \"" << clipboard.toStdString() << "\"";
    }
    {
        SCOPED_TRACE("a second copy of the program");
        const auto copy = quillvox->startAnotherCopy();
        ASSERT_TRUE(copy->waitForStarted(10000));
        ASSERT_TRUE(copy->waitForFinished(10000)) << "the second copy kept running";
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(copy->readAll()).trimmed().toStdString(),
            "Quillvox is already running: activated the running one.");
        TestSupport::drainEvents();
        EXPECT_TRUE(quillvox->isRunning()) << "the first copy ended too";
        EXPECT_TRUE(quillvox->ownsBusName());
    }
    // Both placements read and wrote the field through the accessibility library, never on the
    // main thread.
    EXPECT_FALSE(quillvox->log().contains(QLatin1String(Platform::AtSpiAccessibility::kAskedOnMainThread)))
        << quillvox->log().toStdString();
    const auto ended = quillvox->terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

// A terminal in front, as a developer dictates a command: the words reach the program running
// in it, pasted the way terminals take a paste (Ctrl+Shift+V).
class DictationIntoATerminal : public DictationEndToEnd { };

TEST_F(DictationIntoATerminal, SpokenWordsReachTheProgramRunningInTheTerminal)
{
    TOVREN_REQUIRE(FieldWindow::missingPython());
    FieldWindow terminal(QStringLiteral(TOVREN_TERMINAL_WINDOW), dir.file(QStringLiteral("terminal.txt")));
    ASSERT_TRUE(terminal.waitUntilReady(30s).startsWith("ready"))
        << "the terminal window never came up focused";
    const int from = quillvox->lineCount();
    dictate(SpokenPhrase::first());
    QString text;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            text = terminal.text();
            return SpokenPhrase::first().missingFrom(text).isEmpty();
        },
        60s))
        << "the terminal's program got \"" << text.toStdString() << "\"\nquillvox said:\n"
        << quillvox->log().toStdString();
    EXPECT_TRUE(quillvox->waitForLine(QStringLiteral("Receipt: Pasted"), from, 20000))
        << quillvox->log().toStdString();
    EXPECT_TRUE(terminal.end());
}

// A window whose field holds styled text before the caret ("Note: "), as in a note or a letter
// being written: the words land at the caret. The window writes what its field holds to a file,
// so the words are read back through its own toolkit.
struct FieldWindowCase {
    const char* name;
    // A rich-text field: a GTK text view holding styled text, which the desktop knows as a
    // multi-line editable text. An office document: LibreOffice Writer, whose text the desktop
    // knows as an editable paragraph of the document.
    const char* script;
    const char* program;
    QByteArray ready;
    std::chrono::seconds upTo;
};

const FieldWindowCase kFieldWindows[] = {
    { "richText", TOVREN_RICH_TEXT_WINDOW, nullptr, "ready text editable multi-line", 30s },
    { "officeDocument", TOVREN_OFFICE_WINDOW, "soffice", "ready paragraph editable", 120s },
};

class DictationIntoAWindow : public DictationEndToEnd,
                             public ::testing::WithParamInterface<FieldWindowCase> { };

TEST_P(DictationIntoAWindow, SpokenWordsLandAfterWhatTheFieldHeldAtTheCaret)
{
    const FieldWindowCase& field = GetParam();
    TOVREN_REQUIRE(FieldWindow::missingPython());
    if (field.program)
        TOVREN_REQUIRE(TestSupport::missingProgram(QString::fromLatin1(field.program)));
    FieldWindow window(QString::fromLatin1(field.script), dir.file(QStringLiteral("field.txt")),
        { dir.file(QStringLiteral("profile")) });
    ASSERT_EQ(window.waitUntilReady(field.upTo), field.ready) << "the window never came up focused";

    const int from = quillvox->lineCount();
    dictate(SpokenPhrase::first());
    QString text;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            text = window.text();
            return SpokenPhrase::first().missingFrom(text).isEmpty();
        },
        60s))
        << "the field holds \"" << text.toStdString() << "\"\nquillvox said:\n"
        << quillvox->log().toStdString();
    // At the caret, after what the field held.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Note: "))) << text.toStdString();
    EXPECT_TRUE(quillvox->waitForLine(QStringLiteral("Receipt: Pasted"), from, 20000))
        << quillvox->log().toStdString();
    EXPECT_TRUE(window.end());
}

INSTANTIATE_TEST_SUITE_P(Windows, DictationIntoAWindow, ::testing::ValuesIn(kFieldWindows),
    [](const ::testing::TestParamInfo<FieldWindowCase>& info) { return std::string(info.param.name); });

// An editable web page, as in a note written in a browser: the desktop knows its rich text as an
// editable section. The page shows what it holds in its window's title.
class DictationIntoAWebPage : public DictationEndToEnd { };

TEST_F(DictationIntoAWebPage, SpokenWordsLandInTheEditableSectionAtTheCaret)
{
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("chromium")));
    // With its accessibility on, the browser needs more than two processors beside the test
    // desktop to answer the accessibility bus within the program's bounds (on two it took 4-9 s
    // to say which field has the focus, and longer to show the pasted words).
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) < 4)
        GTEST_SKIP() << "the browser needs four processors here, this run has " << CPU_COUNT(&processors);
    QProcess browser;
    // The browser runs as the test's user, which may be root on a build machine: without its
    // sandbox, in a profile of its own, drawing without a graphics card, and with its pages
    // always telling the desktop what they hold.
    browser.start(QStringLiteral("chromium"),
        { QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--force-renderer-accessibility"),
            QStringLiteral("--user-data-dir=") + dir.file(QStringLiteral("browser")),
            QStringLiteral("--new-window"),
            QUrl::fromLocalFile(QStringLiteral(TOVREN_EDITABLE_PAGE)).toString() });
    ASSERT_TRUE(browser.waitForStarted(10000));
    const auto holds = [] {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Holds: "),
                QStringLiteral("getwindowname") });
        xdotool.waitForFinished(5000);
        static const QRegularExpression page(QStringLiteral("^Holds: (.*) - Chromium$"));
        const auto match = page.match(QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed());
        return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holds() == QStringLiteral("Note:"); }, 60s))
        << "the page never came up focused";

    // The browser on the test desktop now and then stops answering the accessibility bus for
    // seconds (about one run in six here, and for a whole run of the suite once): the program then
    // rightly keeps the thought ("Saved — couldn't paste") when it cannot find the field in time,
    // or pastes and cannot see the words arrive within its poll ("Paste sent", a paste all the
    // same). A kept thought gets another try, up to three; a paste must then be in the page at the
    // caret. That the program sees pasted words arrive is shown with the toolkits that answer at
    // once (the rich-text field, the office document, the terminal).
    const auto pasted = [](const LogLine& line) {
        return line.text.endsWith(QStringLiteral("Receipt: Pasted"))
            || line.text.endsWith(QStringLiteral("Receipt: Paste sent"));
    };
    std::optional<LogLine> receipt;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int from = quillvox->lineCount();
        dictate(SpokenPhrase::first());
        receipt = quillvox->waitForLine(QStringLiteral("Receipt: "), from, 60000);
        ASSERT_TRUE(receipt) << quillvox->log().toStdString();
        if (pasted(*receipt))
            break;
    }
    ASSERT_TRUE(pasted(*receipt)) << quillvox->log().toStdString();
    QString text;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            text = holds().value_or(QString());
            return SpokenPhrase::first().missingFrom(text).isEmpty();
        },
        60s))
        << "the page holds \"" << text.toStdString() << "\"\nquillvox said:\n"
        << quillvox->log().toStdString();
    // At the caret, after what the note held.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Note: "))) << text.toStdString();
    browser.terminate();
    if (!browser.waitForFinished(10000)) {
        browser.kill();
        browser.waitForFinished(5000);
    }
}

class DictationAtTheDefaultLogLevel : public DictationEndToEnd {
protected:
    void configure(QuillvoxUnderTest& program) override { program.useDefaultLogLevel(); }
};

TEST_F(DictationAtTheDefaultLogLevel, ADictationLeavesNoTraceLinesInTheTerminal)
{
    emptyTheField();
    const int from = quillvox->lineCount();
    dictate(SpokenPhrase::first());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !editor.value().isEmpty(); }, 60s))
        << "nothing reached the field\nquillvox said:\n"
        << quillvox->log().toStdString();
    // Whatever the program still does after the paste (its receipt, the clipboard given back)
    // has had its time.
    const auto thought
        = waitForThought(1, 10s, [](const Thought& t) { return t.state == ThoughtState::used; });
    ASSERT_TRUE(thought);
    TestSupport::waitUntil([] { return false; }, 1s);

    // Only the start-up stages the test turned on; no other debug or info line, from the start
    // of the program to the end of the dictation.
    static const QRegularExpression chatter(QStringLiteral("^(debug|info) "));
    QStringList traces;
    for (const LogLine& line : quillvox->lines()) {
        if (chatter.match(line.text).hasMatch()
            && !line.text.contains(QStringLiteral(" com.larkwen.quillvox.CaptureStartup: ")))
            traces.append(line.text);
    }
    EXPECT_EQ(traces, QStringList {}) << "quillvox said:\n" << quillvox->log().toStdString();
    // The test desktop has no status area: the program said so once, with how to reach it.
    const QStringList noPanel
        = quillvox->log().split(QLatin1Char('\n')).filter(QStringLiteral("no status area"));
    ASSERT_EQ(noPanel.size(), 1) << quillvox->log().toStdString();
    EXPECT_TRUE(noPanel[0].startsWith(
        QStringLiteral("warning com.larkwen.quillvox.app: Quillvox is running without a "
                       "panel icon: this desktop has no status area. Hold Ctrl+Alt+D to "
                       "dictate.")))
        << noPanel[0].toStdString();
    EXPECT_GT(quillvox->lineCount(), from) << "the start-up stages the test waits for were logged";
}

// The text is only copied: the thought stays among the recent ones, where the bubble shows it.
class DictationIntoTheOutbox : public DictationEndToEnd {
protected:
    bool pastes() const override { return false; }

    static bool pointerTo(QPoint at)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                   { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) })
            == 0;
    }
    static QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    static void save(const QImage& image, const QString& name)
    {
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static inline const QString kTab = QStringLiteral("Quillvox thoughts tab");
    static inline const QString kBubble = QStringLiteral("Quillvox thought bubble");
    static inline const QString kThoughts = QStringLiteral("Quillvox thoughts");
};

TEST_F(DictationIntoTheOutbox, AFinishedDictationFliesFromThePillToTheTabThatAppearsBesideIt)
{
    const auto pill = QuillvoxUnderTest::shownWindow(kPill);
    ASSERT_TRUE(pill);
    // The tab shows as the pointer nears the pill (the choice of a user who has been welcomed),
    // and keeps out of sight otherwise.
    ASSERT_TRUE(pointerTo(QPoint(20, 20)));
    EXPECT_FALSE(TestSupport::waitUntil([] { return QuillvoxUnderTest::shownWindow(kTab).has_value(); }, 1s));
    ASSERT_TRUE(pointerTo(pill->center()));
    std::optional<QRect> tab;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return (tab = QuillvoxUnderTest::shownWindow(kTab)).has_value(); }, 5s))
        << "the tab never showed beside the pill";
    EXPECT_EQ(tab->size(), QSize(76, 29));
    EXPECT_NEAR(tab->center().x(), pill->center().x(), 1);
    EXPECT_LT(tab->center().y(), pill->center().y()) << "above a pill at the bottom of the screen";
    EXPECT_LT(pill->center().y() - tab->center().y(), 40);
    save(screen().copy(pill->adjusted(-100, -100, 100, 20)), QStringLiteral("tab-beside-the-pill"));

    // The dictation: when its thought is ready, a bead flies from the pill to the tab.
    std::optional<QRect> bubble;
    QImage flying;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (bubble)
            return;
        bubble = QuillvoxUnderTest::shownWindow(kBubble);
        if (bubble)
            flying = screen();
    });
    watch.start();
    dictate(SpokenPhrase::first());
    const auto thought
        = waitForThought(1, 60s, [](const Thought& t) { return t.state == ThoughtState::ready; });
    ASSERT_TRUE(thought) << "the thought never turned ready\n" << quillvox->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bubble.has_value(); }, 10s)) << "no bubble flew";
    watch.stop();
    save(flying.copy(pill->adjusted(-100, -100, 100, 20)), QStringLiteral("bubble-from-the-pill"));
    // Its window reaches 20 points beyond the pill's centre and the tab's first bead.
    EXPECT_NEAR(bubble->left(), pill->center().x() - 20, 2);
    EXPECT_NEAR(bubble->top(), tab->center().y() - 20, 2);
    EXPECT_NEAR(bubble->bottom(), pill->center().y() - 9 + 20, 2);
    // It is gone after its flight, and the tab stays while the pointer is near.
    EXPECT_TRUE(TestSupport::waitUntil([] { return !QuillvoxUnderTest::shownWindow(kBubble); }, 3s));
    EXPECT_TRUE(QuillvoxUnderTest::shownWindow(kTab).has_value());

    // A click on the tab opens the Thoughts, which the program remembers for its next start. The
    // tab takes clicks once its move after the dictation has ended (a click during the move goes
    // to the window below, as it should), which on a loaded machine can come after the flight:
    // the click is made again while the Thoughts have not opened.
    ASSERT_FALSE(QuillvoxUnderTest::shownWindow(kThoughts)) << "the Thoughts were open before the click";
    bool opened = false;
    for (int click = 0; click < 5 && !opened; ++click) {
        ASSERT_TRUE(pointerTo(tab->center()));
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") }),
            0);
        opened = TestSupport::waitUntil(
            [] { return QuillvoxUnderTest::shownWindow(kThoughts).has_value(); }, 2s);
    }
    EXPECT_TRUE(opened) << "the click on the tab did not open the Thoughts";
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return quillvox->settingsValue(QStringLiteral("thoughts.visible")).toBool(); }, 5s))
        << "the program does not remember that the Thoughts are open";
    const auto ended = quillvox->terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

} // namespace
