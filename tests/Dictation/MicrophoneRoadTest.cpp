// The road under the dictation program, with real parts only: speech played into the virtual
// microphone, recorded by the recorder from the default source, transcribed by the on-device
// recogniser with the installed model.
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/QtAudioInput.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"
#include "SpokenPhraseFixture.h"
#include "support/TestSupport.h"

#include <atomic>

using namespace std::chrono_literals;

namespace {

// One store, transcriber and recorder serve both phrases, so the second pass also covers starting
// the recorder again after a stop.
TEST(MicrophoneRoad, SpokenPhrasesComeOutOfTheRecordingAsTheirWords)
{
    TOVREN_REQUIRE(missingSpeechTools());
    TestSupport::TempDir dir;
    Platform::PocketSphinxEngine engine;
    Platform::SndfileAudioFiles files;
    LocalSpeechModelStore store(
        engine, files, LocalSpeechSource::packaged(), dir.file(QStringLiteral("SpeechModels")));
    store.download();
    // The wait ends when the download fails as well as when it succeeds, so the state is checked
    // separately afterwards.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store.isDownloading(); }, 120s));
    ASSERT_EQ(store.state(), LocalSpeechModelState::ready()) << store.message().toStdString();
    LocalSpeechTranscriber transcriber(store);

    Platform::QtAudioInput input;
    AudioRecorder recorder(input, files);
    // Atomic, so the count stays sound even if buffers arrive on another thread than the one
    // polling it.
    std::atomic<qint64> frames { 0 };
    recorder.onAudioBuffer = [&](const float*, qint64 count, int, double) { frames += count; };

    for (const SpokenPhrase* phrase : { &SpokenPhrase::first(), &SpokenPhrase::second() }) {
        SCOPED_TRACE(phrase->text.toStdString());
        // Both passes use the same file name; the first feed has finished playing before the
        // second phrase is written.
        const QString wav = dir.file(QStringLiteral("phrase.wav"));
        const auto synthesised = phrase->synthesise(wav);
        ASSERT_FALSE(synthesised) << synthesised->toStdString();

        // Declared inside the loop so that each pass begins empty and cannot take the previous
        // outcome for its own.
        std::optional<AudioRecorder::StartOutcome> started;
        recorder.start(
            dir.file(QStringLiteral("Audio")), {}, [&](AudioRecorder::StartOutcome o) { started = o; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return started.has_value(); }, 20s));
        ASSERT_TRUE(started->url.has_value()) << started->error.toStdString();
        // The count is not reset between phrases, so only growth counts: with 48000 frames left
        // from the first pass, the second waits for at least 48001. Speech played before buffers
        // arrive could lose its opening words.
        const qint64 before = frames;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return frames > before; }, 20s))
            << "the microphone never ran";

        MicrophoneFeed feed;
        const auto played = feed.play(wav);
        ASSERT_FALSE(played) << played->toStdString();
        // Stopping while the feed still plays would cut the end of the phrase off the recording.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !feed.isPlaying(); }, 60s));
        EXPECT_TRUE(feed.finishedCleanly());
        const auto recording = recorder.stop();
        ASSERT_TRUE(recording.has_value());
        EXPECT_FALSE(recording->errorMessage) << recording->errorMessage->toStdString();

        std::optional<SpeechResult<QString>> result;
        transcriber.transcribe(recording->url, QLocale(QLocale::English, QLocale::UnitedStates),
            [&](SpeechResult<QString> r) { result = r; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, 120s));
        ASSERT_TRUE(result->ok()) << result->failure().message().toStdString();
        // Joining the missing words lets a failure print them; an empty string means none is
        // missing.
        EXPECT_EQ(phrase->missingFrom(result->value()).join(QLatin1Char(' ')), QString())
            << "heard \"" << result->value().toStdString() << "\"";
    }
}

} // namespace
