// The clipboard program's history lost and found again, as a user meets it: clips recorded, the
// program killed, the history damaged and then moved aside, the program started without it. The
// stored clips must survive every start, and putting the history back must bring each one back.
#include "DesktopFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreConfiguration.h"
#include "StashwellProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <csignal>

using namespace std::chrono_literals;

namespace {

QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class ClipboardRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        stashwell
            = std::make_unique<StashwellUnderTest>(dir.file(QStringLiteral("user")), desktop->environment());
        stashwell->writeSettings();
        start();
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
    }

    void start()
    {
        const auto started = stashwell->start();
        ASSERT_FALSE(started) << started->toStdString();
    }

    void killProgram()
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(stashwell->pid()), SIGKILL), 0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !stashwell->isRunning(); }, 10s));
    }

    // Copies in the editor until the history holds `recordsAfter` records: the program starts
    // recording copies a moment after it has come up.
    void copy(const QString& text, qsizetype recordsAfter)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            ASSERT_EQ(editor.ask(("copy " + text).toUtf8().constData()), QByteArray("copied"));
            if (TestSupport::waitUntil([&] { return stashwell->previews().size() == recordsAfter; }, 3s))
                return;
        }
        FAIL() << "the copy was never recorded\n" << stashwell->log().toStdString();
    }

    QString store() const { return stashwell->dataHome() + QStringLiteral("/Stashwell"); }

    TestSupport::TempDir dir;
    TestSupport::TempDir sources;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    std::unique_ptr<StashwellUnderTest> stashwell;
    EditorUnderTest editor;
};

TEST_F(ClipboardRecovery, AHistoryMovedAsideLosesNoClipAndPuttingItBackBringsEveryOneBack)
{
    // Clips recorded by the program, and a file saved as an asset in its history.
    copy(QStringLiteral("The first kept line"), 1);
    copy(QStringLiteral("A second kept line"), 2);
    for (int attempt = 0; attempt < 4 && stashwell->previews().size() != 3; ++attempt) {
        ASSERT_EQ(editor.ask("copy-image 120 80 2A7FD0"), QByteArray("copied"));
        TestSupport::waitUntil([&] { return stashwell->previews().size() == 3; }, 3s);
    }
    ASSERT_EQ(stashwell->previews().size(), 3);
    killProgram();
    std::size_t recordCount = 0;
    {
        const QString report = sources.file(QStringLiteral("report.txt"));
        ASSERT_TRUE(TestSupport::writeFileBytes(report, "quarterly numbers"));
        ClipStore history(store(), ClipStoreConfiguration::standard(30, {}));
        const ClipItem file {
            { { QStringLiteral("public.file-url"), QUrl::fromLocalFile(report).toEncoded() } }
        };
        const auto clip
            = history.capture(ClipSnapshot { { file }, QDateTime::currentDateTimeUtc(), std::nullopt },
                QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(clip);
        history.saveAsset(clip->id, QDateTime::currentDateTimeUtc());
        recordCount = history.records().size();
    }
    const QString manifest = stashwell->historyPath();
    QFile good(manifest);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray goodHistory = good.readAll();
    good.close();
    const QStringList blobs = entries(store() + QStringLiteral("/blobs"));
    const QStringList assets = entries(store() + QStringLiteral("/Assets"));
    ASSERT_GE(blobs.size(), 4);
    ASSERT_EQ(assets.size(), 1);

    // A damaged history is refused and every file kept.
    ASSERT_TRUE(TestSupport::writeFileBytes(manifest, goodHistory.left(goodHistory.size() / 2)));
    int from = stashwell->lineCount();
    start();
    EXPECT_TRUE(stashwell->waitForLine(
        QStringLiteral("Stashwell could not read its history. The existing files were kept."), from, 10000))
        << stashwell->log().toStdString();
    killProgram();
    EXPECT_EQ(entries(store() + QStringLiteral("/blobs")), blobs);

    // Moved aside as a user would: the next start has no history, records a new copy, and is
    // killed. The clips it found are kept, untouched, and it said where.
    ASSERT_TRUE(QFile::rename(manifest, manifest + QStringLiteral(".damaged")));
    from = stashwell->lineCount();
    start();
    const auto told = stashwell->waitForLine(QStringLiteral("kept them in"), from, 10000);
    ASSERT_TRUE(told) << stashwell->log().toStdString();
    copy(QStringLiteral("A line after the loss"), 1);
    killProgram();
    const QStringList recovered = QDir(store()).entryList({ QStringLiteral("recovered-*") }, QDir::Dirs);
    ASSERT_EQ(recovered.size(), 1);
    const QString kept = store() + QLatin1Char('/') + recovered[0];
    EXPECT_TRUE(told->text.contains(kept)) << told->text.toStdString();
    EXPECT_EQ(entries(kept + QStringLiteral("/blobs")), blobs);
    EXPECT_EQ(entries(kept + QStringLiteral("/Assets")), assets);

    // The good history and the kept files put back: every record's payload is there, through
    // another start of the program.
    ASSERT_TRUE(TestSupport::writeFileBytes(manifest, goodHistory));
    for (const QString& name : blobs)
        QFile::rename(kept + QStringLiteral("/blobs/") + name, store() + QStringLiteral("/blobs/") + name);
    for (const QString& name : assets)
        ASSERT_TRUE(QDir().rename(
            kept + QStringLiteral("/Assets/") + name, store() + QStringLiteral("/Assets/") + name));
    from = stashwell->lineCount();
    start();
    EXPECT_FALSE(stashwell->waitForLine(QStringLiteral("kept them in"), from, 2000));
    ASSERT_FALSE(stashwell->terminate());

    ClipStore history(store(), ClipStoreConfiguration::standard(30, {}));
    const auto records = history.records();
    ASSERT_EQ(records.size(), recordCount);
    for (const ClipRecord& record : records) {
        SCOPED_TRACE(record.preview.toStdString());
        EXPECT_NO_THROW(history.loadSnapshot(record.id));
        for (const ClipManagedAsset& asset :
            record.managedAssets.value_or(std::vector<ClipManagedAsset> {})) {
            QFile copy(history.assetsPath() + QLatin1Char('/') + asset.relativePath);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), QByteArray("quarterly numbers"));
        }
    }
}

} // namespace
