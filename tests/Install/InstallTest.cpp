// Installing the programs the way scripts/install does, into a prefix of the test's own.
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An exit code of -1 stands for a run that timed out or did not exit normally, so neither can pass
// for the 0 of a success.
struct Installed {
    int exitCode = -1;
    QString output;
};

// Runs the install step of the existing build tree. Error output is merged into the standard
// output, so a refusal's message can be found in `output`.
Installed install(const QString& prefix)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(TOVREN_CMAKE),
        { QStringLiteral("--install"), QStringLiteral(TOVREN_BUILD_DIR), QStringLiteral("--prefix"),
            prefix });
    // Returning here destroys the QProcess, which kills a cmake that is still running.
    if (!cmake.waitForFinished(120000))
        return { -1, QStringLiteral("cmake --install did not finish") };
    return { cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1,
        QString::fromLocal8Bit(cmake.readAll()) };
}

// Paths are relative to the root and sorted, so two lists can be compared whole. Hidden and system
// entries are included to expose stray files; an empty directory goes unnoticed.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A key's value in an entry of one group, as the entries here are; desktop-file-validate has
// checked the syntax.
QString valueOf(const QByteArray& entry, const QString& key)
{
    // The multiline option lets ^ and $ match at each line, so the first line that starts with the
    // key gives the value. A missing key yields a null string, which compares equal to an empty
    // one.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
        QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1);
}

// The identifier names both the desktop entry and the icon file, and is also the entry's Icon
// value.
struct Program {
    QString executable;
    QString identifier;
    QString name;
};

// The install test expects exactly three files for each program here, nine in all, so a newly
// installed program must be added to this list.
const QList<Program> kPrograms = {
    { QStringLiteral("quillvox"), QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox") },
    { QStringLiteral("stashwell"), QStringLiteral("dev.larkwen.stashwell"), QStringLiteral("Stashwell") },
    { QStringLiteral("snaprill"), QStringLiteral("dev.larkwen.snaprill"), QStringLiteral("Snaprill") },
};

TEST(Install, ThePrefixHoldsTheProgramsTheirEntriesAndIconsAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const Installed result = install(prefix);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    QStringList expected;
    for (const Program& program : kPrograms) {
        expected << QStringLiteral("bin/") + program.executable
                 << QStringLiteral("share/applications/%1.desktop").arg(program.identifier)
                 << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(program.identifier);
    }
    // Same order as filesUnder returns; the loop above appends program by program.
    expected.sort();
    EXPECT_EQ(filesUnder(prefix), expected);

    // Required only now, so the file list is compared even where the validator is missing.
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("desktop-file-validate")));
    for (const Program& program : kPrograms) {
        const QString path
            = prefix + QStringLiteral("/share/applications/%1.desktop").arg(program.identifier);
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), { path });
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << path.toStdString();
        // Hints are about menus, but a clean entry has none.
        EXPECT_EQ(QString::fromUtf8(validate.readAll()).trimmed(), QString()) << path.toStdString();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray values = file.readAll();
        // Exec must be this absolute path without quotes or arguments, which is why the next test
        // wants some prefixes refused.
        const QString installed = prefix + QStringLiteral("/bin/") + program.executable;
        EXPECT_EQ(valueOf(values, QStringLiteral("Name")), program.name);
        EXPECT_EQ(valueOf(values, QStringLiteral("Exec")), installed) << "the installed program, by its path";
        EXPECT_TRUE(QFileInfo(installed).isExecutable());
        EXPECT_EQ(valueOf(values, QStringLiteral("Icon")), program.identifier);
        // Only snaprill's entry carries this key; for the others valueOf finds no line and returns
        // a null string, equal to QString().
        EXPECT_EQ(valueOf(values, QStringLiteral("X-Tovren-Family-Protocol")),
            program.executable == QLatin1String("snaprill") ? QStringLiteral("1") : QString());

        QSvgRenderer icon(
            prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg").arg(program.identifier));
        EXPECT_TRUE(icon.isValid()) << program.identifier.toStdString();
        EXPECT_EQ(icon.defaultSize(), QSize(128, 128));
    }
}

// In an unquoted Exec value, "with space" would end the command at the space and turn the rest
// into an argument.
TEST(Install, APrefixThatWouldChangeTheEntriesCommandIsRefusedBeforeAnythingIsInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name :
        { QStringLiteral("with space"), QStringLiteral("with$HOME"), QStringLiteral("with;semicolon") }) {
        // Only a path so far: the test never creates it, so if it exists afterwards the install
        // made it.
        const QString prefix = dir.filePath(name);
        const Installed result = install(prefix);
        // A timeout's -1 would pass this check too; the message below tells a refusal from other
        // failures.
        EXPECT_NE(result.exitCode, 0) << name.toStdString();
        EXPECT_TRUE(result.output.contains(QStringLiteral("Cannot install into")))
            << result.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(prefix)) << name.toStdString();
    }
}

} // namespace
