// The clipboard chooser flow by flow, as a user meets it on the test desktop with the built
// program and a real editor in front: what a resting pointer and the keys select, the keys after a
// preview, a click and a paste, the panel as its list changes (also when the settings clear the
// history under it), the clip detail over the chooser and with a clip of many megabytes, file
// rows, and the end of a hold over a row that cannot be pasted.
#include "DesktopFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellProcessFixture.h"
#include "support/FieldWindow.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString kShortcut = QStringLiteral("super+shift+v");
const QString kChooser = QStringLiteral("Stashwell");
const QString kPreview = QStringLiteral("Clip preview");
// The chooser's own colour, as its header and body are drawn.
const QColor kSurface(230, 225, 218);
// Where the chooser opens: centred on the resting pointer, in the middle of the screen.
const QPoint kMiddle(960, 540);

ClipSnapshot text(const QByteArray& bytes, const QDateTime& at)
{
    return ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), bytes } } } }, at,
        QStringLiteral("a11y_test_editor") };
}

class ChooserFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        ASSERT_TRUE(moveTo(QPoint(1, 1)));
        stashwell
            = std::make_unique<StashwellUnderTest>(dir.file(QStringLiteral("user")), desktop->environment());
        stashwell->writeSettings();
    }

    void TearDown() override
    {
        if (stashwell && stashwell->isRunning())
            stashwell->terminate();
    }

    // A history written by the program's own store before it starts: `texts` newest first, each
    // `bytes` long when given (the text repeated); `saved` are marked saved.
    void seed(const QStringList& texts, const QList<int>& saved = {}, qsizetype bytes = 0)
    {
        ClipStore store(
            stashwell->dataHome() + QStringLiteral("/Stashwell"), ClipStoreConfiguration::standard(7, {}));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            QByteArray content = texts[i].toUtf8();
            if (bytes > content.size())
                content = content.repeated(bytes / content.size() + 1).left(bytes);
            store.capture(text(content, now.addSecs(-i - 60)), now.addSecs(-i - 60));
        }
        for (int index : saved)
            store.setSaved(true, store.records().at(size_t(index)).id);
    }

    void start()
    {
        const auto started = stashwell->start();
        ASSERT_FALSE(started) << started->toStdString();
        // The editor comes up after the program, so it is in front with its field focused.
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    }

    // The test device moves the pointer, as a mouse does.
    bool xte(const QString& command)
    {
        QProcess process;
        process.setProcessEnvironment(desktop->environment());
        process.start(QStringLiteral("xte"), { command });
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }
    bool moveTo(QPoint at) { return xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y())); }
    bool click(QPoint at) { return moveTo(at) && xte(QStringLiteral("mouseclick 1")); }
    bool key(const QString& name) { return desktop->xdotool({ QStringLiteral("key"), name }).has_value(); }
    // Waits until the window manager has given the window the keys, and a moment more for the
    // program to hear of it.
    bool active(const QString& title)
    {
        if (!TestSupport::waitUntil([&] { return desktop->activeWindowName() == title; }))
            return false;
        QTest::qWait(300);
        return true;
    }
    // Closes the window named `title` by its close box, asking again while it stays.
    bool closed(const QString& title)
    {
        return TestSupport::waitUntil(
            [&] {
                if (!desktop->windowFrame(title))
                    return true;
                desktop->closeWindow(title);
                QTest::qWait(500);
                return !desktop->windowFrame(title);
            },
            std::chrono::seconds(10));
    }

    // Presses the shortcut until the chooser has the keyboard (the program may not have taken the
    // keys in its first moments).
    bool openChooser()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int from = stashwell->lineCount();
            key(kShortcut);
            if (stashwell->waitForLine(QStringLiteral("Showing the chooser latched"), from, 3000)
                && active(kChooser))
                return true;
        }
        return false;
    }

    std::optional<QRect> chooser() const { return desktop->windowFrame(kChooser); }

    // The chooser with 30 points of the screen around it once it has been drawn and holds still,
    // saved for reviewers as "chooser-<name>.png".
    QImage shot(const QString& name)
    {
        std::optional<QRect> frame;
        QImage image;
        const bool settled = TestSupport::waitUntil([&] {
            const QImage before = image;
            QTest::qWait(150);
            frame = chooser();
            if (!frame)
                return false;
            image = desktop->grab().copy(frame->adjusted(-30, -30, 30, 30));
            return image.pixelColor(30 + 10 + 190, 30 + 10 + 4) == kSurface && image == before;
        });
        EXPECT_TRUE(settled) << name.toStdString();
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/chooser-") + name + QStringLiteral(".png"));
        return image;
    }

    // The window's frame once it has taken `height`, or the last frame seen.
    std::optional<QRect> frameOfHeight(int height)
    {
        std::optional<QRect> frame;
        TestSupport::waitUntil([&] { return (frame = chooser()) && frame->height() == height; });
        return frame;
    }

    bool pasted(const QString& expected)
    {
        return TestSupport::waitUntil([&] { return editor.value() == expected; }, std::chrono::seconds(5));
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    std::unique_ptr<StashwellUnderTest> stashwell;
    EditorUnderTest editor;
};

