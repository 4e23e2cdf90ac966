// The three programs of the family together on the test desktop, each started as scripts/run
// starts it, over a window painted with a known pattern and the editor test program in front. A
// still hold shows the dictation program's ring and wheel; its north petal hands the input to the
// screenshot program, whose anchored selection and a click put a PNG on the clipboard; its east
// petal opens the clipboard program's held chooser, and a release over a row pastes that clip into
// the editor. Clicks and drags reach the windows unchanged. The broker killed mid-run is replaced
// by a survivor, and the clipboard program's own wheel opens. Each state's screen is saved.
#include "Clipboard/DesktopFixture.h"
#include "Clipboard/StashwellProcessFixture.h"
#include "Dictation/QuillvoxProcessFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/TypedSettings.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMimeData>
#include <csignal>

namespace {

const QString kClip = QStringLiteral("Pasted from the family wheel");
const QString kBroker = QStringLiteral("Became the family's broker");

class FamilyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
        QGuiApplication::clipboard()->clear();

        // The pattern behind everything, then the programs, then the editor in front.
        background = std::make_unique<PatternWindowUnderTest>(QRect());
        const auto shown = background->waitUntilShown();
        ASSERT_TRUE(shown) << "the pattern window did not come up";
        area = *shown;

        // One user: the three programs share a home, settings and the runtime folder that
        // holds the family's socket.
        const QString root = dir.file(QStringLiteral("user"));
        quillvox = std::make_unique<QuillvoxUnderTest>(root);
        stashwell = std::make_unique<StashwellUnderTest>(root, desktop->environment());
        snaprill = std::make_unique<SnaprillUnderTest>(root);
        quillvox->writeSettings(false, false);
        stashwell->writeSettings();
        snaprill->writeSettings();
        {
            // A longer fill than the usual 0.4 s, so that the screen is read back while the ring
            // shows.
            Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
                quillvox->configHome() + QStringLiteral("/larkwen"));
            family.setValue(QStringLiteral("family.ringFill"), 0.8);
            // Heard through the test desktop's null sink; the screenshot program's own tests
            // keep them off.
            family.setValue(QStringLiteral("family.sound"), QStringLiteral("soft"));
            family.sync();
        }
        // The dictation program is started first and given the time to open the family's socket,
        // so that it is the broker the last test kills (whoever binds first is the broker).
        for (ProgramUnderTest* program : programs()) {
            const auto failure = program->start();
            ASSERT_FALSE(failure) << failure->toStdString();
            if (program == quillvox.get()) {
                ASSERT_TRUE(quillvox->waitForLine(kBroker, 0, 15000)) << quillvox->log().toStdString();
            }
        }
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
        editorFrame = desktop->windowFrame(QStringLiteral("Editor under test")).value_or(QRect());
        // Left of the middle, below the editor, with room for the chooser right of the wheel.
        press = QPoint(area.left() + area.width() / 4, area.top() + area.height() * 3 / 5);
        if (editorFrame.adjusted(-130, -130, 130, 130).contains(press))
            press.setY(editorFrame.bottom() + 150);
        ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("took the mouse hold"), 0, 15000))
            << "the dictation program goes first\n"
            << quillvox->log().toStdString();
    }

    void TearDown() override
    {
        if (snaprill)
            snaprill->xte(QStringLiteral("mouseup 1"));
    }

    QList<ProgramUnderTest*> programs() const { return { quillvox.get(), stashwell.get(), snaprill.get() }; }
    int brokerLines()
    {
        int count = 0;
        for (ProgramUnderTest* program : programs())
            count += int(program->log().count(kBroker));
        return count;
    }
    bool xte(const QString& command) { return snaprill->xte(command); }
    bool moveTo(QPoint to) { return xte(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y())); }
    void save(const QString& name) { desktop->grab().save(testOutputFile(name + QStringLiteral(".png"))); }

    // Holds the button still at `at` until `owner` has opened its wheel. A
    // press that came too late on a loaded machine is given back, as designed; the user then
    // simply holds again.
    bool holdUntilTheWheelOpens(ProgramUnderTest& owner, QPoint at, const QString& ringShot = QString())
    {
        if (!moveTo(at))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int from = owner.lineCount();
            if (!xte(QStringLiteral("mousedown 1")))
                return false;
            if (!ringShot.isEmpty()) {
                // Past the ring's delay, while it fills.
                QTest::qWait(500);
                save(ringShot);
            }
            if (owner.waitForLine(QStringLiteral("Wheel open at"), from, 5000))
                return true;
            xte(QStringLiteral("mouseup 1"));
        }
        return false;
    }
    bool editorHolds(const QString& text)
    {
        return TestSupport::waitUntil([&] { return editor.value() == text; }, std::chrono::seconds(5));
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<PatternWindowUnderTest> background;
    QRect area;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    std::unique_ptr<StashwellUnderTest> stashwell;
    std::unique_ptr<SnaprillUnderTest> snaprill;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    EditorUnderTest editor;
    QRect editorFrame;
    QPoint press;
};

