// The diagnostics window's state: the switch mirrors the log when the window appears and drives it
// afterwards, and the report lands in the file the user picks, private to them, with the outcome
// said under the button.
#include "Snaprill/Views/DiagnosticsViewModel.h"

#include "Platform/SerialQueue.h"
#include "Snaprill/ReportFileDialog.h"
#include "tests/Snaprill/SnaprillFixture.h"
#include "tests/Views/ViewsFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

using Snaprill::DiagnosticLog;
using Snaprill::DiagnosticsViewModel;

namespace {

// A file question a test answers when it likes.
class FakeReportFileDialog final : public Snaprill::ReportFileDialog {
public:
    // Keeps the question and returns at once, so a test can look at the state between asking and
    // answering. Nothing is reported back until answer() is called.
    void chooseReportFile(const QString& proposedName, QObject* owner,
        std::function<void(std::optional<QString>)> done) override
    {
        proposed = proposedName;
        // The parameter hides the member, hence the explicit this. The member is a QPointer and
        // turns null when the owner is destroyed.
        this->owner = owner;
        pending = std::move(done);
        ++questions;
    }
    // Answers the open question once. The callback is taken out of the member before it runs, so a
    // new question asked from inside it is not overwritten. There must be an open question:
    // calling an empty std::function throws.
    void answer(std::optional<QString> path) { std::exchange(pending, nullptr)(std::move(path)); }

    QString proposed;
    QPointer<QObject> owner;
    std::function<void(std::optional<QString>)> pending;
    int questions = 0;
};

class DiagnosticsWindowState : public SnaprillFixture {
protected:
    // Built on first use and again after m_viewModel is reset, which is how the tests close and
    // reopen the window. A reference from before a reset must not be used after it.
    DiagnosticsViewModel& viewModel()
    {
        if (!m_viewModel)
            m_viewModel = std::make_unique<DiagnosticsViewModel>(
                DiagnosticsViewModel::Parts { model().diagnostics(), dialog, files });
        return *m_viewModel;
    }
    // Lets the report's write finish and its outcome come back.
    void settle()
    {
        // The order matters: the write runs on the queue and its outcome comes back as an event,
        // so handling events first could miss it.
        files.drain();
        TestSupport::drainEvents();
    }

    // The dialog and the queue are declared before the view model that uses them, so they outlive
    // it when the fixture is torn down.
    FakeReportFileDialog dialog;
    Platform::SerialQueue files { QStringLiteral("test.reports") };
    std::unique_ptr<DiagnosticsViewModel> m_viewModel;
};

TEST_F(DiagnosticsWindowState, TheSwitchShowsTheLogWhenTheWindowAppearsAndDrivesItAfterwards)
{
    DiagnosticLog& log = model().diagnostics();
    EXPECT_FALSE(viewModel().recording()) << "off by default";
    // With recording off the request must stop before the dialog, which the question count shows.
    viewModel().exportReport();
    EXPECT_EQ(dialog.questions, 0) << "nothing to export while recording is off";

    viewModel().setRecording(true);
    EXPECT_TRUE(log.enabled());
    // Moves the clock so that the entry carries 3 seconds. Finding the same 3 after the window is
    // shown again proves that the log was neither cleared nor restarted.
    clock.advanceSeconds(3);
    log.record(DiagnosticLog::Event::holdStarted);
    // Shown again: the switch is on and the log untouched.
    m_viewModel.reset();
    EXPECT_TRUE(viewModel().recording());
    viewModel().appear();
    // Stops the test on an empty log, since front() below needs an entry.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries().front().seconds, 3);

    viewModel().setRecording(false);
    EXPECT_FALSE(log.enabled());
    EXPECT_TRUE(log.entries().empty()) << "turning off clears the log";
}

TEST_F(DiagnosticsWindowState, TheReportIsWrittenWhereTheUserSaysPrivateAndReplacingWhatWasThere)
{
    model().diagnostics().setEnabled(true);
    model().diagnostics().record(DiagnosticLog::Event::copied);
    const QString folder = dir.file(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is readable by group and others, so the report's narrower permissions cannot have
    // come from it, and any tightening of the folder itself would show at the end.
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString path = folder + QStringLiteral("/Snaprill-diagnostics.txt");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Any part of this text left standing, or a report appended to it, would break the byte
    // comparison at the end.
    old.write("an older report that is much longer than the new one\n");
    old.close();

    // An empty answer is the user cancelling the dialog; an empty message means that nothing is
    // said.
    struct Case {
        const char* name;
        std::optional<QString> answer;
        QString message;
    };
    const Case cases[] = {
        // First, so that no earlier outcome is still shown.
        { "cancelled: nothing said", std::nullopt, QString() },
        { "over an older file", path, QStringLiteral("Saved. Share it only if you choose.") },
        { "into a folder that is not there", dir.file(QStringLiteral("gone/report.txt")),
            QStringLiteral("Couldn't save the report. Try another location.") },
    };
    viewModel().setRecording(true);
    model().diagnostics().record(DiagnosticLog::Event::copied);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewModel().exportReport();
        // Exporting lasts from the question to the outcome, and a cancelled question has to end it
        // as well.
        EXPECT_TRUE(viewModel().exporting());
        EXPECT_EQ(dialog.proposed, QStringLiteral("Snaprill-diagnostics.txt"));
        dialog.answer(c.answer);
        settle();
        EXPECT_FALSE(viewModel().exporting());
        EXPECT_EQ(viewModel().message(), c.message);
    }
    QFile report(path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The expected text is made from the log now, so nothing may be recorded between the
    // successful export and this line. The failing case went to another path and left this file
    // alone.
    EXPECT_EQ(report.readAll(), model().diagnostics().exportReport().toUtf8());
    // Qt may report the current user's access in separate bits beside the owner's. They are masked
    // out, so what remains must be read and write for the owner and nothing for group or others.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFileInfo(path).permissions() & ~userBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "the report is the user's alone";
    EXPECT_TRUE(QFileInfo(folder).permissions() & QFileDevice::ReadOther)
        << "the user's folder is left as it was";
}

TEST_F(DiagnosticsWindowState, AWindowClosedWhileTheFileIsAskedForLeavesNothingBehind)
{
    viewModel().setRecording(true);
    viewModel().exportReport();
    EXPECT_EQ(dialog.owner, &viewModel()) << "the question goes with the window";
    // The window goes while the question is open. The fake still delivers the answer, so the
    // callback must cope with a view model that no longer exists.
    m_viewModel.reset();
    dialog.answer(dir.file(QStringLiteral("late.txt")));
    // Without this wait, a missing file could just mean that the write had not run yet.
    settle();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("late.txt"))));
}

