/*
 * Runs a JSON settings store against real files in temporary folders and checks what it reads,
 * writes, refuses and moves aside. A test sets values or plants a file, calls sync() or lets the
 * event loop run, then looks again through another TypedSettings on the same domain and folder or
 * at the raw bytes. The raw bytes matter because settings objects of one process share unsaved
 * changes. Two kinds of write are told apart: setValue() for the user's changes, which may
 * displace a damaged file, and setDerivedValue() for what the program works out, which may not. A
 * LogCapture has to exist before the object whose opening messages it counts.
 */
#include "Platform/TypedSettings.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>

using Platform::TypedSettings;

TEST(TypedSettings, ValuesKeepTheirKindAcrossAReload)
{
    TestSupport::TempDir dir;
    {
        // The writer's scope ends after its sync, so the second object below opens the file with
        // no other settings object of this test alive.
        TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
        s.setValue(QStringLiteral("flag"), true);
        s.setValue(QStringLiteral("count"), 42);
        s.setValue(QStringLiteral("delay"), 0.35);
        s.setValue(QStringLiteral("name"), QStringLiteral("wheel"));
        // The length is given because the first byte is zero: without it QByteArray would stop
        // there and hold nothing. 0xff is not valid UTF-8 either, so the bytes cannot stand in
        // JSON text as they are.
        s.setValue(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3));
        s.setValue(QStringLiteral("list"), QStringList { QStringLiteral("a"), QStringLiteral("b") });
        ASSERT_TRUE(s.sync());
    }
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    // The getters return optionals, so comparing with a plain value also fails when the key is
    // absent.
    EXPECT_EQ(s.boolValue(QStringLiteral("flag")), true);
    EXPECT_EQ(s.intValue(QStringLiteral("count")), 42);
    EXPECT_EQ(s.doubleValue(QStringLiteral("count")), 42.0); // integers read as doubles
    // Compared exactly, not within a tolerance: the text in the file must carry enough digits to
    // give back the same double.
    EXPECT_EQ(s.doubleValue(QStringLiteral("delay")), 0.35);
    EXPECT_EQ(s.stringValue(QStringLiteral("name")), QStringLiteral("wheel"));
    EXPECT_EQ(s.dataValue(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(s.stringListValue(QStringLiteral("list")), (QStringList { "a", "b" }));
}

// The getters do not convert between kinds as QVariant would. The text "1" is neither the number 1
// nor true, true is not 1, and 2.5 is not cut to 2. A list with one element that is no string is
// refused whole, instead of losing that element. The single widening allowed, an integer read as a
// double, is checked in the test above.
TEST(TypedSettings, AValueOfAnotherKindReadsAsAbsent)
{
    TestSupport::TempDir dir;
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    s.setValue(QStringLiteral("flag"), true);
    s.setValue(QStringLiteral("text"), QStringLiteral("1"));
    s.setValue(QStringLiteral("fraction"), 2.5);
    s.setValue(QStringLiteral("mixed"), QVariantList { QStringLiteral("a"), 1 });
    ASSERT_TRUE(s.sync());
    TypedSettings r(QStringLiteral("dev.larkwen.test"), dir.path());

    // One key and, for each getter, whether it should find a value there.
    struct Case {
        const char* key;
        bool asBool, asInt, asDouble, asString, asData, asList;
    };
    const Case cases[] = {
        { "flag", true, false, false, false, false, false },
        { "text", false, false, false, true, false, false },
        { "fraction", false, false, true, false, false, false },
        { "mixed", false, false, false, false, false, false },
        { "missing", false, false, false, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(r.boolValue(key).has_value(), c.asBool);
        EXPECT_EQ(r.intValue(key).has_value(), c.asInt);
        EXPECT_EQ(r.doubleValue(key).has_value(), c.asDouble);
        EXPECT_EQ(r.stringValue(key).has_value(), c.asString);
        EXPECT_EQ(r.dataValue(key).has_value(), c.asData);
        EXPECT_EQ(r.stringListValue(key).has_value(), c.asList);
    }
}

namespace {

// Gives bare file names, not paths, so callers join them with the folder before reading. An empty
// list means that no settings file was moved aside.
QStringList asideFiles(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.damaged-*") }, QDir::Files);
}

} // namespace

TEST(TypedSettings, ADamagedFileIsLeftAsItIsUntilTheUserChangesASetting)
{
    // Three ways to be unusable: text that is not JSON, valid JSON whose root is an array instead
    // of an object, and an object cut off after its first pair. The last still shows a readable
    // key, yet contains() must not find it: nothing is salvaged from a damaged file.
    const QList<QByteArray> damages { QByteArray("{ not json"), QByteArray("[1, 2]"),
        QByteArray("{\"muteWhileRecording\": false,") };
    for (const QByteArray& damage : damages) {
        SCOPED_TRACE(damage.toStdString());
        TestSupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
        ASSERT_TRUE(TestSupport::writeFileBytes(path, damage));
        TestSupport::LogCapture log;
        {
            TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
            EXPECT_TRUE(s.isDamaged());
            EXPECT_EQ(s.status(), QSettings::FormatError);
            EXPECT_FALSE(s.contains(QStringLiteral("muteWhileRecording")));

            // What the program works out by itself lives in memory only, through syncs, the
            // event loop and the end of the object.
            s.setDerivedValue(QStringLiteral("schemaVersion"), 1);
            EXPECT_EQ(s.intValue(QStringLiteral("schemaVersion")), 1);
            EXPECT_FALSE(s.sync());
            TestSupport::drainEvents();
            // A second object on the same damaged file while the first is alive: the log must
            // still hold a single "cannot be read" line for both.
            TypedSettings other(QStringLiteral("dev.larkwen.test"), dir.path());
            other.setDerivedValue(QStringLiteral("marker"), true);
        }
        EXPECT_EQ(TestSupport::fileBytes(path), damage);
        EXPECT_TRUE(asideFiles(dir.path()).isEmpty());
        EXPECT_EQ(log.lines().filter(QStringLiteral("cannot be read")).size(), 1) << "logged once";

        // The user's first change moves the damaged file aside; the new one holds what the
        // program ran on, and the change.
        TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
        // Set before the user's change, so the new file has to carry over a value that until then
        // was not allowed onto the disk.
        s.setDerivedValue(QStringLiteral("schemaVersion"), 1);
        s.setValue(QStringLiteral("isPaused"), true);
        // The damaged state ends with setValue() itself, before the event loop has run. The files
        // are looked at only after drainEvents(), which gives a delayed write its chance.
        EXPECT_FALSE(s.isDamaged());
        TestSupport::drainEvents();
        const QStringList aside = asideFiles(dir.path());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside.at(0).startsWith(QStringLiteral("dev.larkwen.test.json.damaged-")));
        // The file set aside holds the damaged bytes unchanged, so the user can still repair it by
        // hand.
        EXPECT_EQ(TestSupport::fileBytes(dir.file(aside.at(0))), damage);
        TypedSettings reread(QStringLiteral("dev.larkwen.test"), dir.path());
        EXPECT_EQ(reread.boolValue(QStringLiteral("isPaused")), true);
        EXPECT_EQ(reread.intValue(QStringLiteral("schemaVersion")), 1);
        EXPECT_EQ(log.lines().filter(QStringLiteral("was kept as")).size(), 1);
    }
}

// Here the damage comes after a good load, so there are values to lose. Taking the broken text for
// an empty settings file would drop wheelSize from memory at the next sync; saving regardless
// would destroy the broken file.
TEST(TypedSettings, AFileDamagedWhileInUseIsNeverMergedInto)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    s.setValue(QStringLiteral("wheelSize"), 250);
    ASSERT_TRUE(s.sync());

    // Someone breaks the file: what was read stays in use and the file stays as it is...
    ASSERT_TRUE(TestSupport::writeFileBytes(path, "{ broken"));
    EXPECT_FALSE(s.sync());
    EXPECT_EQ(s.intValue(QStringLiteral("wheelSize")), 250);
    EXPECT_EQ(TestSupport::fileBytes(path), QByteArray("{ broken"));

    // ...until a change is written: the broken file goes aside and all in use is written.
    s.setValue(QStringLiteral("isPaused"), true);
    TestSupport::drainEvents();
    EXPECT_EQ(asideFiles(dir.path()).size(), 1);
    TypedSettings reread(QStringLiteral("dev.larkwen.test"), dir.path());
    EXPECT_EQ(reread.intValue(QStringLiteral("wheelSize")), 250);
    EXPECT_EQ(reread.boolValue(QStringLiteral("isPaused")), true);
}

