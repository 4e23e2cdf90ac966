/*
 * Runs the private-file functions against real folders and small test disks, then checks contents,
 * permission bits, leftover names and error text. A write or folder call reports success as
 * std::nullopt and failure as a text, while for a read std::nullopt means that nothing was read.
 * Setup steps use ASSERT, so later checks do not run on a state that was never reached. Tests that
 * change the umask or the environment put them back before any ASSERT that could end the test
 * early.
 */
#include "Platform/PrivateFiles.h"

#include "support/TestSupport.h"
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {
// Answers -1 when stat fails. No expected mode equals that, so a missing path fails the comparison
// instead of passing unnoticed. Links are followed, so the mode is the target's.
int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type and keeps the nine permission bits: a regular file with st_mode 0100600
    // gives 0600.
    return st.st_mode & 0777;
}
} // namespace

TEST(PrivateFiles, WritesWholeFilesOwnerOnlyInOwnerOnlyFolders)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("a/b/data.json"));
    // Neither "a" nor "b" exists yet, so the first write has to create both folders; the second
    // covers replacing a file that is already there.
    ASSERT_EQ(Platform::writeFileAtomically(path, "first"), std::nullopt);
    ASSERT_EQ(Platform::writeFileAtomically(path, "second"), std::nullopt);
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), QByteArray("second"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("a/b"))), 0700);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("a"))), 0700);
}

TEST(PrivateFiles, AFailedWriteLeavesTheOldFileAndSaysWhy)
{
    TestSupport::TempDir dir;
    // A folder where the file's parent should be: the write cannot happen.
    const QString blocker = dir.file(QStringLiteral("blocked"));
    // Puts a regular file at "blocked", so "blocked/inner.json" has a file for its parent.
    ASSERT_EQ(Platform::writeFileAtomically(blocker, "old"), std::nullopt);
    const auto error = Platform::writeFileAtomically(blocker + QStringLiteral("/inner.json"), "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("not a folder")));
    EXPECT_EQ(Platform::readWholeFile(blocker, 1 << 30), QByteArray("old"));

    QString why;
    // Without a file there is no content, and the reason comes back through the pointer.
    EXPECT_EQ(Platform::readWholeFile(dir.file(QStringLiteral("missing")), 1 << 30, &why), std::nullopt);
    EXPECT_FALSE(why.isEmpty());
}

TEST(PrivateFiles, ExistingFolderIsTightenedButNeverOpened)
{
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("open"));
    // The group and other bits must be set beforehand, or the check for 0700 would prove nothing.
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(Platform::ensurePrivateFolder(folder), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700);

    // A folder its owner made read-only stays read-only.
    const QString locked = dir.file(QStringLiteral("locked"));
    ASSERT_EQ(::mkdir(QFile::encodeName(locked).constData(), 0555), 0);
    ASSERT_EQ(Platform::ensurePrivateFolder(locked), std::nullopt);
    // Only the group and other bits go: 0555 & 0700 is 0500. A plain chmod to 0700 would give the
    // owner back the write bit.
    EXPECT_EQ(modeOf(locked), 0500);
}

TEST(PrivateFiles, AFullDiskLeavesTheOldFileWholeAndSaysWhy)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    const QString path = disk.file(QStringLiteral("data/thoughts.json"));
    const QByteArray original(2445, 'o');
    // Written while there is still room, so the folder and the old file exist before the disk is
    // filled.
    ASSERT_EQ(Platform::writeFileAtomically(path, original), std::nullopt);
    disk.fill();

    // Small payloads once passed through a buffer that failed only after the old file was gone.
    for (const qsizetype size : { qsizetype(10), qsizetype(3000), qsizetype(40000) }) {
        SCOPED_TRACE(size);
        // Each size starts from the same original, since the failed write before it must have left
        // that file alone.
        const auto error = Platform::writeFileAtomically(path, QByteArray(size, 'n'));
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(path)) << error->toStdString();
        EXPECT_TRUE(error->contains(QStringLiteral("No space left on device"))) << error->toStdString();
        EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), original);
        // QDir::Hidden matters here: temporaries start with a dot, and a plain listing would miss
        // one left behind.
        EXPECT_EQ(QDir(disk.file(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("thoughts.json") })
            << "no temporary file is left behind";
    }
}

