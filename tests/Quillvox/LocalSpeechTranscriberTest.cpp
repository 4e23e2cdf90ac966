/*
 * Runs speech files through the transcriber, first with a fake engine and then with PocketSphinx
 * and its packaged model. A call checks the language, has the store prepare the model, passes the
 * audio to the engine and reports one result through a completion, which Outcome catches. The fake
 * engine answers from a queue and can be held at a gate, so the busy and cancel cases do not
 * depend on timing. The tests with the real engine skip themselves when the model package is
 * absent.
 */
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"

#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/Speech/VerifiedSilence.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <QProcess>

using namespace SpeechFixture;

namespace {

// Catches the result of one call. sink() captures this object's address, so the Outcome must stay
// alive and in place until the completion has run.
struct Outcome {
    std::optional<SpeechResult<QString>> result;
    TranscriptionService::Completion sink()
    {
        return [this](SpeechResult<QString> r) { result = r; };
    }
    bool wait()
    {
        // False after 60 seconds without a result. A failure counts as a result, so callers still
        // check ok().
        return TestSupport::waitUntil([this] { return result.has_value(); }, std::chrono::seconds(60));
    }
};

class LocalSpeechTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts the model in place without a download; name and content must match the manifest
        // member below. The store member is already built by now, over an empty root, so its first
        // preparation has to look at the disk again.
        installModel(root(), manifest, { { QStringLiteral("model.bin"), QByteArray(10, 'm') } });
        ASSERT_TRUE(writeAudio(audioFiles, recording(), tone(16000)));
    }
    QString root() const { return dir.file(QStringLiteral("SpeechModels")); }
    QString recording() const { return dir.file(QStringLiteral("recording.caf")); }

    // Members are built from top to bottom and destroyed in reverse. The store needs dir, engine,
    // audioFiles and manifest, and the transcriber needs the store, so this order must be kept.
    TestSupport::TempDir dir;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    LocalSpeechManifest manifest = manifestFor({ { QStringLiteral("model.bin"), QByteArray(10, 'm') } });
    LocalSpeechModelStore store { engine, audioFiles, LocalSpeechSource::packaged(), root(), manifest };
    LocalSpeechTranscriber transcriber { store };
    const QLocale english { QLocale::English, QLocale::UnitedKingdom };
};

