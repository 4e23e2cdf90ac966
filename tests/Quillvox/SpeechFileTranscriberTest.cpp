/*
 * Drives the file transcriber with real audio files, a fake engine that gives queued replies and a
 * clock that moves only when told. A recording goes to the engine in one or more pieces, and the
 * words of the final results are joined into one answer for the completion. The tests queue the
 * engine's replies first, in the order of the pieces, and then look at the answer and at the audio
 * the engine was given.
 */
#include "Quillvox/Services/Speech/SpeechFileTranscriber.h"

#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

namespace {

using Platform::SpeechRecognition;
using Platform::SpeechWord;

// Keeps the last answer of one transcription. The sink holds a pointer to this object, so it must
// stay in place until the answer has come; the transcriber belongs to the fixture and outlives a
// test's locals.
struct Outcome {
    std::optional<SpeechResult<QString>> result;
    TranscriptionService::Completion sink()
    {
        return [this](SpeechResult<QString> r) { result = r; };
    }
    bool wait()
    {
        // These are real seconds; the transcriber's time limit runs on the manual clock and cannot
        // expire during this wait.
        return TestSupport::waitUntil([this] { return result.has_value(); }, std::chrono::seconds(60));
    }
};

// A final result whose words sit at the given seconds (each 0.2 s long, centred there).
SpeechRecognition finalResult(const QList<QPair<QString, double>>& words)
{
    SpeechRecognition result;
    result.isFinal = true;
    QStringList texts;
    for (const auto& [text, centre] : words) {
        texts.append(text);
        result.words.append(SpeechWord { text, centre - 0.1, 0.2 });
    }
    result.text = texts.join(QLatin1Char(' '));
    return result;
}

class SpeechFileTranscriberTest : public ::testing::Test {
protected:
    QString recording(double seconds)
    {
        // The name comes from the length, so two recordings of equal length in one test share a
        // file and the later one overwrites it.
        const QString path = dir.file(QStringLiteral("r%1.caf").arg(seconds));
        EXPECT_TRUE(
            SpeechFixture::writeAudio(audioFiles, path, SpeechFixture::tone(qint64(seconds * 16000))));
        return path;
    }

    TestSupport::TempDir dir;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    Platform::ManualClock clock;
    SpeechFileTranscriber transcriber { engine, audioFiles, clock, QStringLiteral("/models/en") };
    const QLocale english { QLocale::English, QLocale::UnitedStates };
};

TEST_F(SpeechFileTranscriberTest, aShortRecordingIsOnePiece)
{
    // An unfinished result, which must not show up in the text.
    SpeechRecognition interim;
    interim.text = QStringLiteral("hel");
    engine.queueReply({ finalResult({ { QStringLiteral("hello"), 0.5 }, { QStringLiteral("there"), 1.0 } }),
        {}, { interim } });
    Outcome outcome;
    transcriber.transcribe(recording(10), english, outcome.sink());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->failure().message().toStdString();
    EXPECT_EQ(outcome.result->value(), QStringLiteral("hello there"));
    ASSERT_EQ(engine.calls().size(), 1);
    EXPECT_EQ(engine.calls()[0].samples, 160'000u);
    EXPECT_EQ(engine.loadedDirectories(), QStringList { QStringLiteral("/models/en") });
}

TEST_F(SpeechFileTranscriberTest, aLongRecordingKeepsEachPiecesOwnWords)
{
    // 100 s: pieces own 0-45, 45-90 and 90-100 s, each read with a second either side.
    engine.queueReply(
        { finalResult({ { QStringLiteral("alpha"), 10 }, { QStringLiteral("border"), 45.5 } }), {}, {} });
    // Word times count from the start of the piece's audio, which is 44 s here, so border is at
    // 44.5 s and belongs to the first piece. The first piece heard border at 45.5 s, which belongs
    // to this one. Both copies are dropped, while charlie at 44 + 20 = 64 s stays.
    engine.queueReply(
        { finalResult({ { QStringLiteral("border"), 0.5 }, { QStringLiteral("charlie"), 20 } }), {}, {} });
    engine.queueReply({ finalResult({ { QStringLiteral("delta"), 5 } }), {}, {} });
    Outcome outcome;
    transcriber.transcribe(recording(100), english, outcome.sink());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->failure().message().toStdString();
    EXPECT_EQ(outcome.result->value(), QStringLiteral("alpha charlie delta"));
    const auto calls = engine.calls();
    ASSERT_EQ(calls.size(), 3);
    // The margin is added only where there is audio: 0-46 s is 46 * 16,000 samples, 44-91 s is 47
    // * 16,000 and 89-100 s is 11 * 16,000.
    EXPECT_EQ(calls[0].samples, 736'000u);
    EXPECT_EQ(calls[1].samples, 752'000u);
    EXPECT_EQ(calls[2].samples, 176'000u);
    // The second piece starts a second before 45 s: the tone's phase there, not at 0.
    EXPECT_FLOAT_EQ(calls[1].audio[0], SpeechFixture::tone(704'001)[704'000]);
}

TEST_F(SpeechFileTranscriberTest, limitsAndFailures)
{
    // Never finishing: the time limit ends it.
    engine.setRecognitionGate(true);
    Outcome slow;
    transcriber.transcribe(recording(5), english, slow.sink());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }, std::chrono::seconds(60)));
    // Nothing may arrive at 119.9 s and the answer must come by 120.1 s, which puts the limit
    // between them.
    clock.advanceSeconds(119.9);
    TestSupport::drainEvents();
    EXPECT_FALSE(slow.result.has_value());
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(slow.wait());
    EXPECT_EQ(slow.result->failure().message(),
        QStringLiteral("Transcription took too long. Your recording is saved; try again."));

    // A second recognition ends the first with a cancellation; cancel() ends the second.
    Outcome first;
    Outcome second;
    transcriber.transcribe(recording(5), english, first.sink());
    // Six seconds rather than five, so that this recording does not overwrite the file of the
    // first.
    transcriber.transcribe(recording(6), english, second.sink());
    ASSERT_TRUE(first.wait());
    EXPECT_TRUE(first.result->failure().cancelled);
    transcriber.cancel();
    ASSERT_TRUE(second.wait());
    EXPECT_TRUE(second.result->failure().cancelled);
    engine.releaseRecognition();

    Outcome empty;
    // A recognition that ends with no text is a failure, not a success with an empty string.
    engine.queueText(QString());
    transcriber.transcribe(recording(3), english, empty.sink());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return empty.result.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(empty.result->failure().is(TranscriptionError::emptyResult));

    Outcome german;
    transcriber.transcribe(recording(3), QLocale(QLocale::German), german.sink());
    // The language is refused inside the call, so the answer is there without a wait; the missing
    // file below is answered the same way.
    ASSERT_TRUE(german.result.has_value());
    EXPECT_EQ(german.result->failure().message(),
        QStringLiteral("Speech transcription is unavailable for this language."));

    Outcome missing;
    transcriber.transcribe(dir.file(QStringLiteral("absent.caf")), english, missing.sink());
    ASSERT_TRUE(missing.result.has_value());
    EXPECT_FALSE(missing.result->ok());
}

TEST_F(SpeechFileTranscriberTest, aModelThatWillNotLoadIsUnavailable)
{
    // A failed load has to reach the caller as an answer of its own kind, not leave the
    // transcription waiting.
    engine.setLoadError(QStringLiteral("no model"));
    Outcome outcome;
    transcriber.transcribe(recording(2), english, outcome.sink());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.result->failure().is(TranscriptionError::unavailable));
}

} // namespace
