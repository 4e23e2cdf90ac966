#include "Quillvox/Services/Speech/LiveSpeechSession.h"

#include "Platform/AudioResampler.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/Recording/MonoAudio.h"
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Platform::SpeechRecognition;
using namespace std::chrono_literals;

SpeechRecognition interim(const QString& text)
{
    return SpeechRecognition { text, {}, false, {} };
}

SpeechRecognition settled(const QString& text, double start, double end)
{
    return SpeechRecognition { text, { Platform::SpeechWord { text, start, end - start } }, true, {} };
}

// What the session reported, from the engine's worker.
struct Reports {
    mutable std::mutex mutex;
    QStringList updates;
    QStringList warnings;
    LiveSpeechSession::Update update()
    {
        return [this](const QString& t) {
            std::lock_guard lock(mutex);
            updates.append(t);
        };
    }
    LiveSpeechSession::Warning warning()
    {
        return [this](const QString& t) {
            std::lock_guard lock(mutex);
            warnings.append(t);
        };
    }
    QStringList allUpdates() const
    {
        std::lock_guard lock(mutex);
        return updates;
    }
    QStringList allWarnings() const
    {
        std::lock_guard lock(mutex);
        return warnings;
    }
};

// The transcription of a file through the engine's worker, as the transcriber asks for it.
SpeechResult<QString> transcribe(LocalSpeechEngine& worker, const QString& path)
{
    std::optional<SpeechResult<QString>> result;
    QObject context;
    worker.transcribe(
        path, QLocale(QLocale::English), {}, &context, [&](SpeechResult<QString> r) { result = r; });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, 60s));
    return result.value_or(SpeechFailure::other(QStringLiteral("no answer")));
}

class LiveSpeechSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<LiveSpeechSession> start()
    {
        auto session = LiveSpeechSession::create(worker, QStringLiteral("/models/en"),
            QLocale(QLocale::English), reports.update(), reports.warning());
        EXPECT_TRUE(session.ok());
        return session.ok() ? session.value() : nullptr;
    }
    void appendSecond(LiveSpeechSession& session) { session.append(second.data(), 16000, 1, 16000); }

    TestSupport::TempDir dir;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles files;
    LocalSpeechEngine worker { engine, files };
    Reports reports;
    std::vector<float> second = std::vector<float>(16000, 0.0f);
};

TEST_F(LiveSpeechSessionTest, segmentsRollOverAfterFortyFiveSecondsAndKeepEarlierWords)
{
    for (int i = 0; i < 100; ++i)
        engine.queueStreamResults(i == 0 ? QList { interim(QStringLiteral("alpha")) }
                : i == 45                ? QList { interim(QStringLiteral("bravo")) }
                : i == 90                ? QList { interim(QStringLiteral("charlie")) }
                                         : QList<SpeechRecognition> {});
    auto session = start();
    for (int i = 0; i < 100; ++i) {
        appendSecond(*session);
        if (i % 4 == 3)
            worker.drain(); // stay under the backlog
    }
    worker.drain();
    const QStringList updates = reports.allUpdates();
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last(), QStringLiteral("alpha bravo charlie"));
    EXPECT_TRUE(updates.contains(QStringLiteral("alpha bravo")));
    // Settled where they stood, at the first audio after 45 seconds of each segment; the stream
    // itself goes on.
    EXPECT_EQ(engine.streamsSettled(), 2);
    EXPECT_EQ(engine.streamsBegun(), 1);
    EXPECT_TRUE(reports.allWarnings().isEmpty());
}

TEST_F(LiveSpeechSessionTest, aSettledResultStartsANewSegmentFromItsText)
{
    engine.queueStreamResults({ interim(QStringLiteral("hel")) });
    engine.queueStreamResults(
        { settled(QStringLiteral("hello"), 0.1, 0.5), interim(QStringLiteral("next")) });
    engine.queueStreamResults({ interim(QStringLiteral("  ")) });
    engine.queueStreamResults({ interim(QStringLiteral("wor")) });
    auto session = start();
    for (int i = 0; i < 4; ++i)
        appendSecond(*session);
    worker.drain();
    EXPECT_EQ(reports.allUpdates(),
        (QStringList { QStringLiteral("hel"), QStringLiteral("hello"), QStringLiteral("hello next"),
            QStringLiteral("hello next"), QStringLiteral("hello wor") }));
    EXPECT_EQ(engine.streamsBegun(), 1);

    Platform::FakeSpeechEngine quiet;
    LocalSpeechEngine quietWorker(quiet, files);
    Reports nothing;
    quiet.queueStreamResults({ interim(QStringLiteral(" ")) });
    auto empty = LiveSpeechSession::create(
        quietWorker, QString(), QLocale(QLocale::English), nothing.update(), nothing.warning());
    ASSERT_TRUE(empty.ok());
    empty.value()->append(second.data(), 16000, 1, 16000);
    quietWorker.drain();
    EXPECT_EQ(nothing.allUpdates(), QStringList { QString() });
}