// Both passes start with 210 in memory and end with 270 from the file. With bySync the store meets
// the repaired file in sync(), otherwise in the user's first setValue().
TEST(TypedSettings, AFileRepairedMeanwhileIsTakenAsItIs)
{
    // Repaired by the user, or replaced by another program's change: at the next sync, and at
    // the user's first change, the file's values win over what this program worked out.
    for (const bool bySync : { true, false }) {
        TestSupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
        ASSERT_TRUE(TestSupport::writeFileBytes(path, "{ not json"));
        TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
        ASSERT_TRUE(s.isDamaged());
        s.setDerivedValue(QStringLiteral("family.wheelSize"), 210);
        ASSERT_TRUE(TestSupport::writeFileBytes(path, "{\"family.wheelSize\": 270}"));
        // In the setValue() pass the store has to look at the file again before acting on its
        // damaged state. Going by what it found at opening, it would move the repaired file aside
        // and write 210.
        if (bySync)
            EXPECT_TRUE(s.sync());
        else
            s.setValue(QStringLiteral("isPaused"), true);
        EXPECT_FALSE(s.isDamaged());
        EXPECT_EQ(s.intValue(QStringLiteral("family.wheelSize")), 270);
        // One more sync and a new object show that the derived 210 is not written over the file's
        // 270 later on.
        ASSERT_TRUE(s.sync());
        EXPECT_EQ(TypedSettings(QStringLiteral("dev.larkwen.test"), dir.path())
                      .intValue(QStringLiteral("family.wheelSize")),
            270);
        // A file that is readable by the time of the change is not moved aside.
        EXPECT_TRUE(asideFiles(dir.path()).isEmpty());
    }
}

