#include "Platform/PrivateFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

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

TEST(PrivateFiles, ExistingFolderIsTightened)
{
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("open"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(Platform::ensurePrivateFolder(folder), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700);
}