TEST_F(LiveSpeechSessionTest, aStreamThatFallsBehindCatchesUpFromWhereItStands)
{
    // Each decoding is slow, as on a loaded machine: a backlog piles up, and while the stream
    // works it off a bigger one piles up behind it. Every buffer is still decoded, in order,
    // and live words go on.
    Platform::FakeSpeechEngine slow;
    LocalSpeechEngine slowWorker(slow, files);
    Reports seen;
    auto session = LiveSpeechSession::create(
        slowWorker, QString(), QLocale(QLocale::English), seen.update(), seen.warning());
    ASSERT_TRUE(session.ok());
    auto append = [&](int buffers) {
        for (int i = 0; i < buffers; ++i)
            session.value()->append(second.data(), 1024, 1, 16000);
    };
    slow.setRecognitionGate(true);
    append(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return slow.isRecognizing(); }));
    append(9); // waiting while the first is decoded
    slow.allowThroughGate(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return slow.feedCount() == 2 && slow.isRecognizing(); }));
    append(30); // a bigger backlog while those nine are decoded
    slow.releaseRecognition();
    slowWorker.drain();
    append(1);
    slowWorker.drain();
    EXPECT_TRUE(seen.allWarnings().isEmpty());
    EXPECT_EQ(slow.feedCount(), 1 + 9 + 30 + 1);
    // The engine hears when more than a second waits behind a buffer, so that it can leave its
    // second readings until it has caught up: those taken with it and those that came meanwhile
    // (each 64 ms). Behind are the eight after the second buffer, with the thirty that came while
    // it was decoded, and the first 14 of the thirty.
    const std::vector<bool> behind = slow.behindAtFeeds();
    ASSERT_EQ(behind.size(), std::size_t(41));
    for (std::size_t i = 0; i < behind.size(); ++i)
        EXPECT_EQ(behind[i], i >= 2 && i < 24) << "buffer " << i;
}

TEST_F(LiveSpeechSessionTest, theEndOfTheRecordingHurriesTheEngineAtOnceNotWhenTheWorkerComesToIt)
{
    // The worker is busy with audio (a second reading, say) when the recording ends: the engine
    // hears at once that the text is awaited, so that its second readings of earlier utterances
    // give way; the end itself is handled in turn, after the audio before it.
    auto session = start();
    ASSERT_TRUE(session);
    engine.setRecognitionGate(true);
    appendSecond(*session);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }));
    EXPECT_FALSE(engine.hurried());
    session->finish();
    EXPECT_TRUE(engine.hurried());
    EXPECT_EQ(engine.streamsEnded(), 0);
    engine.releaseRecognition();
    worker.drain();
    EXPECT_EQ(engine.streamsEnded(), 1);
    EXPECT_TRUE(reports.allWarnings().isEmpty());
}

TEST_F(LiveSpeechSessionTest, onlyAudioBeyondWhatIsHeldStopsLiveWordsOnceWithoutTouchingTheCapture)
{
    engine.setRecognitionGate(true);
    auto session = start();
    session->append(second.data(), 1024, 1, 16000);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }));
    const int held = static_cast<int>(LiveSpeechSession::kHeldSeconds);
    for (int i = 0; i < held + 2; ++i)
        appendSecond(*session); // never blocks, however far behind
    engine.releaseRecognition();
    worker.drain();
    EXPECT_EQ(reports.allWarnings(),
        QStringList { QStringLiteral("Live words stopped: recognition fell behind. Recording continues.") });
    // What fitted is not decoded either: the file is, as a whole.
    EXPECT_EQ(engine.feedCount(), 1);
}

