#include "Platform/PrivateFiles.h"
#include "support/TestSupport.h"
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}
} // namespace

TEST(PrivateFiles, WritesWholeFilesOwnerOnlyInOwnerOnlyFolders)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a/b/data.json"));
    ASSERT_EQ(Platform::writeFileAtomically(path, "first"), std::nullopt);
    ASSERT_EQ(Platform::writeFileAtomically(path, "second"), std::nullopt);
    EXPECT_EQ(Platform::readWholeFile(path), QByteArray("second"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("a/b"))), 0700);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("a"))), 0700);
}

TEST(PrivateFiles, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    TestSupport::TempDir dir;
    // A folder where the file's parent should be: the write cannot happen.
    const QString blocker = dir.file(QStringLiteral("blocked"));
    ASSERT_EQ(Platform::writeFileAtomically(blocker, "old"), std::nullopt);
    const auto error = Platform::writeFileAtomically(blocker + QStringLiteral("/inner.json"), "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("not a folder")));
    EXPECT_EQ(Platform::readWholeFile(blocker), QByteArray("old"));

    QString why;
    EXPECT_EQ(Platform::readWholeFile(dir.file(QStringLiteral("missing")), &why), std::nullopt);
    EXPECT_FALSE(why.isEmpty());
}

TEST(PrivateFiles, ExistingFolderIsTightenedButNeverOpened)
{
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("open"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(Platform::ensurePrivateFolder(folder), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700);

    // A folder its owner made read-only stays read-only.
    const QString locked = dir.file(QStringLiteral("locked"));
    ASSERT_EQ(::mkdir(QFile::encodeName(locked).constData(), 0555), 0);
    ASSERT_EQ(Platform::ensurePrivateFolder(locked), std::nullopt);
    EXPECT_EQ(modeOf(locked), 0500);
}

TEST(PrivateFiles, AFullDiskLeavesTheOldFileWholeAndSaysWhy)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    const QString path = disk.file(QStringLiteral("data/thoughts.json"));
    const QByteArray original(2445, 'o');
    ASSERT_EQ(Platform::writeFileAtomically(path, original), std::nullopt);
    disk.fill();

    // Small payloads once passed through a buffer that failed only after the old file was gone.
    for (const qsizetype size : { qsizetype(10), qsizetype(3000), qsizetype(40000) }) {
        SCOPED_TRACE(size);
        const auto error = Platform::writeFileAtomically(path, QByteArray(size, 'n'));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(path)) << error->toStdString();
        EXPECT_TRUE(error->contains(QStringLiteral("No space left on device"))) << error->toStdString();
        EXPECT_EQ(Platform::readWholeFile(path), original);
        EXPECT_EQ(QDir(disk.file(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("thoughts.json") })
            << "no temporary file is left behind";
    }
}

TEST(PrivateFiles, AReadOnlyDiskIsNamedAsTheCause)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    const QString path = disk.file(QStringLiteral("data/entry.json"));
    ASSERT_EQ(Platform::writeFileAtomically(path, "old"), std::nullopt);
    ASSERT_TRUE(disk.makeReadOnly());

    EXPECT_EQ(Platform::ensurePrivateFolder(disk.file(QStringLiteral("data"))), std::nullopt)
        << "a folder that is already private needs no change";
    const auto error = Platform::writeFileAtomically(path, "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("Read-only file system"))) << error->toStdString();
    EXPECT_EQ(Platform::readWholeFile(path), QByteArray("old"));
}

TEST(PrivateFiles, SharedParentsAreCreatedAsUsualAndOnlyOurFoldersArePrivate)
{
    TestSupport::TempDir dir;
    const QString home = dir.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    const mode_t previousMask = ::umask(022);
    // The test programs keep their standard folders apart from the user's; here the real
    // locations are the point.
    QStandardPaths::setTestModeEnabled(false);

    const auto error = Platform::ensurePrivateFolder(home + QStringLiteral("/.local/share/Quillvox/Audio"));
    const auto written
        = Platform::writeFileAtomically(home + QStringLiteral("/.local/share/Stashwell/history.json"), "[]");

    QStandardPaths::setTestModeEnabled(true);
    ::umask(previousMask);
    qputenv("HOME", previousHome);
    if (previousData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousData);

    ASSERT_EQ(error, std::nullopt);
    ASSERT_EQ(written, std::nullopt);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local")), 0755);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share")), 0755);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Quillvox")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Quillvox/Audio")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Stashwell")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Stashwell/history.json")), 0600);
}
