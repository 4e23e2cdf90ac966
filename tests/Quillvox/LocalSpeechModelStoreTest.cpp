/*
 * Drives the model store through downloads, cancellations, failures and preparation, with a local
 * HTTP server, a fake engine and real files in a temporary folder. A download fetches the files,
 * verifies and installs them and then loads the model; prepare() loads a model already on disk and
 * answers through a callback. Most of this runs asynchronously, so a test starts the work, waits
 * for it to end and then compares the state, the folder, the requests the hub saw and the engine's
 * load count.
 */
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"

#include "LocalHubFixture.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/TypedSettings.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>

using namespace SpeechFixture;
using State = LocalSpeechModelState;

namespace {

class LocalSpeechModelStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test waits for a hub
        // that is not there.
        ASSERT_TRUE(hub.isListening());
        serveAll();
    }

    // Also restores the good replies after a test has served a broken or stalled one for the same
    // path.
    void serveAll()
    {
        hub.serve(hubPath(QStringLiteral("en-us/mdef")), { 200, small });
        hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large });
    }

    std::unique_ptr<LocalSpeechModelStore> makeStore()
    {
        auto store = std::make_unique<LocalSpeechModelStore>(
            engine, audioFiles, LocalSpeechSource::hub(hub.address()), root(), manifest);
        // The store is its own context object, so the connection ends with it. The raw pointer
        // avoids a second owner. States from the constructor are not recorded, because the
        // connection is made afterwards.
        QObject::connect(store.get(), &LocalSpeechModelStore::stateChanged, store.get(),
            [this, s = store.get()] { states.append(s->state()); });
        return store;
    }

    QString root() const { return dir.file(QStringLiteral("SpeechModels")); }

    // Leftovers of an install: staging folders, old copies, files in transfer.
    QStringList leftovers() const
    {
        // Hidden and special entries are left out by default, so the extra filters keep them from
        // escaping the check. A root that does not exist gives an empty list as well.
        return QDir(root()).entryList(
            { QStringLiteral("download-*"), QStringLiteral("previous-*"), QStringLiteral("part-*") },
            QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Waits until neither a download nor a load is running. True means only that the work ended,
    // not that it went well, so callers check the state next.
    bool settle(LocalSpeechModelStore& store)
    {
        return TestSupport::waitUntil(
            [&] { return !store.isDownloading() && !store.isPreparing(); }, std::chrono::seconds(60));
    }

    // Order matters here: the manifest is computed from small and large and must follow them.
    // Stores are locals of the tests, so they are gone before the engine and the audio files they
    // were given.
    TestSupport::TempDir dir;
    LocalHub hub;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    QByteArray small = QByteArray(100, 'a');
    QByteArray large = QByteArray(300, 'b');
    LocalSpeechManifest manifest
        = manifestFor({ { QStringLiteral("en-us/mdef"), small }, { QStringLiteral("en-us.lm.bin"), large } });
    QList<State> states;
};

TEST_F(LocalSpeechModelStoreTest, downloadVerifiesInstallsAndPrepares)
{
    auto store = makeStore();
    EXPECT_EQ(store->state(), State::missing());
    store->download();
    ASSERT_TRUE(settle(*store));

    // Progress counts bytes as they arrive, so how often it moves depends on the network's
    // pieces; it only ever grows, and the first file's end is a quarter of the bytes.
    ASSERT_GE(states.size(), 5);
    // A good download ends in these three states, in this order; what comes before must all be
    // progress. The size check above keeps the slices within the list.
    const QList<State> tail = states.mid(states.size() - 3);
    EXPECT_EQ(tail, (QList<State> { State::installed(), State::preparing(), State::ready() }));
    QList<double> progress;
    for (const State& state : states.mid(0, states.size() - 3)) {
        ASSERT_EQ(state.kind, State::Kind::downloading);
        progress.append(state.progress);
    }
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The small file is 100 of 400 bytes. 0.25 has an exact binary form, so the exact comparison
    // inside contains() is reliable.
    EXPECT_TRUE(progress.contains(0.25));
    const QDir model(store->modelFolder());
    EXPECT_EQ(model.dirName(), QLatin1String(LocalSpeechManifest::kRevision));
    QFile marker(model.filePath(QStringLiteral("verified.json")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    // The marker written by a real install holds the whole manifest, although the completeness
    // check is content with a bare "{}".
    EXPECT_EQ(LocalSpeechManifest::fromJson(QJsonDocument::fromJson(marker.readAll()).object()), manifest);
    QFile lm(model.filePath(QStringLiteral("en-us.lm.bin")));
    ASSERT_TRUE(lm.open(QIODevice::ReadOnly));
    EXPECT_EQ(lm.readAll(), large);
    // Neither the group nor other users may read the installed file.
    EXPECT_EQ(lm.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(leftovers().isEmpty());
    // The engine must get the final folder. A path in a staging folder would be gone after the
    // install.
    EXPECT_EQ(engine.loadedDirectories(), QStringList { store->modelFolder() });
    EXPECT_EQ(hub.requested(),
        (QStringList { hubPath(QStringLiteral("en-us/mdef")), hubPath(QStringLiteral("en-us.lm.bin")) }));

    // A new store finds the model complete on disk.
    states.clear();
    auto again = makeStore();
    // Installed, not ready: what an earlier store loaded does not carry over, so the new one has
    // to prepare again.
    EXPECT_EQ(again->state(), State::installed());
}

struct BrokenServe {
    const char* name;
    LocalHub::Response response; // of the second file
    bool verificationMessage; // else the network's own words
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BrokenServe& serve, std::ostream* os)
{
    *os << serve.name;
}

class LocalSpeechModelStoreFailureTest : public LocalSpeechModelStoreTest,
                                         public ::testing::WithParamInterface<BrokenServe> { };

// Runs twice for each broken reply: into an empty root, then over a working model. The second
// round shows that a bad download does not touch the copy in use.
TEST_P(LocalSpeechModelStoreFailureTest, failedDownloadLeavesNothingAndKeepsTheInstalledCopy)
{
    for (bool preinstalled : { false, true }) {
        SCOPED_TRACE(preinstalled ? "over an installed model" : "fresh");
        // SetUp runs once per reply, not once per round, so the loop clears the folder and
        // restores the good replies itself.
        QDir(root()).removeRecursively();
        serveAll();
        auto store = makeStore();
        if (preinstalled) {
            store->download();
            ASSERT_TRUE(settle(*store));
            ASSERT_EQ(store->state(), State::ready());
        }
        // Only the second file is broken. The first arrives intact, so the cleanup has something
        // to remove.
        hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), GetParam().response);
        store->download();
        ASSERT_TRUE(settle(*store));

        ASSERT_EQ(store->state().kind, State::Kind::failed);
        if (GetParam().verificationMessage)
            EXPECT_EQ(store->state().message,
                QStringLiteral("The speech download could not be verified. Please try again."));
        else
            EXPECT_FALSE(store->state().message.isEmpty());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        // The failed state and the installed flag are independent: after a failed renewal the
        // store reports the failure and still has a usable model.
        EXPECT_EQ(store->isInstalled(), preinstalled);
        if (preinstalled) {
            QFile lm(QDir(store->modelFolder()).filePath(QStringLiteral("en-us.lm.bin")));
            ASSERT_TRUE(lm.open(QIODevice::ReadOnly));
            EXPECT_EQ(lm.readAll(), large);
        }
    }
}

// Each reply is wrong in one respect. "serverError" carries the right 300 bytes, so only its
// status can give it away; "wrongDigest" has the right length; 299 and 301 bytes lie on either
// side of the expected size. The last argument turns the names into test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Serves, LocalSpeechModelStoreFailureTest,
    ::testing::Values(BrokenServe { "notFound", { 404, QByteArrayLiteral("Not Found") }, true },
        BrokenServe { "serverError", { 500, QByteArray(300, 'b') }, true },
        BrokenServe { "wrongDigest", { 200, QByteArray(300, 'c') }, true },
        BrokenServe { "shortFile", { 200, QByteArray(299, 'b') }, true },
        BrokenServe { "longFile", { 200, QByteArray(301, 'b') }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalSpeechModelStoreTest, unreachableHubFailsWithTheNetworksWords)
{
    // Built by hand because makeStore() points at the running hub. Nothing normally listens on
    // port 1, so the connection is refused. The wording comes from the network layer, hence the
    // check for any text at all.
    auto store = std::make_unique<LocalSpeechModelStore>(
        engine, audioFiles, LocalSpeechSource::hub(QStringLiteral("http://127.0.0.1:1/")), root(), manifest);
    store->download();
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(store->state().kind, State::Kind::failed);
    EXPECT_FALSE(store->state().message.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LocalSpeechModelStoreTest, cancelMidFileLeavesTheStateOnDisk)
{
    // The third value leaves the reply hanging part of the way, which gives the cancellation a
    // fixed moment to land. Otherwise 300 bytes could arrive before it.
    hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large, 50 });
    auto store = makeStore();
    store->download();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hub.stalledCount() == 1; }, std::chrono::seconds(60)));
    store->cancelDownload();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->state(), State::missing());
    EXPECT_TRUE(leftovers().isEmpty());
    // A cancelled download must not go on to load anything.
    EXPECT_EQ(engine.loadCount(), 0);

    // Cancelling a second download of a loaded model falls back to installed; preparing again
    // returns to ready without loading a second time.
    serveAll();
    store->download();
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(store->state(), State::ready());
    hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large, 10 });
    store->download();
    // The count is a running total that still includes the first stall, so 2 means that this
    // download is stuck.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hub.stalledCount() == 2; }, std::chrono::seconds(60)));
    store->cancelDownload();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->state(), State::installed());
    EXPECT_TRUE(leftovers().isEmpty());
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // failure. An outer value with an empty inner one is therefore success.
    std::optional<std::optional<SpeechFailure>> outcome;
    store->prepare([&](std::optional<SpeechFailure> f) { outcome = f; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(store->state(), State::ready());
    EXPECT_EQ(engine.loadCount(), 1);
}

TEST_F(LocalSpeechModelStoreTest, downloadIsRefusedWhileOneRunsOrAModelLoads)
{
    hub.serve(hubPath(QStringLiteral("en-us.lm.bin")), { 200, large, 10 });
    auto store = makeStore();
    store->download();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hub.stalledCount() == 1; }, std::chrono::seconds(60)));
    // Taken while the transfer is stalled, so no progress can slip in and a difference could only
    // come from the second call.
    const auto before = states;
    store->download();
    EXPECT_EQ(states, before);
    store->cancelDownload();
    ASSERT_TRUE(settle(*store));
    // Both requests belong to the first download; the refused call added none.
    EXPECT_EQ(hub.requested().size(), 2);

    serveAll();
    store->download();
    ASSERT_TRUE(settle(*store));
    // A baseline: the refused download further down must leave this number as it is.
    const int requests = static_cast<int>(hub.requested().size());

    // A store that is loading its model refuses to download.
    Platform::FakeSpeechEngine slow;
    // The gate holds the load open until releaseLoad(), so the preparing state lasts long enough
    // to test against.
    slow.setLoadGate(true);
    LocalSpeechModelStore other(slow, audioFiles, LocalSpeechSource::hub(hub.address()), root(), manifest);
    other.prewarmIfInstalled();
    // Checked without waiting: prewarming enters the preparing state before it returns. It finds a
    // model because this store shares the root that the first one filled.
    ASSERT_EQ(other.state(), State::preparing());
    other.download();
    EXPECT_EQ(other.state(), State::preparing());
    EXPECT_FALSE(other.isDownloading());
    slow.releaseLoad();
    ASSERT_TRUE(settle(other));
    EXPECT_EQ(other.state(), State::ready());
    EXPECT_EQ(hub.requested().size(), requests);
}