TEST_F(FamilyEndToEnd, OneWheelHandsTheClipboardAndTheScreenshotToTheirPrograms)
{
    EXPECT_EQ(brokerLines(), 1) << "one broker for the three";

    // A clip in the history, and the editor's field emptied for the paste.
    ASSERT_EQ(editor.ask(("copy " + kClip).toUtf8().constData()), QByteArray("copied"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stashwell->previews().contains(kClip); }))
        << stashwell->log().toStdString();
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));

    // A quick click on the editor's button and a drag over the pattern reach them unchanged.
    const QPointF button = editor.where("button");
    const QByteArray before = editor.ask("button");
    ASSERT_TRUE(moveTo(button.toPoint()));
    ASSERT_TRUE(xte(QStringLiteral("mouseclick 1")));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return editor.ask("button").split(' ').value(3) != before.split(' ').value(3);
    })) << "the click reached the button";
    background->takeEvents();
    ASSERT_TRUE(moveTo(press + QPoint(0, 120)));
    ASSERT_TRUE(xte(QStringLiteral("mousedown 1")));
    ASSERT_TRUE(moveTo(press + QPoint(40, 120)));
    ASSERT_TRUE(moveTo(press + QPoint(120, 160)));
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(background->waitForEvent(QStringLiteral("release")));
    // The press brought the pattern's window to the front: the user goes back to the editor.
    editor.send("focus text");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return workspace->frontmostProcess() == editor.pid(); }));
    const QStringList drag = background->takeEvents();
    ASSERT_FALSE(drag.isEmpty());
    const QPoint dragStart = press + QPoint(0, 120) - area.topLeft();
    const QPoint dragEnd = press + QPoint(120, 160) - area.topLeft();
    EXPECT_EQ(drag.first(), QStringLiteral("press %1 %2 1").arg(dragStart.x()).arg(dragStart.y()));
    EXPECT_EQ(drag.last(), QStringLiteral("release %1 %2 1").arg(dragEnd.x()).arg(dragEnd.y()));

    // The ring, then the wheel; east opens the clipboard program's chooser beside it.
    int from = stashwell->lineCount();
    ASSERT_TRUE(holdUntilTheWheelOpens(*quillvox, press, QStringLiteral("ring")))
        << quillvox->log().toStdString();
    QTest::qWait(300);
    save(QStringLiteral("wheel"));
    ASSERT_TRUE(moveTo(press + QPoint(60, 0)));
    ASSERT_TRUE(
        stashwell->waitForLine(QStringLiteral("Showing the chooser for another program's wheel"), from, 5000))
        << quillvox->log().toStdString() << "\n"
        << stashwell->log().toStdString();
    const std::optional<QPoint> row
        = stashwell->pointAtFirstHeldRow(from, [this](QPoint at) { return moveTo(at); });
    ASSERT_TRUE(row) << stashwell->log().toStdString();
    QTest::qWait(300);
    save(QStringLiteral("held-chooser"));
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    EXPECT_TRUE(editorHolds(kClip)) << stashwell->log().toStdString() << quillvox->log().toStdString();
    EXPECT_TRUE(quillvox->log().contains(QStringLiteral("played move"))) << "sounds at the family's volume";

    // North: the screenshot program gets the input with the press point, spans a rectangle from
    // there, and a click puts it on the clipboard as a PNG.
    from = snaprill->lineCount();
    ASSERT_TRUE(holdUntilTheWheelOpens(*quillvox, press));
    ASSERT_TRUE(moveTo(press + QPoint(0, -70)));
    QTest::qWait(200);
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("External selection from"), from))
        << snaprill->log().toStdString();
    // The moving corner follows the pointer's displacement from where the wheel was let go.
    ASSERT_TRUE(moveTo(press + QPoint(160, 90)));
    QTest::qWait(200);
    save(QStringLiteral("anchored-selection"));
    ASSERT_TRUE(xte(QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Copied"), from)) << snaprill->log().toStdString();
    QImage picture;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasFormat(QStringLiteral("image/png")))
            picture = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
        return !picture.isNull();
    }));
    EXPECT_EQ(picture.size(), QSize(160, 160)) << snaprill->log().toStdString();
    ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("took the mouse hold"), from, 5000))
        << "the input goes back once the screenshot is taken";
}