// The height of a latched chooser's window with `rows` rows (0: the empty state) whose search row
// and footer take `rest`: the 10-point shadow margin, padding, header, list and the spacing.
int latchedHeight(int rows, int rest)
{
    const int list = rows > 0 ? std::min(rows, 5) * 89 - 1 : 160;
    return 20 + 28 + 34 + 10 + rest + 10 + list + 10;
}

TEST_F(ChooserFlows, APointerRestingWhereTheChooserOpensSelectsNothingAndTheKeysDecide)
{
    QStringList texts;
    for (int i = 0; i < 8; ++i)
        texts.append(QStringLiteral("Row %1 of the history").arg(i));
    seed(texts);
    start();
    // The chooser opens centred on the pointer, which rests over its third row.
    ASSERT_TRUE(moveTo(kMiddle));
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    shot(QStringLiteral("pointer-resting"));
    int from = stashwell->lineCount();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    QTest::qWait(1000);
    EXPECT_FALSE(stashwell->waitForLine(QStringLiteral("Chose"), from, 0)) << stashwell->log().toStdString();
    EXPECT_EQ(editor.value(), QString());

    // The keys scroll the list under the resting pointer; the row they reach is pasted.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Up")));
    shot(QStringLiteral("keys-under-resting-pointer"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(pasted(texts[5])) << editor.value().toStdString() << stashwell->log().toStdString();
}

// A GTK program says none of its windows is active while the shortcut's key grab is held, and
// only says so again once it has seen the grab end: the field must still be found to paste into.
// A program that is not on the accessibility bus at all (here the same window with its bridge
// switched off, as in terminals that have none) tells nothing of its focus: it is judged by the
// program in front alone.
TEST_F(ChooserFlows, AClipChosenWithTheShortcutIsPastedIntoAGtkTextView)
{
    TOVREN_REQUIRE(FieldWindow::missingPython());
    const QStringList texts { QStringLiteral("The newest words"), QStringLiteral("Older words") };
    seed(texts);
    const auto started = stashwell->start();
    ASSERT_FALSE(started) << started->toStdString();
    for (const bool accessible : { true, false }) {
        SCOPED_TRACE(accessible ? "on the accessibility bus" : "without an accessibility bridge");
        const QString held
            = dir.file(accessible ? QStringLiteral("accessible.txt") : QStringLiteral("plain.txt"));
        QProcessEnvironment environment = desktop->environment();
        if (!accessible)
            environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        FieldWindow window(QStringLiteral(TOVREN_RICH_TEXT_WINDOW), held, {}, environment);
        ASSERT_TRUE(window.waitUntilReady(std::chrono::seconds(30)).startsWith("ready"))
            << "the rich-text window never came up focused";

        const int from = stashwell->lineCount();
        ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
        ASSERT_TRUE(key(QStringLiteral("Down")));
        ASSERT_TRUE(key(QStringLiteral("Return")));
        QString text;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                text = window.text();
                return text == QStringLiteral("Note: ") + texts[0];
            },
            std::chrono::seconds(10)))
            << "the field holds \"" << text.toStdString() << "\"\n"
            << stashwell->log().toStdString();
        EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("Paste outcome:"), from, 10000));
        EXPECT_TRUE(window.end());
    }
}