// Needs a real second process: objects within one process share changes in memory, so a second
// object here would not prove that the values travel through the file.
TEST(TypedSettings, TwoProcessesSeeEachOthersSuiteWrites)
{
    TestSupport::TempDir dir;
    TypedSettings suite(QString::fromLatin1(TypedSettings::kFamilySuite), dir.path());
    suite.setValue(QStringLiteral("family.mine"), 1);
    ASSERT_TRUE(suite.sync());

    QProcess peer;
    // The peer gets the folder, the key and the value as text. It has to store a number, since
    // intValue() finds nothing under a key that holds the string "7".
    peer.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
        { QStringLiteral("write-suite"), dir.path(), QStringLiteral("family.ringDelay"),
            QStringLiteral("7") });
    // The peer must have ended before the checks below, or its write might not be on disk yet. The
    // wait is bounded at ten seconds.
    ASSERT_TRUE(peer.waitForFinished(10000));
    ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();

    // Another process's write stays unseen until sync() is called.
    EXPECT_FALSE(suite.contains(QStringLiteral("family.ringDelay"))) << "read before sync";
    ASSERT_TRUE(suite.sync());
    EXPECT_EQ(suite.intValue(QStringLiteral("family.ringDelay")), 7);
    // The peer's write merged with ours instead of replacing the file.
    EXPECT_EQ(suite.intValue(QStringLiteral("family.mine")), 1);

    TypedSettings fresh(QString::fromLatin1(TypedSettings::kFamilySuite), dir.path());
    EXPECT_EQ(fresh.intValue(QStringLiteral("family.mine")), 1);
    EXPECT_EQ(fresh.intValue(QStringLiteral("family.ringDelay")), 7);
}

