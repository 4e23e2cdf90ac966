// The screenshot program end to end on the test desktop, running alone (it is the family's broker
// and owns the mouse hold): the test device (xte) holds, drags and clicks over a window of another program
// painted with a known pattern; the clipboard and the saved file hold exactly the pattern's pixels.
// A new user records another capture shortcut in the settings window and captures with it.
#include "Pattern.h"
#include "Platform/Linux/XcbScreenCapture.h"
#include "Platform/TypedSettings.h"
#include "SnaprillProcessFixture.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QProcess>

namespace {

class SnaprillEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
        snaprill = std::make_unique<SnaprillUnderTest>(dir.path());
        window = std::make_unique<PatternWindowUnderTest>(QRect(120, 120, 560, 400));
        const auto shown = window->waitUntilShown();
        ASSERT_TRUE(shown) << "the pattern window did not come up";
        area = *shown;
        // Whatever an earlier test left on the clipboard is not this test's picture.
        QGuiApplication::clipboard()->clear();
    }

    void launch(const std::optional<QString>& saveFolder = std::nullopt)
    {
        snaprill->writeSettings(saveFolder);
        const auto failure = snaprill->start();
        ASSERT_FALSE(failure) << failure->toStdString();
        window->takeEvents();
    }

    void move(QPoint to)
    {
        ASSERT_TRUE(snaprill->xte(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y())));
    }

    // The PNG on the clipboard, decoded, once there is one.
    QImage clipboardPicture()
    {
        QImage picture;
        TestSupport::waitUntil(
            [&] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                if (data && data->hasFormat(QStringLiteral("image/png")))
                    picture = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
                return !picture.isNull();
            },
            std::chrono::seconds(5));
        return picture;
    }

    TestSupport::TempDir dir;
    std::unique_ptr<SnaprillUnderTest> snaprill;
    std::unique_ptr<PatternWindowUnderTest> window;
    QRect area;
};

TEST_F(SnaprillEndToEnd, HoldingStillThenDraggingCopiesExactlyTheRectangleAndSavesTheSamePicture)
{
    const QString folder = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(folder);
    launch(folder);
    const QPoint from = area.topLeft() + QPoint(40, 30);
    const QPoint to = from + QPoint(301, 177);
    move(from);
    const int before = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mousedown 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Selection ready"), before))
        << snaprill->log().toStdString();
    move(from + QPoint(100, 60));
    move(to);
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Copied"), before)) << snaprill->log().toStdString();

    // Device pixels of the rectangle, and nothing of the overlay or the ring in them.
    const QImage expected = patternImage(QSize(301, 177), QPoint(40, 30));
    const QImage copied = clipboardPicture();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), expected);

    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Saved"), before));
    const QStringList files = QDir(folder).entryList({ QStringLiteral("Snaprill *.png") }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QImage(QDir(folder).filePath(files.first())).convertToFormat(QImage::Format_RGB32), expected);

    // The window never saw the held press: it became the selection.
    for (const QString& event : window->takeEvents())
        EXPECT_FALSE(event.startsWith(QStringLiteral("press"))) << event.toStdString();
}

TEST_F(SnaprillEndToEnd, AQuickClickReachesTheWindowBelowAsAClick)
{
    launch();
    const QPoint at = area.topLeft() + QPoint(200, 150);
    move(at);
    const int before = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(window->waitForEvent(QStringLiteral("release")));
    EXPECT_EQ(window->takeEvents(),
        (QStringList { QStringLiteral("press 200 150 1"), QStringLiteral("release 200 150 1") }));
    EXPECT_TRUE(snaprill->waitForLine(QStringLiteral("short click"), before));
}

TEST_F(SnaprillEndToEnd, APressThatMovesAtOnceDragsInTheWindowBelowAsBefore)
{
    launch();
    const QPoint at = area.topLeft() + QPoint(100, 100);
    move(at);
    const int before = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mousedown 1")));
    move(at + QPoint(40, 0));
    move(at + QPoint(120, 40));
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(window->waitForEvent(QStringLiteral("release")));
    const QStringList events = window->takeEvents();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("press 100 100 1")) << "the press arrives where it was made";
    EXPECT_TRUE(events.contains(QStringLiteral("drag 220 140")));
    EXPECT_EQ(events.last(), QStringLiteral("release 220 140 1"));
    EXPECT_TRUE(snaprill->waitForLine(QStringLiteral("moved, given back"), before))
        << snaprill->log().toStdString();
}

TEST_F(SnaprillEndToEnd, AfterTheShortcutAClickCapturesTheWindowUnderThePointerWithItsFrame)
{
    launch();
    move(area.center());
    const int before = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xdotool({ "key", SnaprillUnderTest::shortcutKeys() }));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("External selection from"), before))
        << snaprill->log().toStdString();
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Copied"), before)) << snaprill->log().toStdString();

    Platform::XcbScreenCapture screen;
    const auto frame = screen.windowAt(QPointF(area.center()), QCoreApplication::applicationPid());
    ASSERT_TRUE(frame);
    const QImage copied = clipboardPicture();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), frame->frame.size().toSize()) << "the window with its decorations";
    // The window's own pixels sit inside, where the frame holds them.
    const QPoint inside = area.topLeft() - frame->frame.topLeft().toPoint();
    EXPECT_EQ(copied.copy(QRect(inside, area.size())).convertToFormat(QImage::Format_RGB32),
        patternImage(area.size()));
    EXPECT_FALSE(window->takeEvents().join(QLatin1Char(' ')).contains(QStringLiteral("press")))
        << "the click that picked the window is not the window's";
}