TEST_F(LiveSpeechSessionTest, audioThatWaitsForTheWorkerIsNoBacklog)
{
    // While the model loads, and while a file is transcribed, the stream's audio waits; once
    // the worker is free it is all decoded, and nothing is dropped.
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<bool()> held;
        std::function<void()> release;
    };
    const QString other = dir.file(QStringLiteral("other.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, other, second));
    std::optional<SpeechResult<QString>> otherText;
    QObject context;
    const Case cases[] = {
        { "model loading", [&] { engine.setLoadGate(true); }, [&] { return engine.isLoading(); },
            [&] { engine.releaseLoad(); } },
        { "file transcription",
            [&] {
                engine.setRecognitionGate(true);
                worker.transcribe(other, QLocale(QLocale::English), {}, &context,
                    [&](SpeechResult<QString> r) { otherText = r; });
            },
            [&] { return engine.isRecognizing(); }, [&] { engine.releaseRecognition(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fedBefore = engine.feedCount();
        c.hold();
        auto session = start();
        ASSERT_TRUE(TestSupport::waitUntil(c.held));
        for (int i = 0; i < 50; ++i)
            session->append(second.data(), 1024, 1, 44100);
        c.release();
        worker.drain();
        EXPECT_TRUE(reports.allWarnings().isEmpty());
        EXPECT_EQ(engine.feedCount() - fedBefore, 50);
        session->stop();
        worker.drain();
    }
}

TEST_F(LiveSpeechSessionTest, droppingASessionNeverWaitsForTheModel)
{
    engine.setLoadGate(true);
    auto session = start();
    session->append(second.data(), 1024, 1, 44100);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isLoading(); }));
    // Were the session to wait for its work, this would wait for a load nobody releases.
    auto dropped = std::async(std::launch::async, [&session] {
        session->stop();
        session.reset();
    });
    const bool promptly = dropped.wait_for(5s) == std::future_status::ready;
    engine.releaseLoad();
    dropped.wait();
    EXPECT_TRUE(promptly);
    worker.drain();
    EXPECT_EQ(engine.feedCount(), 0);
}

TEST_F(LiveSpeechSessionTest, theStreamsTextAnswersTheTranscriptionOfTheWholeRecording)
{
    const std::vector<float> recorded(4096, 0.1f);
    const QString path = dir.file(QStringLiteral("recording.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, path, recorded, 44100));
    struct Case {
        const char* name;
        qint64 framesAppended;
        bool fallsBehind;
        bool fromStream;
    };
    const Case cases[] = {
        { "every frame heard", 4096, false, true },
        { "a frame short of the file", 4095, false, false },
        { "held more than it keeps", 4096, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.fromStream)
            engine.queueText(QStringLiteral("decoded from the file"));
        engine.setFinishResults({ settled(QStringLiteral("the last part"), 0, 0.5) });
        engine.queueStreamResults({ settled(QStringLiteral("heard live"), 0, 0.1) });
        const int decodedBefore = engine.recognizeCount();
        auto session = start();
        session->recordsInto(path);
        if (c.fallsBehind)
            engine.setRecognitionGate(true);
        session->append(recorded.data(), 1024, 1, 44100);
        if (c.fallsBehind) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }));
            const std::vector<float> minute(
                static_cast<std::size_t>(44100 * (LiveSpeechSession::kHeldSeconds + 1)), 0.1f);
            session->append(minute.data(), static_cast<qint64>(minute.size()), 1, 44100);
            engine.releaseRecognition();
        } else {
            session->append(recorded.data() + 1024, c.framesAppended - 1024, 1, 44100);
        }
        session->finish();
        const auto result = transcribe(worker, path);
        ASSERT_TRUE(result.ok()) << result.failure().message().toStdString();
        EXPECT_EQ(result.value(),
            c.fromStream ? QStringLiteral("heard live the last part")
                         : QStringLiteral("decoded from the file"));
        EXPECT_EQ(engine.recognizeCount() - decodedBefore, c.fromStream ? 0 : 1);
        // Once answered, the stream's text is spent: a retry decodes the file.
        engine.queueText(QStringLiteral("retried"));
        EXPECT_EQ(transcribe(worker, path).value(), QStringLiteral("retried"));
        reports.warnings.clear();
    }
}

