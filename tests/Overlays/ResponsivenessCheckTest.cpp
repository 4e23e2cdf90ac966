// The program's built-in responsiveness check, run as its launch argument runs it: it passes on
// this build, leaves only its fixture folder behind, and fails plainly where it cannot work.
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
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PASS: native receipt and recorder; 30 long transcripts; "
                                                   "300 live text/audio/timer updates;")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Not covered yet:")));
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("Fixture data only: ")));
    const QString folder = lines[2].mid(19);
    EXPECT_TRUE(folder.startsWith(temporary + QStringLiteral("/Flow-UI-check-")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/thoughts.json")));
    // The defaults suite is gone; the program's own settings were never touched.
    EXPECT_TRUE(QDir(home + QStringLiteral("/.config/larkwen")).entryList(QDir::Files).isEmpty())
        << QDir(home + QStringLiteral("/.config/larkwen"))
               .entryList(QDir::Files)
               .join(QLatin1Char(' '))
               .toStdString();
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
