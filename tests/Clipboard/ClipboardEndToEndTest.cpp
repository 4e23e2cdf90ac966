// The clipboard program as its user meets it: copies in another program land in the history,
// the shortcut opens the chooser over that program, the keyboard picks a clip and it is pasted
// back where the user was typing. Once on the test desktop with its compositing manager, once on
// a private display without one, where the chooser must still read as a clean panel.
#include "DesktopFixture.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "Platform/TypedSettings.h"
#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QDir>

namespace {

const QString kShortcut = QStringLiteral("super+shift+v");
const QStringList kTexts { QStringLiteral("The first copied line"),
    QStringLiteral("A second line, copied next"), QStringLiteral("Third and last text") };

enum class Where { sharedDesktop, withoutCompositor };

class ClipboardEndToEnd : public ::testing::TestWithParam<Where> {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        desktop
            = GetParam() == Where::sharedDesktop ? TestDesktop::shared() : TestDesktop::withoutCompositor();
        TOVREN_REQUIRE(desktop->missing());
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        // Well away from where the chooser opens, so no row is under the pointer.
        ASSERT_TRUE(
            desktop->xdotool({ QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1") }));
        stashwell
            = std::make_unique<StashwellUnderTest>(dir.file(QStringLiteral("user")), desktop->environment());
        stashwell->writeSettings();
        const auto started = stashwell->start();
        ASSERT_FALSE(started) << started->toStdString();
        // The editor comes up after the program, so it is in front with its field focused.
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
    }

    QString prefix() const
    {
        return GetParam() == Where::sharedDesktop ? QStringLiteral("compositor")
                                                  : QStringLiteral("no-compositor");
    }

    // Presses the shortcut until the chooser has the keyboard (the program may not have taken the
    // keys in the first moments).
    bool openChooser()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int from = stashwell->lineCount();
            desktop->xdotool({ QStringLiteral("key"), kShortcut });
            if (stashwell->waitForLine(QStringLiteral("Showing the chooser latched"), from, 3000)
                && TestSupport::waitUntil(
                    [&] { return desktop->activeWindowName() == QLatin1String("Stashwell"); }))
                return true;
        }
        return false;
    }

    bool key(const QString& name) { return desktop->xdotool({ QStringLiteral("key"), name }).has_value(); }

    // The chooser with some of the screen around it, as the user sees it, once it has been drawn
    // and holds still (two grabs a tenth of a second apart are the same).
    QImage chooserShot(const QString& name)
    {
        std::optional<QRect> frame;
        QImage shot;
        const bool settled = TestSupport::waitUntil([&] {
            const QImage before = shot;
            QTest::qWait(100);
            frame = desktop->windowFrame(QStringLiteral("Stashwell"));
            if (!frame)
                return false;
            shot = desktop->grab().copy(frame->adjusted(-30, -30, 30, 30));
            // The chooser's header, 4 points under its top edge, in the chooser's own colour.
            return shot.pixelColor(30 + 10 + 190, 30 + 10 + 4) == QColor(230, 225, 218) && shot == before;
        });
        EXPECT_TRUE(settled) << name.toStdString() << ": the chooser was "
                             << (frame ? "never drawn" : "not found among the visible windows");
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        shot.save(folder + QLatin1Char('/') + prefix() + QLatin1Char('-') + name + QStringLiteral(".png"));
        // Around the chooser the desktop, inside it the chooser's own colours: nothing undrawn
        // (of what was on the screen).
        if (frame) {
            const QRect around = frame->adjusted(-30, -30, 30, 30);
            const QRect onScreen = around.intersected(QRect(QPoint(0, 0), desktop->grab().size()));
            EXPECT_EQ(TestSupport::blackInside(shot.copy(onScreen.translated(-around.topLeft()))), 0)
                << name.toStdString();
        }
        return shot;
    }