TEST_F(LocalSpeechTranscriberTest, transcribesTrimmedTextAfterPreparing)
{
    // White space at both ends goes, the line break inside stays.
    engine.queueText(QStringLiteral("\n  first line\nsecond line \n\n"));
    Outcome outcome;
    transcriber.transcribe(recording(), english, outcome.sink());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.result->ok()) << outcome.result->failure().message().toStdString();
    EXPECT_EQ(outcome.result->value(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(store.state(), LocalSpeechModelState::ready());
    ASSERT_EQ(engine.calls().size(), 1);
    // Every one of the 16,000 samples written in SetUp reaches the engine.
    EXPECT_EQ(engine.calls()[0].samples, 16000u);
    // The hint is the bare language: British English is passed on as "en", without a region.
    EXPECT_EQ(engine.calls()[0].languageHint, QStringLiteral("en"));
    EXPECT_FALSE(transcriber.isBusy());
}

TEST_F(LocalSpeechTranscriberTest, failuresLeaveTheTranscriberIdleAndTheFileInPlace)
{
    struct Case {
        const char* name;
        // Queues the engine's answer just before the call. Queued while the list is built, the
        // answers of all cases would pile up and reach the wrong ones.
        std::function<void()> script;
        QString path;
        QLocale locale;
        // Judges the failure, since each case is known by something else: a code, a message or the
        // lack of a speech-specific part.
        std::function<bool(const SpeechFailure&)> expected;
    };
    const QList<Case> cases {
        { "only white space", [&] { engine.queueText(QStringLiteral(" \n\t ")); }, recording(), english,
            [](const SpeechFailure& f) { return f.is(LocalSpeechError::Code::emptyResult); } },
        { "engine error passes unchanged", [&] { engine.queueFailure(QStringLiteral("decoder exploded")); },
            recording(), english,
            [](const SpeechFailure& f) { return f.message() == QStringLiteral("decoder exploded"); } },
        { "unreadable file", [] {}, dir.file(QStringLiteral("absent.caf")), english,
            [](const SpeechFailure& f) { return !f.message().isEmpty() && !f.localSpeech; } },
        { "unsupported language, before any engine work", [] {}, recording(),
            QLocale(QStringLiteral("bs_BA")),
            [](const SpeechFailure& f) {
                return f.is(LocalSpeechError::Code::unsupportedLanguage)
                    && f.localSpeech->payload == QStringLiteral("bs");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted afresh for each case, because earlier ones have already used the engine.
        const int callsBefore = engine.recognizeCount();
        c.script();
        Outcome outcome;
        transcriber.transcribe(c.path, c.locale, outcome.sink());
        ASSERT_TRUE(outcome.wait());
        ASSERT_FALSE(outcome.result->ok());
        EXPECT_TRUE(c.expected(outcome.result->failure()))
            << outcome.result->failure().message().toStdString();
        EXPECT_FALSE(transcriber.isBusy());
        // Singles out the unsupported language, the one case where the engine must not be called
        // at all.
        if (c.locale != english) {
            EXPECT_EQ(engine.recognizeCount(), callsBefore);
        }
    }
    // None of the failures may cost the user the recording; it has to be there for another try.
    EXPECT_TRUE(QFileInfo::exists(recording()));
}

TEST_F(LocalSpeechTranscriberTest, aSecondCallIsBusyAndCancelDiscardsLateText)
{
    // Closed before the call, or the fake engine could finish before the second call is made.
    engine.setRecognitionGate(true);
    engine.queueText(QStringLiteral("first"));
    Outcome first;
    transcriber.transcribe(recording(), english, first.sink());
    // Waits until the engine is at work, so that the cancellation below lands during recognition
    // and not during preparation.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return engine.isRecognizing(); }, std::chrono::seconds(60)));

    Outcome second;
    transcriber.transcribe(recording(), english, second.sink());
    // The refusal arrives before transcribe() returns and goes to the second caller's completion.
    // The first call is left alone.
    ASSERT_TRUE(second.result.has_value());
    EXPECT_TRUE(second.result->failure().is(LocalSpeechError::Code::busy));

    // Cancelled while the engine works: the text it then delivers is discarded, and the
    // transcriber stays busy until the cancelled call has reported.
    transcriber.cancel();
    Outcome third;
    transcriber.transcribe(recording(), english, third.sink());
    ASSERT_TRUE(third.result.has_value());
    EXPECT_TRUE(third.result->failure().is(LocalSpeechError::Code::busy));
    // Lets the engine deliver "first". The caller must get a cancelled failure instead of that
    // text.
    engine.releaseRecognition();
    ASSERT_TRUE(first.wait());
    ASSERT_FALSE(first.result->ok());
    EXPECT_TRUE(first.result->failure().cancelled);
    EXPECT_FALSE(transcriber.isBusy());

    // The file can be transcribed again.
    engine.queueText(QStringLiteral("again"));
    Outcome fourth;
    transcriber.transcribe(recording(), english, fourth.sink());
    ASSERT_TRUE(fourth.wait());
    ASSERT_TRUE(fourth.result->ok());
    // The text of the cancelled call must not turn up in a later result.
    EXPECT_EQ(fourth.result->value(), QStringLiteral("again"));
}

TEST_F(LocalSpeechTranscriberTest, withoutAModelItAsksForTheDownload)
{
    // Takes away the model that SetUp installed. The new store is built afterwards over the same
    // root, so it starts with nothing.
    QDir(store.modelFolder()).removeRecursively();
    LocalSpeechModelStore empty(engine, audioFiles, LocalSpeechSource::packaged(), root(), manifest);
    LocalSpeechTranscriber fresh(empty);
    Outcome outcome;
    fresh.transcribe(recording(), english, outcome.sink());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.result->failure().message(),
        QStringLiteral("Download the speech model in Quillvox Settings before recording."));
    // Asking for the download does not start one, and the state stays as it was.
    EXPECT_EQ(empty.state(), LocalSpeechModelState::missing());
}

// The real engine with the packaged US-English model, end to end through the transcriber.
class LocalSpeechTranscriberRealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests below can use the
        // two pointers without checking them.
        if (!QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
            GTEST_SKIP() << "needs the pocketsphinx-en-us package";
        // Built here and not as members, so that nothing is set up when the package is absent.
        // With no manifest given, the store uses its own.
        store = std::make_unique<LocalSpeechModelStore>(
            engine, audioFiles, LocalSpeechSource::packaged(), dir.file(QStringLiteral("SpeechModels")));
        transcriber = std::make_unique<LocalSpeechTranscriber>(*store);
        // Each test installs its own copy into its temporary folder. Loading a real model takes
        // longer than the fake, hence the wait of up to 120 seconds.
        store->download();
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return !store->isDownloading(); }, std::chrono::seconds(120)));
        ASSERT_EQ(store->state(), LocalSpeechModelState::ready()) << store->message().toStdString();
    }

    // Returns the text, or an empty string after recording a failure. ASSERT macros cannot be used
    // here, because they return without a value; that is why the checks are EXPECT_TRUE and
    // ADD_FAILURE.
    QString transcribe(const QString& path)
    {
        Outcome outcome;
        transcriber->transcribe(path, QLocale(QLocale::English, QLocale::UnitedStates), outcome.sink());
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return outcome.result.has_value(); }, std::chrono::seconds(120)));
        // The first test guards the second: after a timeout there is no result to ask.
        if (!outcome.result || !outcome.result->ok()) {
            ADD_FAILURE() << (outcome.result ? outcome.result->failure().message().toStdString()
                                             : "no result");
            return {};
        }
        return outcome.result->value();
    }

    // The pointers come last, so the transcriber goes first and the store next, before the engine
    // and audio files they work with.
    TestSupport::TempDir dir;
    Platform::PocketSphinxEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    std::unique_ptr<LocalSpeechModelStore> store;
    std::unique_ptr<LocalSpeechTranscriber> transcriber;
};

