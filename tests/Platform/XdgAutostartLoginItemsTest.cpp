/*
 * Checks how a login item is registered, queried and removed as a .desktop file in an autostart
 * folder. The folder is passed in, so the tests work in a temporary one and leave the user's own
 * autostart alone. The file is the only state: status() follows whatever it holds, even when a
 * test writes it behind the object's back. registerItem() and unregisterItem() return an optional
 * error, so nullopt means success; execValue() returns an optional value, so there nullopt means
 * refusal.
 */
#include "Platform/Linux/XdgAutostartLoginItems.h"

#include "support/TestSupport.h"

#include <QFile>

using Platform::LoginItems;
using Platform::XdgAutostartLoginItems;

TEST(XdgAutostartLoginItems, RegisterWritesAnEntryThatStartsTheProgramAndUnregisterRemovesIt)
{
    TestSupport::TempDir dir;
    // Neither level exists yet, so registerItem() has to create the whole path.
    const QString folder = dir.file(QStringLiteral("config/autostart"));
    XdgAutostartLoginItems items(QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox"),
        QStringLiteral("/opt/larkwen/bin/quillvox"), folder);
    EXPECT_EQ(items.filePath(), folder + QStringLiteral("/com.larkwen.quillvox.desktop"));
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);

    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    const QByteArray contents = TestSupport::fileBytes(items.filePath());
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n")) << contents.toStdString();
    // The line breaks on both sides make these checks match whole lines; a longer key that merely
    // ends in "Type" would not pass.
    EXPECT_TRUE(contents.contains("\nType=Application\n"));
    EXPECT_TRUE(contents.contains("\nName=Quillvox\n"));
    EXPECT_TRUE(contents.contains("\nExec=\"/opt/larkwen/bin/quillvox\"\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("com.larkwen.quillvox.desktop") });

    ASSERT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(items.filePath()));
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    EXPECT_EQ(items.unregisterItem(), std::nullopt) << "removing a missing entry is no failure";
}

// A single object serves all rows while its file is rewritten under it, so a status remembered
// from an earlier call would fail here.
TEST(XdgAutostartLoginItems, AnEntryThatIsHiddenOrSwitchedOffIsNotEnabled)
{
    TestSupport::TempDir dir;
    XdgAutostartLoginItems items(QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox"),
        QStringLiteral("/usr/bin/quillvox"), dir.path());
    struct Case {
        const char* contents;
        LoginItems::Status status;
    };
    // Only the switches decide: the row with just Hidden=false counts as enabled although it has
    // no Exec. Spaces around the equals sign are allowed.
    const Case cases[] = {
        { "[Desktop Entry]\nType=Application\nExec=/usr/bin/quillvox\n", LoginItems::Status::enabled },
        { "[Desktop Entry]\nExec=/usr/bin/quillvox\nHidden=true\n", LoginItems::Status::notRegistered },
        { "[Desktop Entry]\nExec=/usr/bin/quillvox\nHidden = true\n", LoginItems::Status::notRegistered },
        { "[Desktop Entry]\nHidden=false\n", LoginItems::Status::enabled },
        { "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItems::Status::notRegistered },
        // Keys of another group do not count.
        { "[Desktop Entry]\nExec=x\n[Desktop Action off]\nHidden=true\n", LoginItems::Status::enabled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        ASSERT_TRUE(TestSupport::writeFileBytes(items.filePath(), c.contents));
        EXPECT_EQ(items.status(), c.status);
    }
    // Registering a hidden entry replaces it with one that runs.
    ASSERT_TRUE(TestSupport::writeFileBytes(items.filePath(), "[Desktop Entry]\nHidden=true\n"));
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
}

// Two layers of escaping apply. Inside the quotes a dollar sign, backtick, double quote or
// backslash gets a backslash before it; then the entry's string format doubles every backslash. So
// $ becomes \$ and then \\$, while one backslash becomes two and then four. A percent sign is
// doubled instead, because the launcher reads %U and the like as field codes.
TEST(XdgAutostartLoginItems, ExecQuotesEveryCharacterThatTheLauncherWouldInterpret)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        { "/usr/bin/quillvox", R"("/usr/bin/quillvox")" },
        { "/home/a b/Quill Vox", R"("/home/a b/Quill Vox")" },
        { "/tmp/$HOME/x", R"("/tmp/\\$HOME/x")" },
        { "/tmp/`id`/x", R"("/tmp/\\`id\\`/x")" },
        { "/tmp/\"q\"/x", R"("/tmp/\\"q\\"/x")" },
        { "/tmp/back\\slash", R"("/tmp/back\\\\slash")" },
        { "/tmp/100%/x", R"("/tmp/100%%/x")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(XdgAutostartLoginItems::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
    }
    // A line break would let the path add keys of its own to the entry.
    EXPECT_EQ(XdgAutostartLoginItems::execValue(QStringLiteral("/tmp/x\nHidden=true")), std::nullopt);
    // Only an absolute path names the same program whatever folder the launcher runs in.
    EXPECT_EQ(XdgAutostartLoginItems::execValue(QStringLiteral("relative/quillvox")), std::nullopt);

    TestSupport::TempDir dir;
    XdgAutostartLoginItems items(QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox"),
        QStringLiteral("/tmp/x\nHidden=true"), dir.path());
    // The refusal of the path must come up as an error from registerItem(), with no entry written,
    // not even one without an Exec line.
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(QFile::exists(items.filePath()));
}

TEST(XdgAutostartLoginItems, AFolderThatCannotBeCreatedIsReportedAndChangesNothing)
{
    TestSupport::TempDir dir;
    // A file where the folder should be: no user, root included, can create the folder.
    ASSERT_TRUE(TestSupport::writeFileBytes(dir.file(QStringLiteral("config")), "not a folder"));
    XdgAutostartLoginItems items(QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox"),
        QStringLiteral("/usr/bin/quillvox"), dir.file(QStringLiteral("config/autostart")));
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    // The message has to name the folder, so that the user can tell what is in the way.
    EXPECT_TRUE(error->contains(QStringLiteral("config/autostart"))) << error->toStdString();
    // An entry that cannot exist reads as not registered; status() has no failure of its own to
    // report here.
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
}