    bool historyHolds(qsizetype count)
    {
        return TestSupport::waitUntil(
            [&] { return stashwell->previews().size() == count; }, std::chrono::seconds(5));
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    std::unique_ptr<StashwellUnderTest> stashwell;
    EditorUnderTest editor;
};

TEST_P(ClipboardEndToEnd, CopiesLandNewestFirstAndTheChosenClipIsPastedWhereTheUserWas)
{
    // An empty history: the chooser says where copies will appear, and Escape hands the keyboard back.
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    const QImage empty = chooserShot(QStringLiteral("empty"));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return desktop->activeWindowName() == QLatin1String("Editor under test");
    })) << desktop->activeWindowName().toStdString();
    EXPECT_FALSE(desktop->windowFrame(QStringLiteral("Stashwell")));

    // Three texts and a picture copied in the editor, each recorded within a tick.
    qsizetype count = 0;
    for (const QString& text : kTexts) {
        ASSERT_EQ(editor.ask(("copy " + text).toUtf8().constData()), QByteArray("copied"));
        ASSERT_TRUE(historyHolds(++count)) << stashwell->log().toStdString();
    }
    ASSERT_EQ(editor.ask("copy-image 160 100 C85028"), QByteArray("copied"));
    ASSERT_TRUE(historyHolds(++count)) << stashwell->log().toStdString();
    const auto records = stashwell->history();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 4u);
    EXPECT_EQ((*records)[0].kind, ClipKind::image);
    EXPECT_EQ((*records)[1].preview, kTexts[2]);
    EXPECT_EQ((*records)[2].preview, kTexts[1]);
    EXPECT_EQ((*records)[3].preview, kTexts[0]);
    EXPECT_EQ((*records)[1].sourceBundleID, QStringLiteral("a11y_test_editor"));

    // The shortcut over the editor's emptied field; Down, Down, Return pastes the second row.
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    const QImage rows = chooserShot(QStringLiteral("rows"));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    chooserShot(QStringLiteral("selected"));
    const int before = stashwell->lineCount();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Paste outcome:"), before, 10000))
        << stashwell->log().toStdString();
    EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("Paste outcome: Pasted"), before, 100))
        << stashwell->log().toStdString();
    chooserShot(QStringLiteral("delivered"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.value() == kTexts[2]; }))
        << editor.value().toStdString();

    // The clip stays on the clipboard, marked as the program's own, and is not recorded again.
    const auto [types, text] = desktop->onThisDisplay([] {
        Platform::X11Pasteboard clipboard;
        const QSet<QString> offered = clipboard.types();
        clipboard.itemTypes();
        return std::make_pair(
            offered, clipboard.data(0, QStringLiteral("public.utf8-plain-text"), 1 << 20).bytes);
    });
    EXPECT_TRUE(types.contains(ClipCapturePolicy::ownWriteType))
        << QStringList(types.values()).join(' ').toStdString();
    EXPECT_EQ(text, kTexts[2].toUtf8());
    QTest::qWait(1200);
    EXPECT_EQ(
        stashwell->previews(), (QStringList { (*records)[0].preview, kTexts[2], kTexts[1], kTexts[0] }));

    // A click on a row pastes it too: the oldest clip, the last row, into the emptied field.
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    ASSERT_TRUE(openChooser()) << stashwell->log().toStdString();
    const auto window = desktop->windowFrame(QStringLiteral("Stashwell"));
    ASSERT_TRUE(window);
    // The window has 10 points of room for the shadow around the chooser; the last row's middle
    // lies above the footer (16), the padding (14), the spacing (10) and the list's margin (3).
    const QPoint lastRow(window->x() + 10 + 190, window->bottom() + 1 - 10 - 14 - 16 - 10 - 3 - 41);
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("mousemove"), QString::number(lastRow.x()),
        QString::number(lastRow.y()), QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.value() == kTexts[0]; }))
        << editor.value().toStdString();
    desktop->xdotool({ QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1") });

    // Without a compositing manager the panel is cut to its rounded shape: the desktop shows at
    // its corners, not a dark box.
    if (!desktop->compositing()) {
        const QPoint corner(30 + 10 + 2, 30 + 10 + 2);
        EXPECT_EQ(rows.pixelColor(corner), QColor(0x5B, 0x7F, 0xA3));
        EXPECT_EQ(empty.pixelColor(corner), QColor(0x5B, 0x7F, 0xA3));
        EXPECT_EQ(rows.pixelColor(30 + 10 + 190, 30 + 10 + 4), QColor(230, 225, 218));
    }

    // A second copy hands over and leaves; the first keeps its name.
    auto second = stashwell->startAnotherCopy();
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromUtf8(second->readAll());
    EXPECT_EQ(second->exitCode(), 0) << said.toStdString();
    // It left before it opened the history, which the first holds, and said so.
    EXPECT_FALSE(said.contains(QStringLiteral("history"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Stashwell is already running: activated the running one.\n")))
        << said.toStdString();
    EXPECT_TRUE(stashwell->ownsBusName());
    // The test desktop has no status area: the first said once how to reach it, once the bus
    // answered whether a status area is there.
    EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("this desktop has no status area"), 0, 10000))
        << stashwell->log().toStdString();
    EXPECT_EQ(stashwell->log().count(QStringLiteral(
                  "this desktop has no status area. Super+Shift+V opens the clipboard history.")),
        1)
        << stashwell->log().toStdString();
    const auto ended = stashwell->terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

TEST_P(ClipboardEndToEnd, TheReactionsShortcutOpensThePanelAndAnEmojiFoundByNameIsPasted)
{
    // The shortcut over the editor opens the panel with the GIF search focused; without a key the
    // GIF side asks for one while the emoji work.
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));
    ASSERT_TRUE(desktop->openWith(QStringLiteral("super+shift+r"), *stashwell,
        QStringLiteral("Showing reactions persistent"), QStringLiteral("Reactions")))
        << stashwell->log().toStdString();
    // The panel as the user sees it.
    const auto saveShot = [&](const QString& name) {
        const QImage shot = desktop->settledShot(QStringLiteral("Reactions"),
            QStringLiteral(TOVREN_TEST_OUTPUT) + QLatin1Char('/') + prefix() + QStringLiteral("-reactions-")
                + name + QStringLiteral(".png"));
        EXPECT_FALSE(shot.isNull()) << name.toStdString();
        EXPECT_EQ(TestSupport::blackInside(shot), 0) << name.toStdString();
    };
    saveShot(QStringLiteral("open"));

    // Tab to the emoji search, "thumbs", Tab to the first match, Return.
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("type"), QStringLiteral("thumbs") }));
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    saveShot(QStringLiteral("thumbs"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.value() == QStringLiteral("👍"); }))
        << editor.value().toStdString() << stashwell->log().toStdString();

    // The panel stays for the next reaction; the shortcut again hides it.
    ASSERT_TRUE(desktop->windowFrame(QStringLiteral("Reactions")));
    ASSERT_TRUE(key(QStringLiteral("super+shift+r")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !desktop->windowFrame(QStringLiteral("Reactions")); }));
    const auto ended = stashwell->terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