// A settings file at its limit takes a while to parse: the check before the settings read
// it and their own read share one parse, at opening and after another program's change alike.
TEST(TypedSettings, EachReadOfTheFileParsesItOnce)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
    ASSERT_TRUE(TestSupport::writeFileBytes(path, "{\"wheelSize\": 250}"));
    TestSupport::LogCapture log;
    // Counts the parse messages for this file since the capture began, so the number only grows: 1
    // after opening, 2 after the outside change.
    const auto parses = [&] { return log.lines().filter(QStringLiteral("Parsing ") + path).size(); };

    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    EXPECT_EQ(s.intValue(QStringLiteral("wheelSize")), 250);
    EXPECT_EQ(parses(), 1);

    // The new text is also longer than the old, so the change shows in the file's size as well as
    // in its time.
    ASSERT_TRUE(TestSupport::writeFileBytes(path, "{\"wheelSize\": 270, \"isPaused\": true}"));
    ASSERT_TRUE(s.sync());
    EXPECT_EQ(s.intValue(QStringLiteral("wheelSize")), 270);
    EXPECT_EQ(s.boolValue(QStringLiteral("isPaused")), true);
    // One parse for opening and one for the changed file. If the check and the settings' own read
    // each parsed it, this would be 4.
    EXPECT_EQ(parses(), 2);
}

// Opening a FIFO for reading waits for a writer, and none comes; reading /dev/zero meets no end.
// The refusal must therefore come before any unbounded open or read. A store that fails here hangs
// the test instead of failing an expectation.
TEST(TypedSettings, OddFilesInTheSettingsPlaceAreRefusedAtOnceNamedAndLeftAsTheyAre)
{
    // Each would once hold the program at start for good, or fill its memory.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases {
        { "a FIFO",
            [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); } },
        { "a link to an endless device",
            [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); } },
        { "a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); } },
        { "valid settings far past any real size",
            [](const QString& path) {
                // 2,097,167 bytes in all: 2 MiB of padding and 15 bytes of JSON around it. The
                // text parses, so only its size can be the reason to refuse it.
                QByteArray big = "{\"padding\": \"";
                big += QByteArray(2 * 1024 * 1024, 'x');
                big += "\"}";
                ASSERT_TRUE(TestSupport::writeFileBytes(path, big));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("dev.larkwen.test.json"));
        c.make(path);
        const QFileInfo before(path);
        TestSupport::LogCapture log;
        {
            TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
            EXPECT_TRUE(s.isDamaged());
            s.setDerivedValue(QStringLiteral("schemaVersion"), 1);
            EXPECT_FALSE(s.sync());
        }
        EXPECT_FALSE(log.lines().filter(path).isEmpty()) << "the refusal names the file";
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
        // Only a derived value was set, so the odd file has to stay where it is, like a damaged
        // one.
        EXPECT_TRUE(asideFiles(dir.path()).isEmpty());
    }
}

// The writer never makes a file its reader would refuse: at the limit the file written still
// reads back; past it the file on disk is kept and the write is told as not saved.
TEST(TypedSettings, AWriteThatTheReaderWouldRefuseKeepsTheFileAndIsToldAsNotSaved)
{
    TestSupport::TempDir dir;
    const QString domain = QStringLiteral("dev.larkwen.test");
    // Declared before the settings object and so destroyed after it: the listener holds a
    // reference to this vector and may still be called while the object goes away.
    std::vector<bool> told;
    TypedSettings s(domain, dir.path());
    // Installed before the first change, so told.front() is the result of the first save.
    s.setSaveListener([&](bool saved) { told.push_back(saved); });
    s.setValue(QStringLiteral("wheelSize"), 250);
    // Written at about half the limit, the padding reads back whole.
    const QString half(int(TypedSettings::kMaximumBytes / 2), QLatin1Char('x'));
    s.setValue(QStringLiteral("padding"), half);
    ASSERT_TRUE(s.sync());
    EXPECT_EQ(TypedSettings(domain, dir.path()).stringValue(QStringLiteral("padding")), half);

    // The size of the last good file, which the refused write must leave as it is.
    const qint64 sizeBefore = QFileInfo(s.fileName()).size();
    // The value alone is as long as the limit, so the key, quotes and braces push the file past
    // it. Another letter than before tells the two paddings apart on disk.
    s.setValue(QStringLiteral("padding"), QString(int(TypedSettings::kMaximumBytes), QLatin1Char('y')));
    EXPECT_FALSE(s.sync());
    // front() and back() are undefined on an empty vector, so the test stops here if the listener
    // was never called.
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.front());
    EXPECT_FALSE(told.back());
    // What is on disk (this process's settings objects share the change held in memory).
    QFile file(s.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), sizeBefore);
    const QJsonObject onDisk = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(onDisk.value(QStringLiteral("wheelSize")).toInt(), 250);
    EXPECT_EQ(onDisk.value(QStringLiteral("padding")).toString(), half);
}

