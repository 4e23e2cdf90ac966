// The program's built-in responsiveness check, run as its launch argument runs it: it passes on
// this build, leaves only its fixture folder behind, keeps its windows open when asked, and fails
// plainly where it cannot work.
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

struct CheckOutcome {
    int status = -1;
    QString out;
    QString err;
};

CheckOutcome check(const QString& home, const QString& temporary, const QStringList& extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);
    process.start(TestSupport::siblingProgram(QStringLiteral("quillvox")),
        QStringList { QStringLiteral("--ui-responsiveness-check") } + extra);
    CheckOutcome run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ResponsivenessCheck, PassesAndLeavesOnlyItsFixtureFolder)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TestSupport::TempDir dir;
    const QString home = dir.file(QStringLiteral("home"));
    const QString temporary = dir.file(QStringLiteral("tmp"));
    QDir().mkpath(home);
    QDir().mkpath(temporary);
    const CheckOutcome run = check(home, temporary);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_EQ(lines[0],
        QStringLiteral("PASS: native Settings and Recent thoughts; 30 long transcripts; 300 live "
                       "text/audio/timer updates; open/hidden/reopened Settings; no irrelevant redraws; "
                       "real changes still update"));
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("Fixture data only: ")));
    const QString folder = lines[1].mid(19);
    EXPECT_TRUE(folder.startsWith(temporary + QStringLiteral("/Flow-UI-check-")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/thoughts.json")));
    // The defaults suite is gone; the program's own settings were never touched.
    EXPECT_TRUE(QDir(home + QStringLiteral("/.config/larkwen")).entryList(QDir::Files).isEmpty())
        << QDir(home + QStringLiteral("/.config/larkwen"))
               .entryList(QDir::Files)
               .join(QLatin1Char(' '))
               .toStdString();
}

TEST(ResponsivenessCheck, KeptOpenItsWindowsShowTheirContentAfterThePass)
{
    using namespace std::chrono_literals;
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    // Without a compositing manager the bare desktop shows in the colour the test paints it.
    TestSupport::PrivateDisplay display(TestSupport::PrivateDisplay::Compositor::None, QSize(1280, 900));
    TOVREN_REQUIRE(display.missing());
    const QColor desktop(0x6f, 0x8f, 0xa0);
    ASSERT_TRUE(display.setBackground(desktop));
    TestSupport::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("home")));
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.file(QStringLiteral("home/.config")));
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(TestSupport::siblingProgram(QStringLiteral("quillvox")),
        { QStringLiteral("--ui-responsiveness-check"), QStringLiteral("--keep-ui-check") });
    QString out;
    const bool reported = TestSupport::waitUntil(
        [&] {
            out += QString::fromUtf8(process.readAllStandardOutput());
            if (process.state() == QProcess::NotRunning)
                return true;
            return out.contains(QStringLiteral("Fixture data only: ")) && out.endsWith(QLatin1Char('\n'));
        },
        60s);
    // The pass is reported, and the program goes on running with its windows.
    ASSERT_TRUE(reported) << out.toStdString();
    ASSERT_TRUE(out.startsWith(QStringLiteral("PASS: "))) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(process.waitForFinished(500));
    const QImage screen = display.grab();
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    screen.save(folder + QStringLiteral("/ResponsivenessCheck-kept-open.png"));
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();

    // The Settings window, 480 × 720 with its bottom-left corner at (120, 120) from the screen's
    // bottom-left: its own light background, not the desktop.
    ASSERT_EQ(screen.size(), QSize(1280, 900));
    int desktopPixels = 0;
    for (int y = 900 - 120 - 700; y < 900 - 120; y += 20)
        desktopPixels += screen.pixelColor(400, y).rgb() == desktop.rgb() ? 1 : 0;
    EXPECT_EQ(desktopPixels, 0);
    // The Thoughts panel, 360 × 560 with its bottom-left corner at (620, 180): its card lists
    // the fixture's thoughts over the desktop.
    int panelPixels = 0;
    for (int y = 900 - 180 - 540; y < 900 - 180 - 20; y += 20)
        panelPixels += screen.pixelColor(800, y).rgb() != desktop.rgb() ? 1 : 0;
    EXPECT_EQ(panelPixels, 26);
}

TEST(ResponsivenessCheck, AFixtureFolderThatCannotBeMadeFailsPlainly)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TestSupport::TempDir dir;
    const QString home = dir.file(QStringLiteral("home"));
    QDir().mkpath(home);
    // A file where the temporary folder should be.
    QFile blocker(dir.file(QStringLiteral("tmp")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CheckOutcome run = check(home, blocker.fileName());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("FAIL: native fixture: "))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("PASS"))) << run.out.toStdString();
}

} // namespace