TEST_P(ClipboardEndToEnd, SettingsChangeTheRetentionAndANewShortcutOpensTheChooser)
{
    if (GetParam() != Where::sharedDesktop)
        GTEST_SKIP() << "The windows are the same on both desktops.";
    const auto stored = [&](const char* key) {
        Platform::TypedSettings settings(QString::fromLatin1(StashwellUnderTest::kDBusName),
            stashwell->configHome() + QStringLiteral("/larkwen"));
        return settings.intValue(QString::fromLatin1(key));
    };
    const auto click = [&](QPoint point) {
        return desktop
            ->xdotool({ QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                QStringLiteral("click"), QStringLiteral("1") })
            .has_value();
    };
    // The desktop has no panel here; the chooser's settings button opens the same window as the
    // status menu's item: 10 points of shadow, 14 of padding, then the header's 26-point buttons,
    // the settings button left of the close button.
    ASSERT_TRUE(openChooser());
    const std::optional<QRect> chooser = desktop->windowFrame(QStringLiteral("Stashwell"));
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(click(chooser->topLeft() + QPoint(10 + 380 - 14 - 13 - 26 - 10, 10 + 14 + 17)));
    std::optional<QRect> settings;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return (settings = desktop->windowFrame(QStringLiteral("Stashwell Settings"))).has_value(); }));
    QTest::qWait(300);

    // "1 day", the first of the keep-history segments.
    ASSERT_TRUE(click(settings->topLeft() + QPoint(278, 321)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("retentionDays") == 1; }));
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    desktop->grab().copy(*settings).save(folder + QStringLiteral("/settings-one-day.png"));

    // The shortcut button opens the recorder, which takes Ctrl+Alt+K.
    ASSERT_TRUE(click(settings->topLeft() + QPoint(380, 273)));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return desktop->activeWindowName() == QLatin1String("Clipboard shortcut"); }));
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored("shortcutKey") == 40; }));
    EXPECT_EQ(stored("shortcutModifiers"), 0x900);

    // The new shortcut opens the chooser.
    const int from = stashwell->lineCount();
    ASSERT_TRUE(key(QStringLiteral("ctrl+alt+k")));
    EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("Showing the chooser latched"), from, 5000));
}