TEST_F(SnaprillEndToEnd, ASecondCopyLeavesTheFirstHoldingItsName)
{
    launch();
    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(SnaprillUnderTest::programPath(), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    // It says so where it was started.
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(),
        QStringLiteral("Snaprill is already running: activated the running one."));
    EXPECT_TRUE(snaprill->ownsBusName());
    // The test desktop has no status area: the first said once how to reach it, once the bus
    // answered whether a status area is there.
    EXPECT_TRUE(snaprill->waitForLine(QStringLiteral("this desktop has no status area"), 0, 10000))
        << snaprill->log().toStdString();
    EXPECT_EQ(snaprill->log().count(
                  QStringLiteral("this desktop has no status area. Hold the mouse still, then drag, "
                                 "to take a screenshot")),
        1)
        << snaprill->log().toStdString();
    const auto failure = snaprill->terminate();
    EXPECT_FALSE(failure) << failure->toStdString();
}

// The settings window of a new user, found on the test desktop: its id and frame.
struct ShownWindow {
    QString id;
    QRect geometry;
};
std::optional<ShownWindow> settingsWindow()
{
    // Asked again until it answers: xdotool gives up on a search when a window it looks at goes
    // away meanwhile, as windows do while a program starts.
    std::optional<ShownWindow> found;
    TestSupport::waitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                { "search", "--onlyvisible", "--name", "^Snaprill Settings$", "getwindowgeometry",
                    "--shell" });
            if (!search.waitForFinished(5000) || search.exitCode() != 0)
                return false;
            QMap<QString, int> values;
            for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split('=');
                if (parts.size() == 2)
                    values.insert(QString::fromLatin1(parts[0]), parts[1].toInt());
            }
            if (!values.contains(QStringLiteral("WINDOW")))
                return false;
            found = ShownWindow { QString::number(values.value(QStringLiteral("WINDOW"))),
                QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                    values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))) };
            return true;
        },
        std::chrono::seconds(15));
    return found;
}

TEST_F(SnaprillEndToEnd, ANewUserRecordsAnotherShortcutInTheSettingsAndCapturesWithIt)
{
    // A first launch: the settings window opens by itself.
    snaprill->writeSettings();
    {
        Platform::TypedSettings settings(QStringLiteral("dev.larkwen.snaprill"), snaprill->configFolder());
        settings.remove(QStringLiteral("captureRequested"));
        settings.remove(QStringLiteral("settingsIntroduced"));
        settings.sync();
    }
    const auto failure = snaprill->start();
    ASSERT_FALSE(failure) << failure->toStdString();
    const auto shown = settingsWindow();
    ASSERT_TRUE(shown) << "the settings window did not come up\n" << snaprill->log().toStdString();
    ASSERT_EQ(shown->geometry.size(), QSize(480, 720));
    // Where the Capture card's key caps sit in a window whose status reads "Ready".
    const QPoint keyCaps(348, 185);
    // The window as the user sees it, title bar included, once it has drawn what changed.
    Platform::XcbScreenCapture screen;
    const QRect frame
        = screen.windowFrame(shown->id.toULongLong()).value_or(QRectF(shown->geometry)).toRect();
    QImage last = screen.grab(frame).value_or(QImage());
    auto saveOnceChanged = [&](const QString& name) {
        const QImage before = last;
        int unchanged = 0;
        TestSupport::waitUntil([&] {
            const QImage now = screen.grab(frame).value_or(QImage());
            unchanged = now == last && now != before ? unchanged + 1 : 0;
            last = now;
            return unchanged >= 5;
        });
        last.save(testOutputFile(name));
    };
    const int before = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xdotool({ "mousemove", "--window", shown->id, QString::number(keyCaps.x()),
        QString::number(keyCaps.y()), "click", "1" }));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Recording a new capture shortcut"), before))
        << "the click missed the key caps\n"
        << snaprill->log().toStdString();
    saveOnceChanged(QStringLiteral("settings-recording.png"));

    // A bare letter is refused; Ctrl+Alt+K is taken when its keys go up.
    ASSERT_TRUE(snaprill->xdotool({ "key", "k" }));
    saveOnceChanged(QStringLiteral("settings-refused.png"));
    ASSERT_TRUE(snaprill->xdotool({ "key", "ctrl+alt+k" }));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Registered the capture shortcut 40 2304"), before))
        << snaprill->log().toStdString();
    saveOnceChanged(QStringLiteral("settings-recorded.png"));
    const RecordingShortcut recorded { 40, RecordingShortcut::kCommand | RecordingShortcut::kOption,
        QStringLiteral("K") };
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        const Platform::TypedSettings stored(
            QStringLiteral("dev.larkwen.snaprill"), snaprill->configFolder());
        const auto data = stored.dataValue(QStringLiteral("captureShortcut"));
        return data && RecordingShortcut::decode(*data) == recorded;
    })) << "the new shortcut is kept for the next start";

    // The new shortcut starts a selection; a click takes the window under the pointer.
    move(area.topLeft() + QPoint(40, 40));
    const int selection = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xdotool({ "key", "ctrl+alt+k" }));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("External selection from"), selection))
        << snaprill->log().toStdString();
    ASSERT_TRUE(snaprill->xte(QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Copied"), selection)) << snaprill->log().toStdString();
    EXPECT_FALSE(clipboardPicture().isNull());
    // The old shortcut is let go.
    const int old = snaprill->lineCount();
    ASSERT_TRUE(snaprill->xdotool({ "key", SnaprillUnderTest::shortcutKeys() }));
    EXPECT_FALSE(snaprill->waitForLine(QStringLiteral("External selection from"), old, 1000));
}

} // namespace