TEST_F(ChooserFlows, TheDetailOpensInFrontAndTheKeysComeBackAfterItAClickAndAPaste)
{
    const QStringList texts { QStringLiteral("First of three"), QStringLiteral("Second of three"),
        QStringLiteral("Third of three") };
    seed(texts);
    start();
    ASSERT_TRUE(moveTo(kMiddle));
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    const std::optional<QRect> frame = chooser();
    ASSERT_TRUE(frame);

    // Space previews the selected row in a window in front of the chooser.
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return desktop->windowFrame(kPreview).has_value(); }))
        << stashwell->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QStringList order = desktop->stackingOrder();
        return order.contains(kChooser) && order.lastIndexOf(kPreview) > order.lastIndexOf(kChooser);
    })) << desktop->stackingOrder().join(QStringLiteral(", ")).toStdString();
    QTest::qWait(300);
    desktop->grab()
        .copy(frame->united(*desktop->windowFrame(kPreview)).adjusted(-30, -60, 30, 30))
        .save(QStringLiteral(TOVREN_TEST_OUTPUT) + QStringLiteral("/chooser-detail-in-front.png"));

    // Closed by its close box, the preview hands the keys back to the chooser.
    ASSERT_TRUE(closed(kPreview)) << desktop->stackingOrder().join(QStringLiteral(", ")).toStdString() << "\n"
                                  << stashwell->log().toStdString();
    ASSERT_TRUE(active(kChooser)) << desktop->activeWindowName().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(pasted(texts[1])) << editor.value().toStdString() << stashwell->log().toStdString();

    // After the paste the editor has the keys; a click on the chooser's header takes them back.
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    ASSERT_TRUE(click(frame->topLeft() + QPoint(10 + 14 + 120, 10 + 14 + 17)));
    ASSERT_TRUE(active(kChooser)) << desktop->activeWindowName().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(pasted(texts[2])) << editor.value().toStdString() << stashwell->log().toStdString();

    // And once more on the header, with the keys already there: Escape still closes.
    ASSERT_TRUE(click(frame->topLeft() + QPoint(10 + 14 + 120, 10 + 14 + 17)));
    ASSERT_TRUE(active(kChooser));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !chooser(); }));
}

TEST_F(ChooserFlows, ThePanelFollowsItsListAndEveryOpeningStartsAtTheNewest)
{
    QStringList texts;
    for (int i = 0; i < 50; ++i)
        texts.append(QStringLiteral("Clip %1 of the test history%2")
                         .arg(i)
                         .arg(i == 3 || i == 28 ? QStringLiteral(" about a tangerine") : QString()));
    seed(texts, { 7 });
    start();
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    const QImage recent = shot(QStringLiteral("recent-50"));
    const std::optional<QRect> full = chooser();
    ASSERT_TRUE(full);
    // Five rows show; the search row and the footer take what the panel has beyond the rest.
    const int searchRow = full->height() - latchedHeight(5, 0);
    ASSERT_GT(searchRow, 36);
    ASSERT_LT(searchRow, 90);
    const QPoint searchTop = full->topLeft() + QPoint(10 + 14, 10 + 14 + 34 + 10);
    const int searchMiddle = (searchRow - 16) / 2;

    // "Saved" with its one row: the panel is that row's height and keeps its top edge, the body
    // reaches the panel's bottom with the footer in it.
    ASSERT_TRUE(click(searchTop + QPoint(8 + 158 * 3 / 4, searchMiddle)));
    std::optional<QRect> frame = frameOfHeight(latchedHeight(1, searchRow));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->height(), latchedHeight(1, searchRow));
    EXPECT_EQ(frame->top(), full->top());
    const QImage saved = shot(QStringLiteral("saved-1"));
    EXPECT_EQ(saved.pixelColor(30 + 10 + 190, saved.height() - 30 - 10 - 4), kSurface);

    // Back to "Recent": the whole list and its footer again.
    ASSERT_TRUE(click(searchTop + QPoint(8 + 158 / 4, searchMiddle)));
    frame = frameOfHeight(full->height());
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, *full);

    // A search with two matches.
    ASSERT_TRUE(click(searchTop + QPoint(352 - 40, searchMiddle)));
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("type"), QStringLiteral("tangerine") }));
    frame = frameOfHeight(latchedHeight(2, searchRow));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->height(), latchedHeight(2, searchRow));
    EXPECT_EQ(frame->top(), full->top());
    shot(QStringLiteral("search"));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(key(QStringLiteral("BackSpace")));
    ASSERT_TRUE(frameOfHeight(full->height()));

    // Scrolled down by the keys, closed, and opened again: the newest clips are at the top.
    ASSERT_TRUE(click(full->topLeft() + QPoint(10 + 14 + 120, 10 + 14 + 17)));
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !chooser(); }));
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser());
    const QImage reopened = shot(QStringLiteral("reopened"));
    // The rows' left part: the scroll bar at the right may still be fading.
    const QRect rows(30 + 10 + 14, 30 + 10 + 14 + 34 + 10 + searchRow - 16 + 10, 300, 5 * 89);
    EXPECT_EQ(reopened.copy(rows), recent.copy(rows));
}

