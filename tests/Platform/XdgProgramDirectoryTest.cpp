/*
 * Checks how a program's display name is found from its identifier through .desktop files, and how
 * the icon theme is read from a settings text. The two parsers, nameFromEntry() and
 * iconThemeFromSettings(), are static and get their text directly. The lookup test goes through
 * real folders, which ApplicationsFolder sets up by changing the process's environment, so it must
 * be created before the XdgProgramDirectory and outlive it.
 */
#include "Platform/Linux/XdgProgramDirectory.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

using Platform::XdgProgramDirectory;

namespace {

// Points the system's applications folders at a private folder for the length of a test. The
// user's own folder is the test-mode one, shared by the test program, so entries written there
// carry a name of their own and are removed afterwards.
class ApplicationsFolder {
public:
    // The old XDG_DATA_DIRS is read in the initialiser list, before the body overwrites it; the
    // destructor needs it to put the variable back.
    ApplicationsFolder()
        : m_oldDirs(qgetenv("XDG_DATA_DIRS"))
        , m_userFolder(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
    {
        // Names the parent folder: entries are looked up in its "applications" subfolder.
        qputenv("XDG_DATA_DIRS", m_dir.file(QStringLiteral("system")).toUtf8());
        QDir().mkpath(m_dir.file(QStringLiteral("system/applications")));
        QDir().mkpath(m_userFolder);
    }
    ~ApplicationsFolder()
    {
        qputenv("XDG_DATA_DIRS", m_oldDirs);
        for (const QString& path : m_userFiles)
            QFile::remove(path);
    }
    // The path starts at the temporary folder, not at the applications folder, so a test can also
    // place a file outside the latter.
    void writeSystem(const QString& relativePath, const QByteArray& text)
    {
        write(m_dir.file(relativePath), text);
    }
    void writeUser(const QString& name, const QByteArray& text)
    {
        // Noted before the write, so the destructor removes the file even if writing it stops
        // halfway.
        m_userFiles.append(m_userFolder + QLatin1Char('/') + name);
        write(m_userFiles.last(), text);
    }

private:
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        // A failed ASSERT returns from this function only, not from the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    TestSupport::TempDir m_dir;
    QByteArray m_oldDirs;
    QString m_userFolder;
    QStringList m_userFiles;
};

} // namespace

TEST(XdgProgramDirectory, ReadsTheEntrysNameForTheLocale)
{
    // The action's group comes first and has a Name too, so taking the first Name found would give
    // "New Window". The \s in the plain name is the format's escape for a space.
    const QByteArray entry
        = "# comment\n[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\n"
          "Name=Text\\sEditor\nName[de]=Texteditor\nName[de_AT]=Texteditor AT\nExec=kate %U\n";
    EXPECT_EQ(XdgProgramDirectory::nameFromEntry(entry, QStringLiteral("C")), QStringLiteral("Text Editor"));
    EXPECT_EQ(
        XdgProgramDirectory::nameFromEntry(entry, QStringLiteral("de_DE")), QStringLiteral("Texteditor"));
    // The encoding after the dot is dropped before matching, which leaves de_AT. In the check
    // above, de_DE has no name of its own and falls back to de.
    EXPECT_EQ(XdgProgramDirectory::nameFromEntry(entry, QStringLiteral("de_AT.UTF-8")),
        QStringLiteral("Texteditor AT"));
    EXPECT_FALSE(
        XdgProgramDirectory::nameFromEntry("[Desktop Entry]\nName=Gone\nHidden=true\n", QStringLiteral("C")));
    EXPECT_FALSE(
        XdgProgramDirectory::nameFromEntry("[Desktop Action x]\nName=Only an action\n", QStringLiteral("C")));
    EXPECT_FALSE(XdgProgramDirectory::nameFromEntry(QByteArray("\x00\xff garbage", 10), QStringLiteral("C")));
}

// An empty string stands for no theme. A value with path parts gives that too, since a theme's
// name is used as a folder name.
TEST(XdgProgramDirectory, ReadsTheIconThemeTheDesktopsSettingsName)
{
    struct Case {
        const char* name;
        QByteArray settings;
        QString theme;
    };
    const Case cases[] = {
        { "plain", "[Settings]\ngtk-theme-name=Adwaita\ngtk-icon-theme-name=Papirus\n",
            QStringLiteral("Papirus") },
        { "quoted, spaced", "[Settings]\ngtk-icon-theme-name = \"Yaru\"\n", QStringLiteral("Yaru") },
        { "another group", "[Other]\ngtk-icon-theme-name=Papirus\n", QString() },
        { "none", "[Settings]\ngtk-theme-name=Adwaita\n", QString() },
        { "a path is no theme", "[Settings]\ngtk-icon-theme-name=../../etc\n", QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgProgramDirectory::iconThemeFromSettings(c.settings), c.theme) << c.name;
}

TEST(XdgProgramDirectory, FindsInstalledProgramsAndNothingOutsideTheApplicationsFolders)
{
    ApplicationsFolder folder;
    // The user's folder is shared and may hold real entries; the random part keeps this one from
    // clashing with or overwriting any of them.
    const QString kate
        = QStringLiteral("dev.larkwen.test.kate%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // The same identifier goes into both folders under different names, so the result shows which
    // folder was asked first.
    folder.writeSystem(
        QStringLiteral("system/applications/%1.desktop").arg(kate), "[Desktop Entry]\nName=Kate\n");
    folder.writeUser(kate + QStringLiteral(".desktop"), "[Desktop Entry]\nName=My Kate\n");
    folder.writeSystem(
        QStringLiteral("system/applications/firefox.desktop"), "[Desktop Entry]\nName=Firefox\n");
    // A real entry one level above the applications folder, where "../secret" would lead. Without
    // it the checks below would pass merely because there is no such file.
    folder.writeSystem(QStringLiteral("system/secret.desktop"), "[Desktop Entry]\nName=Outside\n");

    XdgProgramDirectory programs;
    EXPECT_EQ(programs.programName(kate), QStringLiteral("My Kate")) << "user's entry first";
    EXPECT_EQ(programs.programName(QStringLiteral("firefox")), QStringLiteral("Firefox"));
    EXPECT_FALSE(programs.programName(QStringLiteral("not.installed")));
    EXPECT_FALSE(programs.programName(QString()));
    // The identifier comes from another program; it must not reach files by a path.
    EXPECT_FALSE(programs.programName(QStringLiteral("../secret")));
    // The climb is hidden behind a first part that looks harmless, so a check of the beginning
    // alone would let it through.
    EXPECT_FALSE(programs.programName(QStringLiteral("sub/../../secret")));
}
