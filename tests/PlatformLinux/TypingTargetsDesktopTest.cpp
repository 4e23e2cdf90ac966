// Dictated text placed where other desktop programs take typing, found on the accessibility bus
// as they show themselves: a terminal (VTE, which says it takes text but never that it is
// editable) and the editable rich text of browsers and office programs (a paragraph or section
// with the editable state). Real GTK windows on the test desktop, the real AT-SPI bus, XTest and
// the X clipboard.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "Quillvox/Services/TextInsertionService.h"
#include "support/TestSupport.h"

#include <QProcess>

using namespace std::chrono_literals;
using Kind = InsertionOutcome::Kind;

namespace {

// The window of tests/fixtures/Desktop/typing_targets.py, of one kind.
class TypingTarget {
public:
    // Closing the window program's standard input is the request to end. One that is still there
    // after 3 s is killed, then waited for so that it does not outlive the test.
    ~TypingTarget()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // Returns nothing once the window reports itself ready, otherwise the reason it failed. A
    // program that dies early gives no "ready" line, and its error output goes into the reason.
    std::optional<QString> start(const QString& kind)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // GTK loads its accessibility bridge from this setting, and the variable removed next
        // would switch the bridge off, whatever environment the tests were started with.
        environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            { TestSupport::fixturePath(QStringLiteral("Desktop/typing_targets.py")), kind });
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("the window's program did not start");
        if (readLine(10s) != QByteArray("ready"))
            return QStringLiteral("the window never showed: ")
                + QString::fromUtf8(m_process.readAllStandardError());
        return std::nullopt;
    }
    qint64 pid() const { return m_process.processId(); }
    // Each request gets a one-line answer, so line breaks inside the text arrive as a backslash
    // and an n and are turned back here.
    QString text()
    {
        m_process.write("text\n");
        return QString::fromUtf8(readLine(5s)).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }

private:
    // On a timeout this returns whatever has arrived, perhaps nothing. Trimming drops the line's
    // end and also any blanks around the text.
    QByteArray readLine(std::chrono::milliseconds timeout)
    {
        TestSupport::waitUntil([&] { return m_process.canReadLine(); }, timeout);
        return m_process.readLine().trimmed();
    }
    QProcess m_process;
};

class TypingTargetsDesktop : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        // Tried in a separate Python so that missing bindings skip the test instead of failing it;
        // a Python that cannot be started gives a non-zero code too.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                { QStringLiteral("-c"),
                    QStringLiteral(
                        "import gi; gi.require_version('Gtk', '3.0'); gi.require_version('Vte', '2.91')") })
            != 0)
            GTEST_SKIP() << "needs python3-gi, gir1.2-gtk-3.0 and gir1.2-vte-2.91 (scripts/setup)";
        const auto failure = target.start(QString::fromLatin1(GetParam()));
        ASSERT_FALSE(failure) << failure->toStdString();
        // The field must be found and the window be in front, because simulated keys go to
        // whichever window has the focus.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                const auto found = TextInsertionService::captureTarget(accessibility, workspace);
                return found && found->pid == target.pid() && workspace.frontmostProcess() == target.pid();
            },
            15s))
            << "the " << GetParam() << " was never taken for a place to type in (its role: \""
            << accessibility.role(accessibility.focusedElement()).toStdString() << "\")";
    }

    TypingTarget target;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    Platform::XTestKeySender keys;
    Platform::X11Pasteboard board;
    Platform::SystemClock clock;
    TextInsertionService service { accessibility, workspace, keys, board, clock };
};

TEST_P(TypingTargetsDesktop, DictatedTextIsPastedIntoIt)
{
    // The parameter is a C string; going through QByteArray compares the characters and not the
    // pointers.
    const bool terminal = QByteArray(GetParam()) == "terminal";
    const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->terminal, terminal);

    std::optional<InsertionOutcome> result;
    service.insertFromRecording(
        QStringLiteral("kestrel over the quarry"), *kept, [&](const InsertionOutcome& o) { result = o; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, 15s));
    // A terminal's text is what its program echoes: the paste may be sent rather than confirmed.
    EXPECT_TRUE(result->kind == Kind::pasted || (terminal && result->kind == Kind::sent))
        << result->message.value_or(QString()).toStdString();
    // The other two kinds already hold "Notes: " and the dictated text must land behind it; the
    // terminal shows the dictated text alone.
    const QString expected = terminal ? QStringLiteral("kestrel over the quarry")
                                      : QStringLiteral("Notes: kestrel over the quarry");
    QString shown;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            shown = target.text();
            return shown == expected;
        },
        10s))
        << "the window shows \"" << shown.toStdString() << "\"";
}

// The parameter is passed to the window's program as its kind and also ends the test's name, as in
// DictatedTextIsPastedIntoIt/terminal, so a new value may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, TypingTargetsDesktop, ::testing::Values("terminal", "section", "paragraph"),
    [](const auto& info) { return std::string(info.param); });

} // namespace