// The engine's second reading of a settled utterance goes into the recording's text; the words
// shown live stay as they were heard.
TEST_F(LiveSpeechSessionTest, theRecordingsTextTakesTheSecondReadingAndTheLiveWordsStay)
{
    const std::vector<float> recorded(4096, 0.1f);
    const QString path = dir.file(QStringLiteral("recording.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, path, recorded, 44100));
    SpeechRecognition reread = settled(QStringLiteral("heard live"), 0, 0.1);
    reread.transcript = QStringLiteral("read again");
    engine.queueStreamResults({ reread });
    engine.setFinishResults({ settled(QStringLiteral("the last part"), 0, 0.5) });
    auto session = start();
    session->recordsInto(path);
    session->append(recorded.data(), 4096, 1, 44100);
    worker.drain();
    session->finish();
    const auto result = transcribe(worker, path);
    ASSERT_TRUE(result.ok()) << result.failure().message().toStdString();
    EXPECT_EQ(result.value(), QStringLiteral("read again the last part"));
    EXPECT_EQ(reports.allUpdates(), QStringList { QStringLiteral("heard live") });
    EXPECT_EQ(engine.recognizeCount(), 0);
}

// The engine's reading is of the recording so far: a later one that read the earlier
// utterances again replaces theirs, and an empty one leaves no text.
TEST_F(LiveSpeechSessionTest, eachReadingOfTheEngineIsTheRecordingsTextSoFar)
{
    struct Case {
        const char* what;
        QString laterReading; // of the last utterance's settled result
        QString text;
    };
    const Case cases[] = {
        { "earlier utterance read again", QStringLiteral("read once more and the last part"),
            QStringLiteral("read once more and the last part") },
        { "nothing heard after all", QStringLiteral(""), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> recorded(4096, 0.1f);
        const QString path = dir.file(QStringLiteral("reading-%1.caf").arg(int(&c - cases)));
        ASSERT_TRUE(SpeechFixture::writeAudio(files, path, recorded, 44100));
        SpeechRecognition first = settled(QStringLiteral("heard live"), 0, 0.1);
        first.transcript = QStringLiteral("read again");
        engine.queueStreamResults({ first });
        SpeechRecognition last = settled(QStringLiteral("the last part"), 0, 0.5);
        last.transcript = c.laterReading;
        engine.setFinishResults({ last });
        auto session = start();
        session->recordsInto(path);
        session->append(recorded.data(), 4096, 1, 44100);
        worker.drain();
        session->finish();
        const auto result = transcribe(worker, path);
        if (c.text.isEmpty()) {
            EXPECT_FALSE(result.ok()) << "nothing was said: " << result.value().toStdString();
        } else {
            ASSERT_TRUE(result.ok()) << result.failure().message().toStdString();
            EXPECT_EQ(result.value(), c.text);
        }
        EXPECT_EQ(engine.recognizeCount(), 0);
    }
}

TEST_F(LiveSpeechSessionTest, theSoundsEstimateIsKeptInTheProgramsOwnFileNeverInTheModels)
{
    const QString model = dir.file(QStringLiteral("model"));
    ASSERT_TRUE(QDir().mkpath(model));
    const QString kept = dir.file(QStringLiteral("own/estimate.json"));
    const std::vector<float> estimate { 51.5f, -3.25f, 7.0f };
    {
        Platform::FakeSpeechEngine heard;
        LocalSpeechEngine heardWorker(heard, files, kept);
        heard.setNormalisation(estimate); // what the engine learnt from the recording
        auto session = LiveSpeechSession::create(
            heardWorker, model, QLocale(QLocale::English), reports.update(), reports.warning());
        ASSERT_TRUE(session.ok());
        session.value()->append(second.data(), 1024, 1, 16000);
        session.value()->finish();
        heardWorker.drain();
    }
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(QDir(model).entryList(QDir::Files), QStringList());

    // The next run starts from it; a worker without a file of its own keeps nothing.
    Platform::FakeSpeechEngine next;
    LocalSpeechEngine nextWorker(next, files, kept);
    nextWorker.post([&] { EXPECT_FALSE(nextWorker.loadOnWorker(model)); });
    nextWorker.drain();
    EXPECT_EQ(next.normalisation(), estimate);
    Platform::FakeSpeechEngine none;
    LocalSpeechEngine noneWorker(none, files);
    noneWorker.post([&] { EXPECT_FALSE(noneWorker.loadOnWorker(model)); });
    noneWorker.drain();
    EXPECT_TRUE(none.normalisation().empty());
}

TEST_F(LiveSpeechSessionTest, errorsWarnOnceAndStopSilences)
{
    engine.queueStreamResults({ interim(QStringLiteral("some")) });
    engine.queueStreamFailure(QStringLiteral("the recogniser gave up"));
    auto session = start();
    for (int i = 0; i < 3; ++i)
        appendSecond(*session);
    worker.drain();
    EXPECT_EQ(reports.allUpdates(), QStringList { QStringLiteral("some") });
    EXPECT_EQ(reports.allWarnings(), QStringList { QStringLiteral("the recogniser gave up") });
    EXPECT_EQ(engine.feedCount(), 2);

    Platform::FakeSpeechEngine other;
    LocalSpeechEngine otherWorker(other, files);
    Reports silent;
    other.setRecognitionGate(true);
    other.queueStreamResults({ interim(QStringLiteral("late")) });
    auto stopped = LiveSpeechSession::create(
        otherWorker, QString(), QLocale(QLocale::English), silent.update(), silent.warning());
    ASSERT_TRUE(stopped.ok());
    stopped.value()->append(second.data(), 16000, 1, 16000);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other.isRecognizing(); }));
    stopped.value()->stop();
    other.releaseRecognition();
    stopped.value()->append(second.data(), 16000, 1, 16000);
    otherWorker.drain();
    EXPECT_TRUE(silent.allUpdates().isEmpty());
    EXPECT_TRUE(silent.allWarnings().isEmpty());
    EXPECT_EQ(other.feedCount(), 1);
    EXPECT_EQ(other.streamsEnded(), 1);
}