TEST_F(LocalSpeechModelStoreTest, redownloadOfAReadyModelKeepsTheLoadedRecogniser)
{
    auto store = makeStore();
    store->download();
    ASSERT_TRUE(settle(*store));
    store->download();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->state(), State::ready());
    // The second download replaced the files on disk, yet the engine was asked to load only once.
    EXPECT_EQ(engine.loadCount(), 1);
    EXPECT_TRUE(store->isInstalled());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LocalSpeechModelStoreTest, preparationFailures)
{
    auto store = makeStore();
    // Nothing on disk: needsDownload, state untouched.
    std::optional<std::optional<SpeechFailure>> outcome;
    store->prepare([&](std::optional<SpeechFailure> f) { outcome = f; });
    // No wait is needed, because with no files the callback runs before prepare() returns.
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_TRUE((*outcome)->is(LocalSpeechError::Code::needsDownload));
    EXPECT_EQ(store->state(), State::missing());

    // A load failure inside a download shows the engine's own words.
    engine.setLoadError(QStringLiteral("The model is damaged."));
    // The files arrive and pass verification; only the load fails. That is why the prepares below
    // can try again without another download.
    store->download();
    ASSERT_TRUE(settle(*store));
    EXPECT_EQ(store->state(), State::failed(QStringLiteral("The model is damaged.")));

    // Outside a download it shows the preparation sentence, and the next prepare tries again.
    outcome.reset();
    store->prepare([&](std::optional<SpeechFailure> f) { outcome = f; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(outcome->has_value());
    // The caller gets the engine's words, while the state, which is what the user sees, gets the
    // general sentence.
    EXPECT_EQ((*outcome)->message(), QStringLiteral("The model is damaged."));
    EXPECT_EQ(store->state(),
        State::failed(QStringLiteral("Speech model could not start. Try again or download a fresh copy.")));
    engine.setLoadError(std::nullopt);
    outcome.reset();
    store->prepare([&](std::optional<SpeechFailure> f) { outcome = f; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(store->state(), State::ready());
    // One load inside the download, one in the failed prepare and one in the good one; failed
    // attempts count too.
    EXPECT_EQ(engine.loadCount(), 3);
}

TEST_F(LocalSpeechModelStoreTest, concurrentPreparationsLoadOnceAndReadyNeedsNoFiles)
{
    auto store = makeStore();
    store->download();
    ASSERT_TRUE(settle(*store));
    // A fresh store over the same folder, not yet loaded.
    Platform::FakeSpeechEngine second;
    LocalSpeechModelStore other(second, audioFiles, LocalSpeechSource::hub(hub.address()), root(), manifest);
    second.setLoadGate(true);
    // A success adds 1 and a failure 100, so 2 is reached only when both callbacks report success.
    // With a single failure the wait below would time out.
    int done = 0;
    other.prepare([&](std::optional<SpeechFailure> f) { done += f ? 100 : 1; });
    other.prepare([&](std::optional<SpeechFailure> f) { done += f ? 100 : 1; });
    EXPECT_EQ(other.state(), State::preparing());
    second.releaseLoad();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done == 2; }, std::chrono::seconds(60)));
    // The second caller joined the load already under way instead of starting its own.
    EXPECT_EQ(second.loadCount(), 1);

    // Once ready, the files are not consulted again.
    QDir(other.modelFolder()).removeRecursively();
    std::optional<std::optional<SpeechFailure>> outcome;
    other.prepare([&](std::optional<SpeechFailure> f) { outcome = f; });
    // A ready model is reported at once, before prepare() returns.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_EQ(second.loadCount(), 1);
}

TEST_F(LocalSpeechModelStoreTest, theDefaultSourceIsThePackagedModel)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
        GTEST_SKIP() << "needs the pocketsphinx-en-us package";
    // A settings folder inside the fresh temporary one has no hub address stored, so the source
    // falls back to the packaged files.
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), dir.file(QStringLiteral("settings")));
    // No manifest is passed, so the store has to find its own; hasManifest() confirms that it did.
    LocalSpeechModelStore store(engine, audioFiles, LocalSpeechSource::fromSettings(settings), root());
    ASSERT_TRUE(store.hasManifest());
    EXPECT_EQ(store.state(), State::missing());
    store.download();
    // A download counts as running until its load is over, so this wait alone is enough to expect
    // the ready state.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store.isDownloading(); }, std::chrono::seconds(60)));
    EXPECT_EQ(store.state(), State::ready()) << store.message().toStdString();
    EXPECT_TRUE(store.isInstalled());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(LocalSpeechModelStoreTest, theHubAddressComesFromTheSettings)
{
    Platform::TypedSettings settings(
        QStringLiteral("com.larkwen.quillvox"), dir.file(QStringLiteral("settings")));
    settings.setValue(QString::fromLatin1(LocalSpeechSource::kHubAddressKey), hub.address());
    LocalSpeechModelStore store(
        engine, audioFiles, LocalSpeechSource::fromSettings(settings), root(), manifest);
    store.download();
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.state(), State::ready());
    // Two requests at the local hub show that the stored address was used. Copying the packaged
    // files would have left the list empty.
    EXPECT_EQ(hub.requested().size(), 2);
}

} // namespace
