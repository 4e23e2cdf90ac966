#include "Quillvox/Services/LiveSpeechSession.h"

#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/MonoAudio.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <mutex>

namespace {

using Platform::SpeechRecognition;

SpeechRecognition interim(const QString& text)
{
    return SpeechRecognition { text, {}, false };
}

SpeechRecognition settled(const QString& text, double start, double end)
{
    return SpeechRecognition { text, { Platform::SpeechWord { text, start, end - start } }, true };
}

// What the session reported, from its own thread.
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

class LiveSpeechSessionTest : public ::testing::Test {
protected:
    std::shared_ptr<LiveSpeechSession> start()
    {
        auto session = LiveSpeechSession::create(engine, QStringLiteral("/models/en"),
            QLocale(QLocale::English), reports.update(), reports.warning());
        EXPECT_TRUE(session.ok());
        return session.ok() ? session.value() : nullptr;
    }
    void appendSecond(LiveSpeechSession& session) { session.append(second.data(), 16000, 1, 16000); }

    Platform::FakeSpeechEngine engine;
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
            session->drain(); // stay under the backlog
    }
    session->drain();
    EXPECT_EQ(reports.allUpdates(),
        (QStringList {
            QStringLiteral("alpha"), QStringLiteral("alpha bravo"), QStringLiteral("alpha bravo charlie") }));
    EXPECT_EQ(engine.streamsBegun(), 3);
    EXPECT_TRUE(reports.allWarnings().isEmpty());
}

TEST_F(LiveSpeechSessionTest, aSettledResultStartsANewSegmentFromItsText)
{
    engine.queueStreamResults({ interim(QStringLiteral("hel")) });
    engine.queueStreamResults(
        { settled(QStringLiteral("hello"), 0.1, 0.5), interim(QStringLiteral("dropped")) });
    engine.queueStreamResults({ interim(QStringLiteral("  ")) });
    engine.queueStreamResults({ interim(QStringLiteral("wor")) });
    auto session = start();
    for (int i = 0; i < 4; ++i)
        appendSecond(*session);
    session->drain();
    EXPECT_EQ(reports.allUpdates(),
        (QStringList { QStringLiteral("hel"), QStringLiteral("hello"), QStringLiteral("hello"),
            QStringLiteral("hello wor") }));
    EXPECT_EQ(engine.streamsBegun(), 2);

    Platform::FakeSpeechEngine quiet;
    Reports nothing;
    quiet.queueStreamResults({ interim(QStringLiteral(" ")) });
    auto empty = LiveSpeechSession::create(
        quiet, QString(), QLocale(QLocale::English), nothing.update(), nothing.warning());
    ASSERT_TRUE(empty.ok());
    empty.value()->append(second.data(), 16000, 1, 16000);
    empty.value()->drain();
    EXPECT_EQ(nothing.allUpdates(), QStringList { QString() });
}

TEST_F(LiveSpeechSessionTest, aBacklogStopsLiveWordsOnceWithoutTouchingTheCapture)
{
    engine.setRecognitionGate(true);
    auto session = start();
    appendSecond(*session);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }));
    for (int i = 0; i < 7; ++i)
        appendSecond(*session); // eight waiting now
    appendSecond(*session); // the ninth overflows
    appendSecond(*session); // dropped
    engine.releaseRecognition();
    session->drain();
    EXPECT_EQ(reports.allWarnings(),
        QStringList { QStringLiteral("Live words stopped: recognition fell behind. Recording continues.") });
    EXPECT_EQ(engine.feedCount(), 8);
    appendSecond(*session);
    session->drain();
    EXPECT_EQ(engine.feedCount(), 8);
    EXPECT_EQ(reports.allWarnings().size(), 1);
}

TEST_F(LiveSpeechSessionTest, errorsWarnOnceAndStopSilences)
{
    engine.queueStreamResults({ interim(QStringLiteral("some")) });
    engine.queueStreamFailure(QStringLiteral("the recogniser gave up"));
    auto session = start();
    for (int i = 0; i < 3; ++i)
        appendSecond(*session);
    session->drain();
    EXPECT_EQ(reports.allUpdates(), QStringList { QStringLiteral("some") });
    EXPECT_EQ(reports.allWarnings(), QStringList { QStringLiteral("the recogniser gave up") });
    EXPECT_EQ(engine.feedCount(), 2);

    Platform::FakeSpeechEngine other;
    Reports silent;
    other.setRecognitionGate(true);
    other.queueStreamResults({ interim(QStringLiteral("late")) });
    auto stopped = LiveSpeechSession::create(
        other, QString(), QLocale(QLocale::English), silent.update(), silent.warning());
    ASSERT_TRUE(stopped.ok());
    stopped.value()->append(second.data(), 16000, 1, 16000);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other.isRecognizing(); }));
    stopped.value()->stop();
    other.releaseRecognition();
    stopped.value()->append(second.data(), 16000, 1, 16000);
    stopped.value()->drain();
    EXPECT_TRUE(silent.allUpdates().isEmpty());
    EXPECT_TRUE(silent.allWarnings().isEmpty());
    EXPECT_EQ(other.feedCount(), 1);
    EXPECT_EQ(other.streamsEnded(), 1);
}

TEST_F(LiveSpeechSessionTest, unavailableLanguagesAndModels)
{
    auto german = LiveSpeechSession::create(engine, QString(), QLocale(QLocale::German), {}, {});
    ASSERT_FALSE(german.ok());
    EXPECT_TRUE(german.failure().is(TranscriptionError::unavailable));

    engine.setLoadError(QStringLiteral("no model here"));
    auto session = start();
    session->drain();
    EXPECT_EQ(reports.allWarnings(), QStringList { QStringLiteral("no model here") });
}

TEST(LiveSpeechSessionRealTest, liveWordsOfRecordedSpeech)
{
    const QString model = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    const QString recording = QStringLiteral(
        "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
    if (!QFileInfo::exists(model) || !QFileInfo::exists(recording))
        GTEST_SKIP() << "needs pocketsphinx-en-us and pocketsphinx-testdata";
    Platform::SndfileAudioFiles files;
    auto audio = MonoAudio::read(files, recording);
    ASSERT_TRUE(audio.ok());
    // A second of quiet after the speech, as when the speaker stops.
    std::vector<float> samples = audio.value().samples;
    samples.resize(samples.size() + 16000, 0.0f);

    Platform::PocketSphinxEngine engine(Platform::PocketSphinxEngine::Mode::live);
    Reports reports;
    auto session = LiveSpeechSession::create(
        engine, model, QLocale(QLocale::English, QLocale::UnitedStates), reports.update(), reports.warning());
    ASSERT_TRUE(session.ok());
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const auto count = std::min<std::size_t>(1024, samples.size() - at);
        session.value()->append(samples.data() + at, static_cast<qint64>(count), 1, audio.value().sampleRate);
        if ((at / 1024) % 4 == 3)
            session.value()->drain();
    }
    session.value()->drain();
    EXPECT_TRUE(reports.allWarnings().isEmpty());
    ASSERT_FALSE(reports.allUpdates().isEmpty());
    const QString last = reports.allUpdates().last();
    EXPECT_TRUE(last.contains(QStringLiteral("man"))) << last.toStdString();
}

} // namespace