TEST_F(DiagnosticsWindowState, TheWindowsSwitchAndButtonFollowTheLogAndTheExport)
{
    // A local, so the view is gone before the fixture destroys the view model it shows.
    ViewHarness harness;
    QQuickItem* root = harness.load(QStringLiteral("import QtQuick\nimport Snaprill.Views\n"
                                                   "DiagnosticsView { width: 420; height: 260 }\n"),
        QSize(420, 260), { { QStringLiteral("viewModel"), QVariant::fromValue(&viewModel()) } });
    ASSERT_TRUE(root) << harness.errors().toStdString();
    // The switch's handle slides: a picture is taken once the window holds still.
    auto saveWhenStill = [&](const QString& name) {
        // Compares each grab with the one before: exchange stores the new picture and hands back
        // the old. An equal pair adds one and a difference starts again from zero, so five means
        // six identical grabs in a row. The wait's result is not checked, and the picture is saved
        // either way.
        QImage last = harness.grab();
        int unchanged = 0;
        TestSupport::waitUntil([&] {
            const QImage now = harness.grab();
            unchanged = std::exchange(last, now) == now ? unchanged + 1 : 0;
            return unchanged >= 5;
        });
        harness.saveScreenshot(name);
    };
    QQuickItem* recordSwitch = harness.item("recordSwitch");
    QQuickItem* exportButton = harness.item("exportButton");
    // Both items are used through their pointers below, so a renamed item stops the test here.
    ASSERT_TRUE(recordSwitch && exportButton);
    EXPECT_FALSE(recordSwitch->property("checked").toBool());
    EXPECT_FALSE(exportButton->isEnabled()) << "nothing to export while recording is off";
    harness.saveScreenshot(QStringLiteral("Diagnostics-off"));

    // A click on the drawn switch, so the path from the view through the view model to the log is
    // tested, and the way back to the switch and the button.
    harness.click(harness.centreOf(recordSwitch));
    EXPECT_TRUE(model().diagnostics().enabled());
    EXPECT_TRUE(recordSwitch->property("checked").toBool());
    EXPECT_TRUE(exportButton->isEnabled());
    saveWhenStill(QStringLiteral("Diagnostics-recording"));

    harness.click(harness.centreOf(exportButton));
    ASSERT_EQ(dialog.questions, 1);
    // The fake has not answered yet, which keeps the export open long enough to see the button
    // disabled.
    EXPECT_FALSE(exportButton->isEnabled()) << "one export at a time";
    dialog.answer(dir.file(QStringLiteral("Snaprill-diagnostics.txt")));
    settle();
    EXPECT_EQ(harness.item("message")->property("text").toString(),
        QStringLiteral("Saved. Share it only if you choose."));
    EXPECT_TRUE(exportButton->isEnabled());
    saveWhenStill(QStringLiteral("Diagnostics-saved"));

    // Turning it off clears the log; the switch shows the log's state.
    harness.click(harness.centreOf(recordSwitch));
    EXPECT_FALSE(model().diagnostics().enabled());
    EXPECT_FALSE(recordSwitch->property("checked").toBool());
}

} // namespace