TEST(PrivateFiles, AListIsReplacedOnlyOnceEveryFileItNamesIsWritten)
{
    TestSupport::TempDir dir;
    const QString list = dir.file(QStringLiteral("store/list.json"));
    ASSERT_EQ(Platform::writeFileAtomically(list, "old"), std::nullopt);
    // Three files in two folders that do not exist yet. The empty one shows that empty content
    // still makes a file.
    const std::vector<Platform::FileContent> files { { dir.file(QStringLiteral("store/parts/a")), "alpha" },
        { dir.file(QStringLiteral("store/parts/b")), "beta" },
        { dir.file(QStringLiteral("store/more/c")), "" } };

    ASSERT_EQ(Platform::writeFilesThenReplace(files, list, "new"), std::nullopt);
    EXPECT_EQ(Platform::readWholeFile(list, 100), QByteArray("new"));
    for (const Platform::FileContent& file : files) {
        // For the empty file this needs a present but empty QByteArray; std::nullopt would not
        // compare equal to it.
        EXPECT_EQ(Platform::readWholeFile(file.path, 100), file.data) << file.path.toStdString();
        EXPECT_EQ(modeOf(file.path), 0600);
    }
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("store/parts"))), 0700);
    EXPECT_EQ(QDir(dir.file(QStringLiteral("store"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("list.json") })
        << "no temporary file is left behind";

    // A file that cannot be written (a file where its folder should be) leaves the list as it was.
    ASSERT_EQ(Platform::writeFileAtomically(dir.file(QStringLiteral("store/blocked")), "x"), std::nullopt);
    // The first file can be written and the second cannot, so the call fails partway through. Only
    // the list is checked afterwards, not whether "parts/d" remains.
    const auto error
        = Platform::writeFilesThenReplace({ { dir.file(QStringLiteral("store/parts/d")), "delta" },
                                              { dir.file(QStringLiteral("store/blocked/e")), "e" } },
            list, "newer");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("not a folder"))) << error->toStdString();
    EXPECT_EQ(Platform::readWholeFile(list, 100), QByteArray("new"));
}

TEST(PrivateFiles, AFileThatDoesNotFitOnTheDiskLeavesTheListThatWouldNameItAsItWas)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    const QString list = disk.file(QStringLiteral("store/list.json"));
    ASSERT_EQ(Platform::writeFileAtomically(list, "old"), std::nullopt);

    const QString part = disk.file(QStringLiteral("store/parts/large"));
    // The list's three bytes fitted, but 131072 bytes for the part do not, so the failure comes
    // before the list's turn.
    const auto error
        = Platform::writeFilesThenReplace({ { part, QByteArray(128 * 1024, 'l') } }, list, "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("No space left on device"))) << error->toStdString();
    EXPECT_EQ(Platform::readWholeFile(list, 100), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(part));
    // The listing is also empty if the folder itself was never made, so the check holds either
    // way.
    EXPECT_EQ(
        QDir(disk.file(QStringLiteral("store/parts"))).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left behind";
}

TEST(PrivateFiles, AReadOnlyDiskIsNamedAsTheCause)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    const QString path = disk.file(QStringLiteral("data/entry.json"));
    ASSERT_EQ(Platform::writeFileAtomically(path, "old"), std::nullopt);
    // Comes after the first write, because the folder and the old file could not be made on a
    // read-only disk.
    ASSERT_TRUE(disk.makeReadOnly());

    // An unconditional chmod would fail here even with the same mode, so success shows that the
    // mode is compared first.
    EXPECT_EQ(Platform::ensurePrivateFolder(disk.file(QStringLiteral("data"))), std::nullopt)
        << "a folder that is already private needs no change";
    const auto error = Platform::writeFileAtomically(path, "new");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("Read-only file system"))) << error->toStdString();
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), QByteArray("old"));
}

TEST(PrivateFiles, SharedParentsAreCreatedAsUsualAndOnlyOurFoldersArePrivate)
{
    TestSupport::TempDir dir;
    const QString home = dir.file(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull below tells them apart when XDG_DATA_HOME is restored.
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    // Fixes the expected mode of the shared folders whatever mask the tests were started with:
    // 0777 & ~022 is 0755.
    const mode_t previousMask = ::umask(022);
    // The test programs keep their standard folders apart from the user's; here the real
    // locations are the point.
    QStandardPaths::setTestModeEnabled(false);

    // Both results are held until the mask, the environment and the test mode are restored. An
    // ASSERT here would return at once and leave the changes to later tests.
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
    // Privacy starts at the first folder below ".local/share"; the two shared levels above keep
    // what the mask allows.
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local")), 0755);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share")), 0755);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Quillvox")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Quillvox/Audio")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Stashwell")), 0700);
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local/share/Stashwell/history.json")), 0600);
}