TEST_F(ChooserFlows, TheLastClipDeletedFromItsDetailLeavesTheEmptyChooserWhole)
{
    seed({ QStringLiteral("The only clip") });
    start();
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser());
    const std::optional<QRect> one = chooser();
    ASSERT_TRUE(one);
    const int searchRow = one->height() - latchedHeight(1, 0);
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    std::optional<QRect> detail;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return (detail = desktop->windowFrame(kPreview)).has_value(); }));
    QTest::qWait(300);
    // "Delete" at the window's bottom left, inside its 24-point inset.
    ASSERT_TRUE(click(detail->bottomLeft() + QPoint(24 + 15, -24 - 12)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !desktop->windowFrame(kPreview); }))
        << stashwell->log().toStdString();
    const std::optional<QRect> empty = frameOfHeight(latchedHeight(0, searchRow));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->height(), latchedHeight(0, searchRow));
    EXPECT_EQ(empty->top(), one->top());
    const QImage image = shot(QStringLiteral("emptied"));
    EXPECT_EQ(image.pixelColor(30 + 10 + 190, image.height() - 30 - 10 - 4), kSurface);
}

TEST_F(ChooserFlows, ClearingTheHistoryFromTheSettingsWhileTheChooserShowsKeepsItsHeaderAndFooter)
{
    seed({ QStringLiteral("Recent one"), QStringLiteral("Kept for later"), QStringLiteral("Recent two"),
             QStringLiteral("Recent three") },
        { 1 });
    start();
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser());
    std::optional<QRect> frame = chooser();
    ASSERT_TRUE(frame);
    // The chooser's settings button, left of its close button.
    ASSERT_TRUE(click(frame->topLeft() + QPoint(10 + 380 - 14 - 13 - 26 - 10, 10 + 14 + 17)));
    std::optional<QRect> settings;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return (settings = desktop->windowFrame(QStringLiteral("Stashwell Settings"))).has_value(); }));
    ASSERT_TRUE(active(QStringLiteral("Stashwell Settings")));

    // The chooser again, beside the settings window, with its four rows.
    ASSERT_TRUE(moveTo(QPoint(250, 540)));
    ASSERT_TRUE(openChooser());
    const std::optional<QRect> four = chooser();
    ASSERT_TRUE(four);
    ASSERT_LT(four->right(), settings->left());
    const int searchRow = four->height() - latchedHeight(4, 0);
    shot(QStringLiteral("before-clear"));

    // "Clear history" at the foot of the settings column, scrolled to its end; the question
    // that follows takes the keys, and Return answers its first button, "Clear history".
    ASSERT_TRUE(moveTo(settings->center()));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(xte(QStringLiteral("mouseclick 5")));
    QTest::qWait(300);
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    desktop->grab().copy(*settings).save(folder + QStringLiteral("/chooser-settings-scrolled.png"));
    ASSERT_TRUE(click(settings->bottomRight() + QPoint(-73, -53)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return desktop->activeWindowName() == kChooser; }))
        << stashwell->log().toStdString();
    QTest::qWait(300);
    desktop->grab().save(folder + QStringLiteral("/chooser-clear-question.png"));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    // The saved clip stays: one row, the header where it was, the footer at the panel's foot.
    frame = frameOfHeight(latchedHeight(1, searchRow));
    ASSERT_TRUE(frame) << stashwell->log().toStdString();
    EXPECT_EQ(frame->height(), latchedHeight(1, searchRow));
    EXPECT_EQ(frame->top(), four->top());
    const QImage cleared = shot(QStringLiteral("after-clear"));
    EXPECT_EQ(cleared.pixelColor(30 + 10 + 190, 30 + 10 + 4), kSurface);
    EXPECT_EQ(cleared.pixelColor(30 + 10 + 190, cleared.height() - 30 - 10 - 4), kSurface);
}

TEST_F(ChooserFlows, AClipOfManyMegabytesShowsItsStartAtOnceAndTheProgramKeepsAnswering)
{
    seed({ QStringLiteral("A clip of twenty megabytes, one line after another.\n"),
             QStringLiteral("A small clip") },
        {}, 20'000'000);
    start();
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser());
    ASSERT_TRUE(key(QStringLiteral("Down")));
    const int from = stashwell->lineCount();
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Showing the clip detail in part"), from, 20000))
        << stashwell->log().toStdString();
    std::optional<QRect> detail;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return (detail = desktop->windowFrame(kPreview)).has_value(); }));
    QTest::qWait(500);
    desktop->grab()
        .copy(detail->adjusted(0, -30, 0, 0))
        .save(QStringLiteral(TOVREN_TEST_OUTPUT) + QStringLiteral("/detail-twenty-megabytes.png"));
    // The program holds the clip once, not a laid-out copy of it.
    const auto memory = stashwell->memory();
    ASSERT_TRUE(memory);
    // Under AddressSanitizer the program also carries its shadow memory and the freed blocks the
    // allocator holds back (up to 256 MB), still far below a laid-out copy of the clip.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 kMostKilobytes = 600 * 1024;