TEST(TypedSettings, TheSettingsFolderAndFilesAreTheUsersAlone)
{
    TestSupport::TempDir dir;
    // Neither of the two levels exists yet; the store has to create both.
    const QString folder = dir.file(QStringLiteral("config/larkwen"));
    // With this mask a plain create gives a folder 0755 and a file 0644. The 0700 and 0600
    // expected below must then come from the store and not from a strict mask of the user running
    // the test.
    const mode_t mask = ::umask(022);
    {
        TypedSettings s(QStringLiteral("dev.larkwen.test"), folder);
        s.setValue(QStringLiteral("gifCustomerID"), QStringLiteral("private"));
        ASSERT_TRUE(s.sync());
    }
    // Keeps the nine permission bits and drops the file type. A failed stat gives -1, which equals
    // no mode.
    const auto modeOf = [](const QString& path) {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/dev.larkwen.test.json")), 0600);

    // Settings written by an earlier version, readable by everyone, are closed at the next start.
    ASSERT_TRUE(QFile::setPermissions(folder,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther));
    const QString file = folder + QStringLiteral("/dev.larkwen.test.json");
    ASSERT_TRUE(QFile::setPermissions(
        file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Opening is enough to close both: no value is set and no sync is called before the modes are
    // checked.
    TypedSettings again(QStringLiteral("dev.larkwen.test"), folder);
    EXPECT_EQ(again.stringValue(QStringLiteral("gifCustomerID")), QStringLiteral("private"));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    ::umask(mask);
}

// A leftover goes only if it belongs to this domain and is old. Each of the three files tests one
// combination: old meets both conditions, fresh fails on age, other fails on domain.
TEST(TypedSettings, TemporariesLeftByKilledWritesGoOnceTheyAreOld)
{
    TestSupport::TempDir dir;
    // Named as the settings file with a dot and six more characters after it.
    const QString old = dir.file(QStringLiteral("dev.larkwen.test.json.Ab12Cd"));
    const QString fresh = dir.file(QStringLiteral("dev.larkwen.test.json.Ef34Gh"));
    const QString other = dir.file(QStringLiteral("dev.larkwen.other.json.Ij56Kl"));
    for (const QString& path : { old, fresh, other })
        ASSERT_TRUE(TestSupport::writeFileBytes(path, "{\"half"));
    // Access and modification time both move ten minutes (600 s) back. The fresh file keeps the
    // time of its writing just above.
    const struct timeval times[2] = { { ::time(nullptr) - 600, 0 }, { ::time(nullptr) - 600, 0 } };
    ASSERT_EQ(::utimes(QFile::encodeName(old).constData(), times), 0);
    ASSERT_EQ(::utimes(QFile::encodeName(other).constData(), times), 0);

    // The clean-up happens at opening, without a sync.
    TypedSettings s(QStringLiteral("dev.larkwen.test"), dir.path());
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh)) << "another program's write may be in progress";
    EXPECT_TRUE(QFile::exists(other)) << "another domain's";
}