TEST(PrivateFiles, AStoredFileIsReadOnlyWhenItIsARegularFileWithinItsLimit)
{
    TestSupport::TempDir dir;
    const QString fifo = dir.file(QStringLiteral("fifo.json"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a read that does not
    // guard against this would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.file(QStringLiteral("zero.json"));
    // The link leads to a device that never runs out of bytes, so reading to the end would not
    // finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString large = dir.file(QStringLiteral("large.json"));
    // One byte over the limit of 1000 used below. The last read allows 1001 and succeeds, so the
    // limit itself is still accepted.
    ASSERT_EQ(Platform::writeFileAtomically(large, QByteArray(1001, 'l')), std::nullopt);
    const QString dangling = dir.file(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere")), dangling));

    struct Case {
        QString path;
        const char* reason;
        // True only when the name itself is absent. A dangling link gives the same "No such file"
        // text but is not missing, because the link is there.
        bool missing;
    };
    for (const Case& c : { Case { fifo, "not a regular file", false },
             Case { zero, "not a regular file", false }, Case { dir.path(), "not a regular file", false },
             Case { large, "larger than 1000 bytes", false }, Case { dangling, "No such file", false },
             Case { dir.file(QStringLiteral("absent.json")), "No such file", true } }) {
        SCOPED_TRACE(c.path.toStdString());
        QString why;
        // Starts as the opposite of the expected value, so a call that never sets it fails the
        // check.
        bool missing = !c.missing;
        EXPECT_EQ(Platform::readWholeFile(c.path, 1000, &why, &missing), std::nullopt);
        EXPECT_TRUE(why.contains(c.path)) << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_EQ(missing, c.missing);
    }
    EXPECT_EQ(modeOf(large), 0600);
    EXPECT_EQ(QFileInfo(large).size(), 1001) << "left as it was";
    EXPECT_EQ(Platform::readWholeFile(large, 1001), QByteArray(1001, 'l'));
}

TEST(PrivateFiles, APictureInTheUsersFolderKeepsTheUsualModeAndNeverReplacesAnother)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Snaprill shot.png"));
    // With this mask the usual file mode is 0666 & ~027, which is 0640, and so differs from the
    // private 0600.
    const mode_t mask = ::umask(027);
    // EXPECT rather than ASSERT, so the mask is restored even when the write fails.
    EXPECT_EQ(Platform::writeFileAtomicallyInFolder(
                  path, "picture", Platform::FileAccess::usual, Platform::Existing::keep),
        std::nullopt);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0640);
    // Other content than the first time, so the read below shows which of the two writes the file
    // holds.
    const auto again = Platform::writeFileAtomicallyInFolder(
        path, "another", Platform::FileAccess::usual, Platform::Existing::keep);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->contains(QStringLiteral("exists"))) << again->toStdString();
    EXPECT_EQ(Platform::readWholeFile(path, 100), QByteArray("picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Snaprill shot.png") });
}

TEST(PrivateFiles, TemporariesOfKilledWritesAreTheOnlyFilesRemoved)
{
    TestSupport::TempDir dir;
    // The shape that counts is a dot, the target's name, another dot and six letters or digits.
    const QStringList temporaries { QStringLiteral(".history.json.a1B2c3"),
        QStringLiteral(".x.json.ZZZZZZ") };
    // Near misses, one rule broken in each: no temporary's affixes, five characters, seven
    // characters, no leading dot, a dash for the second dot, and six letters with no target name
    // before them.
    const QStringList others { QStringLiteral("history.json"), QStringLiteral(".history.json.a1B2c"),
        QStringLiteral(".history.json.a1B2c3d"), QStringLiteral("history.json.a1B2c3"),
        QStringLiteral(".history.json-a1B2c3"), QStringLiteral(".hidden") };
    for (const QString& name : temporaries + others)
        ASSERT_TRUE(TestSupport::writeFileBytes(dir.file(name), "x"));
    // The name fits the shape, but it is a folder and has to stay.
    ASSERT_TRUE(QDir().mkdir(dir.file(QStringLiteral(".folder.json.abcdef"))));

    // The filter is given the target's name, so ".x.json.ZZZZZZ" arrives as "x.json". The other
    // temporary is turned down here and goes in the unfiltered call below; each call answers how
    // many it removed.
    EXPECT_EQ(Platform::removeAtomicWriteTemporaries(
                  dir.path(), 0, [](const QString& target) { return target == QLatin1String("x.json"); }),
        1);
    EXPECT_FALSE(QFile::exists(dir.file(temporaries[1])));
    EXPECT_EQ(Platform::removeAtomicWriteTemporaries(dir.path()), 1);
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList expected = others;
    expected.append(QStringLiteral(".folder.json.abcdef"));
    // Both lists are sorted the same way, so the order of the listing plays no part.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}