TEST_F(LocalSpeechTranscriberRealTest, recognisesRecordedSpeech)
{
    const QString folder = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
    if (!QFileInfo::exists(folder))
        GTEST_SKIP() << "needs the pocketsphinx-testdata package";
    struct Case {
        const char* file;
        // A few words that must turn up in the text. Recognition is not exact, so whole sentences
        // are not compared.
        QStringList words;
    };
    const Case cases[] {
        { "sense_and_sensibility_01_austen_64kb-0880.wav", { "young", "man" } },
        { "sense_and_sensibility_01_austen_64kb-0930.wav", { "might", "himself" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each recording gets its own call on the same transcriber, so the second also shows that
        // it is idle again after the first.
        const QString text = transcribe(folder + QLatin1String(c.file));
        for (const QString& word : c.words)
            EXPECT_TRUE(text.contains(word)) << text.toStdString() << " lacks " << word.toStdString();
    }
}

TEST_F(LocalSpeechTranscriberRealTest, recognisesSynthesisedSpeech)
{
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("espeak-ng")));
    const QString wav = dir.file(QStringLiteral("speech.wav"));
    QProcess espeak;
    // The speech goes to a file instead of the loudspeaker, at 130 words a minute, which is slower
    // than the program's default.
    espeak.start(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), QStringLiteral("en-us+m3"), QStringLiteral("-s"), QStringLiteral("130"),
            QStringLiteral("-w"), wav,
            QStringLiteral("hello world. the weather is nice today. please open "
                           "the door.") });
    // False when the program could not start or ran past 30 seconds, so the exit code below is
    // read only after a finished run.
    ASSERT_TRUE(espeak.waitForFinished(30000));
    ASSERT_EQ(espeak.exitCode(), 0);
    const QString text = transcribe(wav);
    for (const QString& word : { QStringLiteral("world"), QStringLiteral("opened"), QStringLiteral("door") })
        EXPECT_TRUE(text.contains(word)) << text.toStdString() << " lacks " << word.toStdString();
}

TEST_F(LocalSpeechTranscriberRealTest, digitalSilenceIsKnownWithoutTheEngine)
{
    const QString path = dir.file(QStringLiteral("silence.caf"));
    // 96,000 samples of exactly zero, at 48 kHz where the other recordings in this fixture's tests
    // may differ.
    ASSERT_TRUE(writeAudio(audioFiles, path, std::vector<float>(48000 * 2, 0.0f), 48000));
    EXPECT_TRUE(VerifiedSilence::containsOnlySilence(audioFiles, path));
    Outcome outcome;
    transcriber->transcribe(path, QLocale(QLocale::English), outcome.sink());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.result->ok());
    // Silence ends in the same code as text made only of white space, so a caller has one case for
    // "nothing was said".
    EXPECT_TRUE(outcome.result->failure().is(LocalSpeechError::Code::emptyResult));
}

} // namespace