TEST_F(LiveSpeechSessionTest, unavailableLanguagesAndModels)
{
    auto german = LiveSpeechSession::create(worker, QString(), QLocale(QLocale::German), {}, {});
    ASSERT_FALSE(german.ok());
    EXPECT_TRUE(german.failure().is(TranscriptionError::unavailable));

    engine.setLoadError(QStringLiteral("no model here"));
    auto session = start();
    worker.drain();
    EXPECT_EQ(reports.allWarnings(), QStringList { QStringLiteral("no model here") });
}

// Read speech played in real time, at a microphone's rate, to an engine that has not loaded its
// model yet: the words come out of the stream once the model is in, none of the audio is lost,
// and the stream's text of the recording stands for it.
TEST(LiveSpeechSessionRealTest, aRecordingPlayedInRealTimeWhileTheModelLoads)
{
    const QString model = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    const QString recording = QStringLiteral(
        "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
    if (!QFileInfo::exists(model) || !QFileInfo::exists(recording))
        GTEST_SKIP() << "needs pocketsphinx-en-us and pocketsphinx-testdata";
    TestSupport::TempDir dir;
    Platform::SndfileAudioFiles files;
    auto audio = MonoAudio::read(files, recording);
    ASSERT_TRUE(audio.ok());
    // As a microphone at 44.1 kHz hears it, read twice with a pause between (the three seconds
    // the stream first listens to are over by the second reading), and a second of quiet after.
    const std::vector<float> reading = Platform::AudioResampler::convert(audio.value().samples, 16000, 44100);
    std::vector<float> samples = reading;
    samples.resize(samples.size() + 22050, 0.0f);
    samples.insert(samples.end(), reading.begin(), reading.end());
    samples.resize(samples.size() + 44100, 0.0f);
    const QString path = dir.file(QStringLiteral("recording.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, path, samples, 44100));

    Platform::PocketSphinxEngine engine;
    LocalSpeechEngine worker(engine, files);
    Reports reports;
    auto session = LiveSpeechSession::create(
        worker, model, QLocale(QLocale::English, QLocale::UnitedStates), reports.update(), reports.warning());
    ASSERT_TRUE(session.ok());
    session.value()->recordsInto(path);
    const auto begun = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const auto count = std::min<std::size_t>(1024, samples.size() - at);
        std::this_thread::sleep_until(
            begun + std::chrono::microseconds(static_cast<long long>(at * 1e6 / 44100)));
        session.value()->append(samples.data() + at, static_cast<qint64>(count), 1, 44100);
    }
    session.value()->finish();
    worker.drain();
    EXPECT_TRUE(reports.allWarnings().isEmpty());
    // Live words came while the capture ran, although the engine had no estimate of the sound
    // to start from and first listened for three seconds.
    EXPECT_FALSE(reports.allUpdates().isEmpty());
    const auto text = transcribe(worker, path);
    ASSERT_TRUE(text.ok()) << text.failure().message().toStdString();
    EXPECT_TRUE(text.value().startsWith(QStringLiteral("He was not"))) << text.value().toStdString();
    EXPECT_TRUE(text.value().endsWith(QStringLiteral("man"))) << text.value().toStdString();
}

} // namespace