// Switches the desktop's accessibility support, as its settings do.
bool setAccessibility(bool enabled)
{
    QDBusMessage set
        = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

TEST_F(FamilyEndToEnd, AccessibilitySwitchedOnWhileTheyRunBringsTheScreenshotPetalAtOnce)
{
    // Accessibility goes off and comes back on while the three run: the screenshot program tells
    // the family each time, without being paused, resumed or restarted.
    struct Restore {
        ~Restore() { setAccessibility(true); }
    } restore;
    int from = snaprill->lineCount();
    ASSERT_TRUE(setAccessibility(false));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Accessibility withdrawn"), from))
        << snaprill->log().toStdString();
    from = snaprill->lineCount();
    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("Accessibility granted"), from))
        << snaprill->log().toStdString();

    // The dictation wheel's north petal hands the screenshot over.
    ASSERT_TRUE(holdUntilTheWheelOpens(*quillvox, press)) << quillvox->log().toStdString();
    QTest::qWait(300);
    save(QStringLiteral("wheel-after-accessibility"));
    ASSERT_TRUE(moveTo(press + QPoint(0, -70)));
    QTest::qWait(200);
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill->waitForLine(QStringLiteral("External selection from"), from))
        << snaprill->log().toStdString() << quillvox->log().toStdString();
    ASSERT_TRUE(snaprill->xdotool({ "key", "Escape" }));
}

TEST_F(FamilyEndToEnd, TheSurvivorsOfAKilledBrokerElectAnotherAndTheWheelOpensAgain)
{
    ASSERT_EQ(brokerLines(), 1);
    ASSERT_TRUE(quillvox->log().contains(kBroker)) << "the first program started is the broker";
    ASSERT_EQ(editor.ask(("copy " + kClip).toUtf8().constData()), QByteArray("copied"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stashwell->previews().contains(kClip); }));
    ASSERT_EQ(editor.ask("set "), QByteArray("set"));

    const int from = stashwell->lineCount();
    const qint64 killed = ProgramUnderTest::nowMs();
    ASSERT_EQ(::kill(pid_t(quillvox->pid()), SIGKILL), 0);
    const auto taken = stashwell->waitForLine(QStringLiteral("Took the mouse hold"), from, 5000);
    ASSERT_TRUE(taken) << stashwell->log().toStdString();
    // One retry period for the election, one more for a program whose first connect found the
    // old socket, and room for a loaded machine: a hold that never comes back fails far beyond.
    EXPECT_LT(taken->atMs - killed, 3000) << "the hold is back within two retry periods";
    int brokers = 0;
    for (ProgramUnderTest* program :
        { static_cast<ProgramUnderTest*>(stashwell.get()), static_cast<ProgramUnderTest*>(snaprill.get()) })
        brokers += int(program->log().count(kBroker));
    EXPECT_EQ(brokers, 1) << "one survivor became the broker";

    // The clipboard program's own wheel: the ring, the wheel, its east petal's held chooser, and
    // a release over a row pastes it.
    ASSERT_TRUE(holdUntilTheWheelOpens(*stashwell, press, QStringLiteral("clipboard-ring")))
        << stashwell->log().toStdString();
    QTest::qWait(300);
    save(QStringLiteral("clipboard-wheel"));
    const int chooser = stashwell->lineCount();
    ASSERT_TRUE(moveTo(press + QPoint(60, 0)));
    const std::optional<QPoint> row
        = stashwell->pointAtFirstHeldRow(chooser, [this](QPoint at) { return moveTo(at); });
    ASSERT_TRUE(row) << stashwell->log().toStdString();
    QTest::qWait(300);
    save(QStringLiteral("clipboard-wheel-chooser"));
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    EXPECT_TRUE(editorHolds(kClip)) << stashwell->log().toStdString();
    EXPECT_TRUE(stashwell->log().contains(QStringLiteral("played arm")));
    EXPECT_TRUE(stashwell->log().contains(QStringLiteral("played move")));
}

} // namespace