TEST_P(ClipboardEndToEnd, AStillHoldOpensTheOwnWheelWhoseHeldChooserPastesTheRowUnderTheRelease)
{
    // Alone on the desktop, the program is its family's broker and takes the hold itself.
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Took the mouse hold"), 0, 15000))
        << stashwell->log().toStdString();
    ASSERT_EQ(editor.ask(("copy " + kTexts[0]).toUtf8().constData()), QByteArray("copied"));
    ASSERT_TRUE(historyHolds(1)) << stashwell->log().toStdString();
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));

    // The test device moves the pointer, as a mouse does: warps are no device's.
    const auto xte = [&](const QString& command) {
        QProcess process;
        process.setProcessEnvironment(desktop->environment());
        process.start(QStringLiteral("xte"), { command });
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    const auto moveTo
        = [&](QPoint at) { return xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y())); };
    const QPoint press(480, 560);
    ASSERT_TRUE(moveTo(press));
    bool open = false;
    int from = 0;
    // A press that came too late on a loaded machine is given back; the user holds again.
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        from = stashwell->lineCount();
        ASSERT_TRUE(xte(QStringLiteral("mousedown 1")));
        open = stashwell->waitForLine(QStringLiteral("Wheel open at"), from, 5000).has_value();
        if (!open)
            xte(QStringLiteral("mouseup 1"));
    }
    ASSERT_TRUE(open) << stashwell->log().toStdString();
    QTest::qWait(300);
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    desktop->grab()
        .copy(QRect(press - QPoint(260, 260), QSize(900, 520)))
        .save(folder + QLatin1Char('/') + prefix() + QStringLiteral("-own-wheel.png"));
    ASSERT_TRUE(moveTo(press + QPoint(60, 0)));
    const std::optional<QPoint> row = stashwell->pointAtFirstHeldRow(from, moveTo);
    ASSERT_TRUE(row) << stashwell->log().toStdString();
    QTest::qWait(300);
    desktop->grab()
        .copy(QRect(press - QPoint(260, 260), QSize(900, 520)))
        .save(folder + QLatin1Char('/') + prefix() + QStringLiteral("-own-wheel-chooser.png"));
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editor.value() == kTexts[0]; }, std::chrono::seconds(5)))
        << stashwell->log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ClipboardEndToEnd,
    ::testing::Values(Where::sharedDesktop, Where::withoutCompositor),
    [](const ::testing::TestParamInfo<Where>& info) {
        return info.param == Where::sharedDesktop ? std::string("WithCompositor")
                                                  : std::string("WithoutCompositor");
    });

} // namespace
