// The accessibility, workspace, input and key ports against a real program on the test desktop.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11Desktop.h"
#include "Family/SystemHoldExclusions.h"
#include "StashwellApp/PasteDispatcher.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        editor.start(TestSupport::siblingProgram(QStringLiteral("a11y_test_editor")), {});
        ASSERT_TRUE(editor.waitForReadyRead(10000));
        ASSERT_TRUE(editor.readLine().startsWith("ready"));
        pid = editor.processId();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return workspace.frontmostProcess() == pid; }, 10s))
            << "the editor's window never became active";
        ASSERT_TRUE(TestSupport::waitUntil([&] { return accessibility.focusedElement() != nullptr; }, 10s))
            << "the editor's field never showed up on the accessibility bus";
    }
    void TearDown() override
    {
        if (editor.state() != QProcess::NotRunning) {
            editor.closeWriteChannel();
            if (!editor.waitForFinished(3000))
                editor.kill();
            editor.waitForFinished(3000);
        }
    }
    void send(const char* line)
    {
        editor.write(line);
        editor.write("\n");
        editor.waitForBytesWritten(1000);
    }
    QPointF where(const char* widget)
    {
        editor.readAll();
        send(QByteArray("where ").append(widget).constData());
        if (!editor.waitForReadyRead(5000))
            return {};
        const QList<QByteArray> parts = editor.readLine().trimmed().split(' ');
        return parts.size() == 3 ? QPointF(parts[1].toDouble(), parts[2].toDouble()) : QPointF();
    }
    QString editorValue()
    {
        editor.readAll();
        send("value");
        if (!editor.waitForReadyRead(5000))
            return {};
        return QString::fromUtf8(editor.readLine()).trimmed().mid(6);
    }

    QProcess editor;
    qint64 pid = 0;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    Platform::X11InputState input;
    Platform::XTestKeySender keys;
    Platform::SystemClock clock;
};

TEST_F(DesktopFixture, FindsTheFocusedFieldItsTextCaretAndProgram)
{
    EXPECT_TRUE(accessibility.isTrusted());
    const auto field = accessibility.focusedElement();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(accessibility.processId(field), pid);
    EXPECT_EQ(accessibility.role(field), QStringLiteral("AXTextField"));
    EXPECT_EQ(accessibility.subrole(field), QString());
    EXPECT_EQ(accessibility.value(field), QStringLiteral("Hello world"));
    EXPECT_EQ(accessibility.selectedRange(field), (Platform::TextRange{6, 0}));
    EXPECT_TRUE(accessibility.isSelectedTextSettable(field));
    EXPECT_TRUE(Platform::sameElement(field, accessibility.focusedElement(pid)));
    EXPECT_NE(accessibility.focusedWindow(pid), nullptr);
    EXPECT_TRUE(workspace.isRunning(pid));
    EXPECT_EQ(workspace.programIdentifier(pid), QStringLiteral("a11y_test_editor"));
    EXPECT_FALSE(input.isLeftButtonDown());
    EXPECT_FALSE(input.isModifierHeld());

    send("focus password");
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return accessibility.subrole(accessibility.focusedElement(pid)) == QStringLiteral("AXSecureTextField");
    }));
    EXPECT_FALSE(Platform::sameElement(field, accessibility.focusedElement(pid)));
}

TEST_F(DesktopFixture, HitTestsFindTheWindowAndTheControlUnderAPoint)
{
    const QPointF field = where("text");
    const auto window = workspace.topWindowAt(field);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pid, pid);
    EXPECT_FALSE(window->isPanel);
    EXPECT_EQ(workspace.topWindowAt(QPointF(-50, -50)), std::nullopt);

    const auto element = accessibility.elementAtPoint(field);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(accessibility.role(element), QStringLiteral("AXTextField"));
    EXPECT_EQ(accessibility.role(accessibility.elementAtPoint(where("button"))), QStringLiteral("AXButton"));
    EXPECT_EQ(accessibility.subrole(accessibility.elementAtPoint(where("password"))),
              QStringLiteral("AXSecureTextField"));
    const auto parent = accessibility.parent(element);
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(Platform::sameElement(parent, element));

    const auto programs = workspace.runningPrograms();
    EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [&](const Platform::RunningProgram& p) {
        return p.pid == pid && p.identifier == QStringLiteral("a11y_test_editor");
    }));
    EXPECT_EQ(workspace.programInfoValue(pid, QStringLiteral("X-Tovren-Family-Protocol")), std::nullopt);
}

TEST_F(DesktopFixture, ExclusionsLeaveButtonsAndPasswordsAloneAndTakeTextAndOpenSpace)
{
    SystemHoldExclusions exclusions(workspace, accessibility, clock);
    EXPECT_TRUE(exclusions.shouldYield(where("button"), true, true));
    EXPECT_TRUE(exclusions.shouldYield(where("password"), true, true));
    EXPECT_FALSE(exclusions.shouldYield(where("text"), true, true));
    EXPECT_FALSE(exclusions.shouldYield(where("button"), false, true));
    EXPECT_FALSE(exclusions.legacySnaprillRunning());
}

TEST_F(DesktopFixture, AccessibilityWriteReplacesTheSelection)
{
    const auto field = accessibility.focusedElement(pid);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(accessibility.setSelectedText(field, QStringLiteral("big ")), 0);
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));
}

TEST_F(DesktopFixture, PasteProcedurePutsTheClipIntoTheFieldAndNeverIntoAPasswordField)
{
    PasteDispatcher dispatcher(accessibility, workspace, input, keys, clock);
    auto target = PasteTarget::capture(accessibility, workspace, pid);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->secure);
    QStringList completions;
    auto writeClip = [] {
        QGuiApplication::clipboard()->setText(QStringLiteral("big "));
        return true;
    };
    dispatcher.paste(target, true, QStringLiteral("big "), false, writeClip,
                     [&](const QString& t) { completions << t; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !completions.isEmpty(); }, 10s));
    EXPECT_EQ(completions, QStringList{"Pasted"});
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));

    send("focus password");
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        auto t = PasteTarget::capture(accessibility, workspace, pid);
        return t && t->secure;
    }));
    completions.clear();
    bool prepared = false;
    dispatcher.paste(PasteTarget::capture(accessibility, workspace, pid), true, QStringLiteral("x"), false,
                     [&] { return prepared = true; }, [&](const QString& t) { completions << t; });
    EXPECT_EQ(completions, QStringList{"Choose a destination, then try again. Your clip is kept."});
    EXPECT_FALSE(prepared);
}

} // namespace