#else
    constexpr qint64 kMostKilobytes = 250 * 1024;
#endif
    EXPECT_LT(memory->rss, kMostKilobytes) << memory->rss;

    // It still answers: the preview closes and the chooser takes Escape.
    ASSERT_TRUE(closed(kPreview));
    ASSERT_TRUE(active(kChooser)) << desktop->activeWindowName().toStdString()
                                  << stashwell->log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !chooser(); }));
}

TEST_F(ChooserFlows, AFileRowShowsItsTypesIconAndTheSourceWithoutADesktopEntryByName)
{
    start();
    const QString file = dir.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(TestSupport::writeFileBytes(file, "some notes\n"));
    ASSERT_EQ(editor.ask(("copy-files " + file).toUtf8().constData()), QByteArray("copied"));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return stashwell->previews().size() == 1; }, std::chrono::seconds(10)))
        << stashwell->log().toStdString();
    ASSERT_TRUE(moveTo(QPoint(1, 1)));
    ASSERT_TRUE(openChooser());
    const QImage image = shot(QStringLiteral("file-row"));
    // The row's picture, left in the list under the search row: the theme's text document is
    // white paper with grey lines, where the kind's own symbol is drawn in the accent colour.
    const QColor accent(76, 107, 81);
    int paper = 0;
    int symbol = 0;
    for (int y = 30 + 10 + 14 + 34 + 10 + 40; y < image.height() - 30 - 10 - 14 - 16; ++y) {
        for (int x = 30 + 10 + 14 + 3; x < 30 + 10 + 14 + 3 + 75; ++x) {
            const QColor c = image.pixelColor(x, y);
            const int low = std::min({ c.red(), c.green(), c.blue() });
            const int high = std::max({ c.red(), c.green(), c.blue() });
            paper += low >= 242 && high - low <= 6 ? 1 : 0;
            symbol += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                        + std::abs(c.blue() - accent.blue())
                    < 40
                ? 1
                : 0;
        }
    }
    EXPECT_EQ(symbol, 0) << "the row shows the kind's own symbol";
    EXPECT_GT(paper, 100) << "the row shows no icon of the theme";
}

TEST_F(ChooserFlows, AHoldReleasedOverARowThatCannotBePastedEndsAndTheNextHoldOpensTheWheel)
{
    const QString file = dir.file(QStringLiteral("gone.txt"));
    ASSERT_TRUE(TestSupport::writeFileBytes(file, "soon gone\n"));
    start();
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Took the mouse hold"), 0, 15000))
        << stashwell->log().toStdString();
    ASSERT_EQ(editor.ask("copy A text to hold for"), QByteArray("copied"));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return stashwell->previews().size() == 1; }, std::chrono::seconds(5)));
    ASSERT_EQ(editor.ask(("copy-files " + file).toUtf8().constData()), QByteArray("copied"));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return stashwell->previews().size() == 2; }, std::chrono::seconds(5)));
    // The newest row now points at nothing.
    ASSERT_TRUE(QFile::remove(file));

    const QPoint press(480, 560);
    const auto hold = [&]() -> int {
        if (!moveTo(press))
            return -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int from = stashwell->lineCount();
            if (!xte(QStringLiteral("mousedown 1")))
                return -1;
            if (stashwell->waitForLine(QStringLiteral("Wheel open at"), from, 5000))
                return from;
            xte(QStringLiteral("mouseup 1"));
        }
        return -1;
    };
    const int from = hold();
    ASSERT_GE(from, 0) << stashwell->log().toStdString();
    ASSERT_TRUE(moveTo(press + QPoint(60, 0)));
    const std::optional<QPoint> row
        = stashwell->pointAtFirstHeldRow(from, [&](QPoint at) { return moveTo(at); });
    ASSERT_TRUE(row) << stashwell->log().toStdString();
    QTest::qWait(300);
    const int released = stashwell->lineCount();
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Released over a row"), released, 5000));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !chooser(); })) << "the held chooser stayed on screen";
    EXPECT_EQ(editor.value(), QString());

    // The next hold is not refused.
    const int again = hold();
    EXPECT_GE(again, 0) << stashwell->log().toStdString();
    xte(QStringLiteral("mouseup 1"));
}

} // namespace
