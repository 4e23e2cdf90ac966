// Each program of the family alone on the test desktop, as its user runs it, while its main thread
// is kept busy: its press handler blocks for 300 ms at every press ("TOVREN_PRESS_HANDLER_DELAY_MS")
// and the editor in front has 1,500 accessible widgets to walk for its focused field. Every hold on
// the editor opens the program's wheel (the screenshot program's selection), and every click there
// reaches the editor. A shared value another process changes is what the next hold uses.
#include "Clipboard/DesktopFixture.h"
#include "Clipboard/StashwellProcessFixture.h"
#include "Dictation/QuillvoxProcessFixture.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/TypedSettings.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QProcess>
#include <QTest>
#include <functional>
#include <memory>

namespace {

struct Subject {
    const char* name;
    std::function<std::unique_ptr<ProgramUnderTest>(const QString& root, const TestDesktop&)> make;
    // The line that says the program took the hold, and the one that says a hold completed.
    QString holding;
    QString completed;
};

std::unique_ptr<ProgramUnderTest> makeQuillvox(const QString& root, const TestDesktop&)
{
    auto program = std::make_unique<QuillvoxUnderTest>(root);
    program->writeSettings(false, false);
    return program;
}

std::unique_ptr<ProgramUnderTest> makeStashwell(const QString& root, const TestDesktop& desktop)
{
    auto program = std::make_unique<StashwellUnderTest>(root, desktop.environment());
    program->writeSettings();
    return program;
}

std::unique_ptr<ProgramUnderTest> makeSnaprill(const QString& root, const TestDesktop&)
{
    auto program = std::make_unique<SnaprillUnderTest>(root);
    program->writeSettings();
    return program;
}

const Subject kSubjects[] = {
    { "quillvox", makeQuillvox, QStringLiteral("took the mouse hold"), QStringLiteral("Wheel open at") },
    { "stashwell", makeStashwell, QStringLiteral("Took the mouse hold"), QStringLiteral("Wheel open at") },
    { "snaprill", makeSnaprill, QStringLiteral("The mouse hold is ours"), QStringLiteral("Selection ready") },
};

bool xte(const QString& command)
{
    return QProcess::execute(QStringLiteral("xte"), { command }) == 0;
}

// The variable is read by the program at its first press: set for its start only.
class PressHandlerDelay {
public:
    explicit PressHandlerDelay(int ms) { qputenv("TOVREN_PRESS_HANDLER_DELAY_MS", QByteArray::number(ms)); }
    ~PressHandlerDelay() { qunsetenv("TOVREN_PRESS_HANDLER_DELAY_MS"); }
};

class HoldWhileBusy : public ::testing::TestWithParam<Subject> {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
    }

    void TearDown() override { xte(QStringLiteral("mouseup 1")); }

    // Starts the subject with the shared ring times short (0.1 s delay, 0.2 s fill) and waits
    // until it holds the mouse, with the busy editor in front.
    void startSubject(const Subject& subject)
    {
        root = dir.file(QStringLiteral("user"));
        program = subject.make(root, *desktop);
        setShared(
            { { QStringLiteral("family.ringDelay"), 0.1 }, { QStringLiteral("family.ringFill"), 0.2 } });
        {
            const PressHandlerDelay delay(300);
            const auto failure = program->start();
            ASSERT_FALSE(failure) << failure->toStdString();
        }
        ASSERT_TRUE(program->waitForLine(subject.holding, 0, 20000)) << program->log().toStdString();
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        const auto failure = desktop->onThisDisplay([&] {
            return editor.start(*workspace, { QStringLiteral("--widgets"), QStringLiteral("1500") });
        });
        ASSERT_FALSE(failure) << failure->toStdString();
        spot = editor.where("area").toPoint();
        ASSERT_FALSE(spot.isNull());
    }

    void setShared(const QList<std::pair<QString, QVariant>>& values) const
    {
        Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
            program->configHome() + QStringLiteral("/larkwen"));
        for (const auto& [key, value] : values)
            family.setValue(key, value);
        family.sync();
    }

    // Holds the button still on the editor's area until the program says the hold completed (or
    // `limitMs` passed); answers how long that took, then lets go with Escape.
    std::optional<qint64> hold(const Subject& subject, int limitMs)
    {
        if (!xte(QStringLiteral("mousemove %1 %2").arg(spot.x()).arg(spot.y())))
            return std::nullopt;
        const int from = program->lineCount();
        const qint64 pressed = ProgramUnderTest::nowMs();
        if (!xte(QStringLiteral("mousedown 1")))
            return std::nullopt;
        const auto completed = program->waitForLine(subject.completed, from, limitMs);
        const qint64 took = ProgramUnderTest::nowMs() - pressed;
        xte(QStringLiteral("key Escape"));
        xte(QStringLiteral("mouseup 1"));
        if (!completed)
            return std::nullopt;
        return took;
    }

    int areaClicks()
    {
        const QList<QByteArray> fields = editor.ask("area").split(' ');
        return fields.size() == 3 ? fields[2].toInt() : -1;
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestDesktop> desktop;
    QString root;
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    EditorUnderTest editor;
    QPoint spot;
};

} // namespace

TEST_P(HoldWhileBusy, EveryHoldOpensAndEveryClickReachesTheWindow)
{
    const Subject& subject = GetParam();
    startSubject(subject);
    if (HasFatalFailure())
        return;
    for (int round = 0; round < 4; ++round) {
        EXPECT_TRUE(hold(subject, 3000)) << "hold " << round << " was given back\n"
                                         << program->log().toStdString();
        const int before = areaClicks();
        ASSERT_TRUE(xte(QStringLiteral("mouseclick 1")));
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return areaClicks() == before + 1; }, std::chrono::seconds(3)))
            << "click " << round << " never reached the editor";
    }
    EXPECT_FALSE(program->log().contains(QStringLiteral("not decided in time")))
        << program->log().toStdString();
    EXPECT_FALSE(program->log().contains(QLatin1String(Platform::AtSpiAccessibility::kAskedOnMainThread)))
        << program->log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, HoldWhileBusy, ::testing::ValuesIn(kSubjects),
    [](const ::testing::TestParamInfo<Subject>& info) { return std::string(info.param.name); });

using SharedHoldSettings = HoldWhileBusy;

// Another process (this test) writes longer ring times and announces them: the next hold opens
// only after the new time.
TEST_F(SharedHoldSettings, ASharedValueChangedByAnotherProcessIsWhatTheNextHoldUses)
{
    const Subject& subject = kSubjects[1];
    startSubject(subject);
    if (HasFatalFailure())
        return;
    const auto quick = hold(subject, 3000);
    ASSERT_TRUE(quick) << program->log().toStdString();

    setShared({ { QStringLiteral("family.ringDelay"), 0.4 }, { QStringLiteral("family.ringFill"), 0.8 } });
    Platform::DBusNotifier notifier;
    notifier.postFamilyChanged();
    TestSupport::drainEvents();
    QTest::qWait(300);
    const auto slow = hold(subject, 5000);
    ASSERT_TRUE(slow) << program->log().toStdString();
    EXPECT_GE(*slow, 1150) << "the hold still used the old ring times (" << *quick << " ms before)";
}
