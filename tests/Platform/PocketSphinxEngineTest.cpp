#include "Platform/Linux/PocketSphinxEngine.h"

#include "Platform/AudioResampler.h"
#include "Platform/Linux/PocketSphinxDecoder.h"
#include "Platform/Linux/PocketSphinxFeatures.h"
#include "Platform/Linux/PocketSphinxReader.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "tests/support/WordDistance.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <utility>

namespace {

const QString kModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// Samples in memory, read a piece at a time as a file would be.
class Samples final : public Platform::SpeechAudio {
public:
    Samples(const std::vector<float>& samples, double rate)
        : m_samples(samples)
        , m_rate(rate)
    {
    }
    double sampleRate() const override { return m_rate; }
    qint64 read(float* into, qint64 count, QString*) override
    {
        const auto taken = std::min<std::size_t>(std::size_t(count), m_samples.size() - m_next);
        std::copy_n(m_samples.begin() + std::ptrdiff_t(m_next), taken, into);
        m_next += taken;
        return qint64(taken);
    }

private:
    const std::vector<float>& m_samples;
    double m_rate;
    std::size_t m_next = 0;
};

std::vector<float> readMono16k(const QString& path)
{
    Platform::SndfileAudioFiles files;
    auto reader = files.openForReading(path);
    if (!reader || reader->format().channels != 1 || reader->format().sampleRate != 16000)
        return {};
    std::vector<float> samples(std::size_t(reader->format().frames));
    samples.resize(std::size_t(std::max<qint64>(0, reader->read(samples.data(), qint64(samples.size())))));
    return samples;
}

std::vector<int16> pcmOf(const std::vector<float>& samples)
{
    std::vector<int16> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = int16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

// The library's own answer for a whole recording given in one call, from a fresh start.
QString decodedInOneCall(const std::vector<int16>& pcm)
{
    static ps_decoder_t* decoder = [] {
        Platform::PocketSphinxEngine::quietEngineLog();
        const QByteArray hmm = QFile::encodeName(kModel + QStringLiteral("/en-us"));
        const QByteArray lm = QFile::encodeName(kModel + QStringLiteral("/en-us.lm.bin"));
        const QByteArray dict = QFile::encodeName(kModel + QStringLiteral("/cmudict-en-us.dict"));
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
            lm.constData(), "-dict", dict.constData(), "-samprate", "16000", "-cmn", "batch", nullptr);
        return ps_init(config);
    }();
    ps_start_stream(decoder);
    ps_start_utt(decoder);
    ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder, &score);
    return QString::fromUtf8(hyp ? hyp : "");
}

// A recording's features as a stream hands them to the reader (frame after frame, as many values
// a frame as the mean has), the mean of all of them over `counted` frames of sound, and the text
// the file pass reads in the recording.
struct RecordingFeatures {
    std::shared_ptr<const std::vector<float>> values;
    std::vector<float> mean;
    int counted = 0;
    int frames = 0;
    QString fileText;
};

// A reader's answer as a test tells it: the sound it was read with, and whether it was read.
struct ReaderAnswer {
    int readWith = 0;
    bool read = false;
    bool operator==(const ReaderAnswer&) const = default;
};
void PrintTo(const ReaderAnswer& answer, std::ostream* out)
{
    *out << "{" << answer.readWith << (answer.read ? ", read}" : ", not read}");
}

class PocketSphinxEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kModel + QStringLiteral("/en-us.lm.bin")) || !QFileInfo::exists(kRecordings))
            GTEST_SKIP() << "needs pocketsphinx-en-us and pocketsphinx-testdata";
        const auto error = engine().loadModel(kModel);
        ASSERT_FALSE(error) << error->toStdString();
    }
    static Platform::PocketSphinxEngine& engine()
    {
        // The tests read what the readings come to, not how soon: every reading is awaited,
        // however busy the machine running them (the sanitizers' suite, say) is.
        static Platform::PocketSphinxEngine* shared
            = new Platform::PocketSphinxEngine(std::chrono::minutes(1));
        return *shared;
    }
    std::optional<RecordingFeatures> featuresOf(const QString& name, QString* error)
    {
        const auto samples = readMono16k(kRecordings + name);
        const auto file = recognize(samples, 16000);
        const auto frontEnds = Platform::PocketSphinxDecoder::load(kModel, error);
        if (samples.empty() || !file || !frontEnds)
            return std::nullopt;
        const auto pcm = pcmOf(samples);
        Platform::PocketSphinxFeatures features(frontEnds->frontEnd, frontEnds->width, true);
        features.push(pcm.data(), pcm.size());
        features.finish();
        return RecordingFeatures { std::make_shared<const std::vector<float>>(
                                       features.values(0, features.frames())),
            features.mean(), features.counted(), features.frames(), file->text.toLower() };
    }
    std::optional<Platform::SpeechRecognition> recognize(const std::vector<float>& samples, double rate,
        const Platform::CancellationToken& cancel = {},
        const Platform::SpeechEngine::ResultHandler& onResult = {}, QString* error = nullptr)
    {
        Samples audio(samples, rate);
        return engine().recognize(audio, QStringLiteral("en"), cancel, onResult, error);
    }
};

TEST_F(PocketSphinxEngineTest, aRecordingDecodedInPiecesReadsAsOneCallReadsIt)
{
    // Each recording as a 44.1 kHz microphone would give it: the engine reads and converts it
    // a block at a time and decodes it a second at a time.
    for (const char* name : { "sense_and_sensibility_01_austen_64kb-0870.wav",
             "sense_and_sensibility_01_austen_64kb-0930.wav" }) {
        SCOPED_TRACE(name);
        const auto original = readMono16k(kRecordings + QLatin1String(name));
        ASSERT_FALSE(original.empty());
        const auto captured = Platform::AudioResampler::convert(original, 16000, 44100);
        const QString whole
            = decodedInOneCall(pcmOf(Platform::AudioResampler::convert(captured, 44100, 16000)));
        ASSERT_FALSE(whole.isEmpty());
        const auto pieces = recognize(captured, 44100);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(pieces->text.toLower(), whole);
        EXPECT_TRUE(pieces->text.at(0).isUpper()) << pieces->text.toStdString();
        EXPECT_FALSE(pieces->words.isEmpty());
    }
}

TEST_F(PocketSphinxEngineTest, aCancelTakesEffectAtTheNextPiece)
{
    std::vector<float> long16k;
    for (int round = 0; round < 4; ++round) {
        for (const char* name : { "sense_and_sensibility_01_austen_64kb-0870.wav",
                 "sense_and_sensibility_01_austen_64kb-0890.wav" }) {
            const auto part = readMono16k(kRecordings + QLatin1String(name));
            long16k.insert(long16k.end(), part.begin(), part.end());
        }
    }
    Platform::CancellationToken cancel;
    int pieces = 0;
    QString error;
    const auto cancelled = recognize(
        long16k, 16000, cancel,
        [&](const Platform::SpeechRecognition&) {
            ++pieces;
            cancel.cancel();
        },
        &error);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(pieces, 1) << "a minute of audio ended after its first second";
    EXPECT_EQ(error, QStringLiteral("The transcription was cancelled."));

    // The decoder left behind serves the next recording as if nothing had happened.
    const auto next
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"));
    const auto text = recognize(next, 16000);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text.toLower(), decodedInOneCall(pcmOf(next)));
}

// A stream that starts from a poor estimate of the sound (here: none to speak of) shows its
// live words from it until it has followed the sound, but each utterance it settles is decoded
// again as the file would be: a recording spoken in one breath comes out of the stream as the
// file pass reads it.
TEST_F(PocketSphinxEngineTest, aStreamsSettledUtterancesReadAsTheFileDoes)
{
    const auto original
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"));
    ASSERT_FALSE(original.empty());
    std::vector<float> captured = Platform::AudioResampler::convert(original, 16000, 44100);
    const auto file = recognize(captured, 44100);
    // The speaker pauses before the end, so that the utterance is settled while the recording
    // still runs, as most are.
    captured.resize(captured.size() + 44100, 0.0f);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->text.isEmpty());

    engine().setNormalisation(std::vector<float>(13, 0.0f));
    ASSERT_EQ(engine().beginStream(44100), std::nullopt);
    QList<Platform::SpeechRecognition> settled;
    // The words each utterance showed last before it settled.
    QStringList live;
    QString shown;
    QString error;
    for (std::size_t at = 0; at < captured.size(); at += 1024) {
        const auto results = engine().feedStream(
            captured.data() + at, std::min<std::size_t>(1024, captured.size() - at), &error);
        ASSERT_TRUE(results) << error.toStdString();
        for (const auto& result : *results) {
            if (!result.isFinal) {
                shown = result.text;
                continue;
            }
            settled.append(result);
            if (!shown.isEmpty())
                live.append(std::exchange(shown, QString()));
        }
    }
    const auto last = engine().finishStream(&error);
    ASSERT_TRUE(last) << error.toStdString();
    settled.append(last->last());
    if (!shown.isEmpty())
        live.append(shown);
    // The last reading is the recording's.
    const QStringList transcript { settled.last().transcript };
    // Where the stream split the recording at a pause the words either side may differ a little
    // from the file's; the live words, from the poor estimate, differ in most places.
    const QStringList fileWords = file->text.toLower().split(u' ');
    const int words = int(fileWords.size());
    const int fromTranscript
        = TestSupport::wordDistance(transcript.join(u' ').toLower().split(u' '), fileWords);
    const int fromLive = TestSupport::wordDistance(live.join(u' ').toLower().split(u' '), fileWords);
    EXPECT_LE(fromTranscript * 10, words)
        << transcript.join(u' ').toStdString() << " | " << file->text.toStdString();
    EXPECT_GT(fromLive, fromTranscript)
        << "the fixture no longer shows a live stream that reads worse than the file: "
        << live.join(u' ').toStdString();
}

// The recording has ended while the stream was behind the sound (a busy machine): what is left
// is not decoded live any more but cut at its pauses and read by the reader. No live words stand
// for those utterances, so they are read to the end even when the text is awaited for only a
// moment: the text holds every recording spoken, as the file pass reads them.
TEST_F(PocketSphinxEngineTest, aStreamBehindWhenTheTextIsAwaitedHandsTheRestToTheReaderAndLosesNothing)
{
    std::vector<float> spoken;
    for (const char* name :
        { "sense_and_sensibility_01_austen_64kb-0870.wav", "sense_and_sensibility_01_austen_64kb-0880.wav",
            "sense_and_sensibility_01_austen_64kb-0890.wav" }) {
        const auto part = readMono16k(kRecordings + QLatin1String(name));
        ASSERT_FALSE(part.empty());
        spoken.insert(spoken.end(), part.begin(), part.end());
        spoken.insert(spoken.end(), 16000, 0.0f); // a pause of a second
    }
    const auto file = recognize(spoken, 16000);
    ASSERT_TRUE(file);
    const QStringList fileWords = file->text.toLower().split(u' ');
    const std::size_t first
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav")).size();

    // The first recording (7.1 s) holds half the words, the two after it the other half.
    struct Case {
        const char* name;
        std::size_t behindAt;
        double liveAtMost; // of the file's words
    };
    const Case cases[] = {
        { "behind in the pause after the first recording", first + 12000, 2.0 / 3 },
        // The utterance under way (the first 4 s) ends there: the rest of it is the reader's.
        { "behind a quarter into the first recording", first / 4, 1.0 / 6 },
    };
    // One engine for both: the reader's decoders load as the first stream starts, and only a
    // reader that reads is handed anything (in the second case from the start on).
    Platform::PocketSphinxEngine hurried(std::chrono::milliseconds(1));
    ASSERT_EQ(hurried.loadModel(kModel), std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hurried.setNormalisation(engine().normalisation());
        ASSERT_EQ(hurried.beginStream(16000), std::nullopt);
        QList<Platform::SpeechRecognition> settled;
        QString error;
        for (std::size_t at = 0; at < spoken.size(); at += 512) {
            if (at == c.behindAt / 512 * 512) {
                hurried.hurry();
                hurried.setFallenBehind(true);
            }
            const auto results = hurried.feedStream(
                spoken.data() + at, std::min<std::size_t>(512, spoken.size() - at), &error);
            ASSERT_TRUE(results) << error.toStdString();
            for (const auto& result : *results) {
                if (result.isFinal)
                    settled.append(result);
            }
        }
        const auto last = hurried.finishStream(&error);
        ASSERT_TRUE(last) << error.toStdString();
        settled.append(*last);

        // What came after the stream fell behind was not decoded live: it has no words of its own.
        QStringList live;
        for (const auto& result : settled) {
            if (!result.text.isEmpty())
                live.append(result.text);
        }
        EXPECT_LT(double(live.join(u' ').split(u' ').size()), c.liveAtMost * double(fileWords.size()))
            << live.join(u' ').toStdString();
        // The stream cut the recording where the file pass reads it in one: the words either side
        // of a cut may differ a little. An utterance left unread would cost a third of them.
        const QString transcript = settled.last().transcript.toLower();
        const int distance = TestSupport::wordDistance(transcript.split(u' '), fileWords);
        EXPECT_LE(distance * 5, int(fileWords.size()))
            << transcript.toStdString() << " | " << file->text.toStdString();
    }
}

// The first recording after a fresh install: no estimate of the sound from an earlier one.
// Its words show while the user speaks, and an utterance settled at a pause keeps them, also in
// a recording shorter than the stretch the stream learns its normalisation from.
TEST_F(PocketSphinxEngineTest, aFirstStreamShowsItsWordsAtOnceAndKeepsThoseSettledAtAPause)
{
    const auto first
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"));
    const auto second
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0930.wav"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::vector<float> spoken = first;
    spoken.resize(spoken.size() + 16000, 0.0f);
    spoken.insert(spoken.end(), second.begin(), second.end());
    const std::vector<float> captured = Platform::AudioResampler::convert(spoken, 16000, 44100);
    const QStringList firstWords = { QStringLiteral("he"), QStringLiteral("was"), QStringLiteral("not"),
        QStringLiteral("an"), QStringLiteral("ill"), QStringLiteral("disposed"), QStringLiteral("young"),
        QStringLiteral("man") };

    engine().setNormalisation({});
    ASSERT_EQ(engine().beginStream(44100), std::nullopt);
    std::optional<double> firstInterimAt;
    QList<Platform::SpeechRecognition> settled;
    QString error;
    for (std::size_t at = 0; at < captured.size(); at += 1024) {
        const auto results = engine().feedStream(
            captured.data() + at, std::min<std::size_t>(1024, captured.size() - at), &error);
        ASSERT_TRUE(results) << error.toStdString();
        for (const auto& result : *results) {
            if (!firstInterimAt && !result.isFinal && !result.text.isEmpty())
                firstInterimAt = double(at) / 44100;
            if (result.isFinal)
                settled.append(result);
        }
    }
    ASSERT_FALSE(settled.isEmpty()) << "the pause settled nothing while the recording ran";
    const auto finished = engine().finishStream(&error);
    ASSERT_TRUE(finished) << error.toStdString();
    settled.append(*finished);
    // What the stream heard is the estimate the next one starts from.
    EXPECT_EQ(engine().normalisation().size(), std::size_t(13));

    ASSERT_TRUE(firstInterimAt) << "no live words at all";
    EXPECT_LT(*firstInterimAt, 2.0) << "the live words waited for the stream to learn the sound";
    // The first utterance, settled at the pause, and as the recording's text has it in the end,
    // read as the file pass reads it.
    const auto file = recognize(first, 16000);
    ASSERT_TRUE(file);
    const QStringList fileWords = file->text.toLower().split(u' ', Qt::SkipEmptyParts);
    EXPECT_LE(TestSupport::wordDistance(firstWords, fileWords), 3) << file->text.toStdString();
    const QStringList live = settled.first().text.toLower().split(u' ', Qt::SkipEmptyParts);
    EXPECT_LE(TestSupport::wordDistance(fileWords, live), 1) << settled.first().text.toStdString();
    const QStringList transcript
        = settled.last().transcript.toLower().split(u' ', Qt::SkipEmptyParts).mid(0, fileWords.size());
    EXPECT_LE(TestSupport::wordDistance(fileWords, transcript), 1)
        << settled.last().transcript.toStdString() << " | " << file->text.toStdString();
    EXPECT_TRUE(settled.first().text.at(0).isUpper());
}

// The reader of settled utterances holds its decoders (the one that reads again and the one that
// reads ahead) only while dictations come: it lets them go once nobody has dictated for a while,
// and takes them again for the next stream.
TEST_F(PocketSphinxEngineTest, theReaderLetsItsDecoderGoWhenNobodyDictatesAndLoadsOneForTheNext)
{
    QString error;
    const auto recording
        = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"), &error);
    ASSERT_TRUE(recording) << error.toStdString();

    Platform::PocketSphinxReader reader(kModel, std::chrono::milliseconds(300));
    EXPECT_FALSE(reader.loaded()) << "a decoder before anyone dictated";
    for (const std::uint64_t stream : { 1, 2 }) {
        SCOPED_TRACE(stream);
        reader.prepare();
        reader.read(stream, 0, recording->values, recording->mean, recording->counted, true);
        const auto readings = reader.take(stream, std::chrono::seconds(60));
        ASSERT_EQ(readings.size(), std::size_t(1));
        ASSERT_TRUE(readings.front().words);
        // The recording's features, normalised over all of them, read as the file pass reads it.
        EXPECT_EQ(*readings.front().words, recording->fileText);
        EXPECT_TRUE(reader.loaded());
        const QDeadlineTimer deadline(10000);
        while (reader.loaded() && !deadline.hasExpired())
            QThread::msleep(20);
        EXPECT_FALSE(reader.loaded()) << "the decoder was kept while nobody dictated";
    }
}

// A later reading under way stops for a first one and is read again right after it: given up,
// its utterance would keep the reading with less sound until the stream settled another one.
TEST_F(PocketSphinxEngineTest, aLaterReadingStoppedForAFirstOneIsReadRightAfterIt)
{
    QString error;
    const auto recording
        = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"), &error);
    ASSERT_TRUE(recording) << error.toStdString();

    Platform::PocketSphinxReader reader(kModel);
    reader.prepare();
    const QDeadlineTimer loaded(60000);
    while (!reader.reads() && !loaded.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(reader.reads());
    reader.read(1, 0, recording->values, recording->mean, recording->counted, false);
    QThread::msleep(100); // the reader's thread takes it up at once: it is under way
    reader.read(1, 1, recording->values, recording->mean, recording->counted, true);
    std::vector<std::size_t> pieces;
    const QDeadlineTimer deadline(120000);
    while (pieces.size() < 2 && !deadline.hasExpired()) {
        for (const auto& reading : reader.take(1, std::chrono::seconds(60))) {
            pieces.push_back(reading.piece);
            ASSERT_TRUE(reading.words) << "piece " << reading.piece << " was not read";
            EXPECT_EQ(*reading.words, recording->fileText);
        }
    }
    EXPECT_EQ(pieces, (std::vector<std::size_t> { 1, 0 }));
}

// The utterance still being spoken is read ahead as its frames come, so that when it settles only
// its end is left: its first reading, finished from what was read ahead, is word for word the
// whole reading; when it was read ahead with a little less sound than the stream asks for at the
// settling, it is read once more with all of it. With much less (early in a recording the mean
// moves fast), it is read whole, and what was read ahead is finished meanwhile for an answer that
// stands until then; once the text is awaited, the whole reading is then waited for only a moment
// when that answer was read with most of the sound. Late in a long recording a long utterance is
// not read ahead again for a little more sound.
TEST_F(PocketSphinxEngineTest, anUtteranceReadAheadAnswersAsItsWholeReading)
{
    QString error;
    const auto shortOne = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0880.wav"), &error);
    ASSERT_TRUE(shortOne) << error.toStdString();
    const auto longOne = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"), &error);
    ASSERT_TRUE(longOne) << error.toStdString();

    struct Case {
        const char* name;
        const RecordingFeatures& recording;
        int readAheadWith; // frames of sound in the mean it is read ahead with
        bool hurried; // the text is awaited once the first answer is in
        std::vector<ReaderAnswer> answers; // in the order they come
        // The sound its last tenth of a second comes with, and the sound it is asked for with
        // (when not the recording's own).
        int lastWith = 0;
        int askedWith = 0;
    };
    const int all = shortOne->counted;
    const Case cases[] = {
        { "with all the sound", *shortOne, all, false, { { all, true } } },
        { "with nearly all of it", *shortOne, all - all / 40, false,
            { { all - all / 40, true }, { all, true } } },
        { "with half of it", *shortOne, all - all / 2, false, { { all - all / 2, true }, { all, true } } },
        { "with a third of it", *shortOne, all / 3, false, { { all, true } } },
        { "with seven eighths of it, the text awaited", *longOne, longOne->counted - longOne->counted / 8,
            true, { { longOne->counted - longOne->counted / 8, true }, { longOne->counted, false } } },
        { "with half of it, the text awaited", *longOne, longOne->counted - longOne->counted / 2, true,
            { { longOne->counted - longOne->counted / 2, true }, { longOne->counted, true } } },
        // Late in a long recording, three seconds read ahead are not read again from the start
        // for a twentieth more sound: what was read stands until the whole reading is in.
        { "late in a recording, with a twentieth less than the end", *longOne, 1000, false,
            { { 1000, true }, { 1060, true } }, 1060, 1060 },
    };
    Platform::PocketSphinxReader reader(kModel);
    std::uint64_t stream = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingFeatures& recording = c.recording;
        const int frames = recording.frames;
        const auto width = static_cast<std::ptrdiff_t>(recording.mean.size());
        ++stream;
        reader.prepare();
        const auto readAhead = [&](int from, int to, int readWith) {
            for (; from < to; from += 10) {
                const auto begin = recording.values->begin() + from * width;
                reader.readAhead(stream, 0, from,
                    std::vector<float>(begin, begin + std::min(10, to - from) * width), recording.mean,
                    readWith);
            }
        };
        // Read ahead to its last frame before it settles.
        const auto readTo = [&](int to) {
            const QDeadlineTimer deadline(60000);
            while (reader.readAheadOf(stream, 0, to, c.readAheadWith) < to && !deadline.hasExpired())
                QThread::msleep(5);
            return reader.readAheadOf(stream, 0, to, c.readAheadWith);
        };
        const int last = c.lastWith ? frames - 10 : frames;
        readAhead(0, last, c.readAheadWith);
        ASSERT_EQ(readTo(last), last);
        if (c.lastWith) {
            ASSERT_GE(last, 300) << "the fixture is no longer three seconds long";
            readAhead(last, frames, c.lastWith);
            ASSERT_EQ(readTo(frames), frames);
        }

        reader.read(
            stream, 0, recording.values, recording.mean, c.askedWith ? c.askedWith : recording.counted, true);
        std::vector<ReaderAnswer> answers;
        const auto take = [&](std::chrono::milliseconds wait) {
            for (const auto& reading : reader.take(stream, wait)) {
                answers.push_back({ reading.readWith, reading.words.has_value() });
                if (reading.words) {
                    EXPECT_EQ(*reading.words, recording.fileText) << reading.readWith;
                }
            }
        };
        if (c.hurried) {
            const QDeadlineTimer answered(60000);
            while (answers.empty() && !answered.hasExpired()) {
                take({});
                QThread::msleep(5);
            }
            reader.hurry();
        }
        take(std::chrono::seconds(60));
        EXPECT_EQ(answers, c.answers);
    }
}

// Moving the model's means by the difference between two normalisations reads frames normalised
// by one as frames normalised by the other would be read; put back, they read as before. With
// the model's files gone (a model reinstalled meanwhile) nothing is moved, and the decoder goes
// on as it was.
TEST_F(PocketSphinxEngineTest, movedMeansReadFramesAsAnotherNormalisationWould)
{
    QString error;
    const auto recording
        = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0890.wav"), &error);
    ASSERT_TRUE(recording) << error.toStdString();
    const auto width = static_cast<std::ptrdiff_t>(recording->mean.size());
    // The mean of its first second: the opening words are misheard by it.
    std::vector<float> early(recording->mean.size(), 0.0f);
    int counted = 0;
    for (std::ptrdiff_t frame = 0; frame < 100; ++frame) {
        const auto values = recording->values->begin() + frame * width;
        if (values[0] < 0)
            continue;
        for (std::ptrdiff_t i = 0; i < width; ++i)
            early[std::size_t(i)] += values[i];
        ++counted;
    }
    ASSERT_GT(counted, 0);
    for (float& value : early)
        value /= float(counted);
    std::vector<float> by(early.size());
    for (std::size_t i = 0; i < by.size(); ++i)
        by[i] = recording->mean[i] - early[i];

    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    ASSERT_TRUE(QProcess::execute(QStringLiteral("cp"),
                    { QStringLiteral("-r"), kModel + QStringLiteral("/."), copy.path() })
        == 0);
    auto decoder = Platform::PocketSphinxDecoder::load(copy.path(), &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    const auto read = [&](const std::vector<float>& mean) {
        Platform::PocketSphinxReader::Job job;
        job.features = recording->values;
        job.mean = mean;
        return Platform::PocketSphinxReader::decode(*decoder, job, [](double) {
            return false;
        }).value_or(QStringLiteral("(not read)"));
    };
    const QString byEarly = read(early);
    ASSERT_NE(byEarly, recording->fileText) << "the fixture no longer shows the opening misheard";

    ASSERT_TRUE(decoder->moveMeans(by));
    EXPECT_EQ(decoder->moved, by);
    EXPECT_EQ(read(early), recording->fileText);

    decoder->restoreMeans();
    EXPECT_TRUE(decoder->moved.empty());
    EXPECT_EQ(read(early), byEarly);

    ASSERT_TRUE(QFile::remove(copy.filePath(QStringLiteral("en-us/means"))));
    EXPECT_FALSE(decoder->moveMeans(by));
    EXPECT_TRUE(decoder->moved.empty());
    EXPECT_EQ(read(early), byEarly);
}

// A stream that starts from another recording's mean decodes the opening of this one live with
// it; the end of each utterance, which scores its frames again, scores them by this recording's
// mean: a recording spoken in one breath settles as the file pass reads it.
TEST_F(PocketSphinxEngineTest, anUtteranceSettlesScoredByTheRecordingsOwnMean)
{
    QString error;
    const auto other = featuresOf(QStringLiteral("sense_and_sensibility_01_austen_64kb-0870.wav"), &error);
    ASSERT_TRUE(other) << error.toStdString();
    const auto samples
        = readMono16k(kRecordings + QStringLiteral("sense_and_sensibility_01_austen_64kb-0890.wav"));
    ASSERT_FALSE(samples.empty());
    const auto file = recognize(samples, 16000);
    ASSERT_TRUE(file);

    engine().setNormalisation(other->mean);
    ASSERT_EQ(engine().beginStream(16000), std::nullopt);
    QString settled;
    QString live;
    const auto take = [&](const QList<Platform::SpeechRecognition>& results) {
        for (const auto& result : results) {
            if (result.isFinal && !result.text.isEmpty())
                settled += (settled.isEmpty() ? QString() : QStringLiteral(" ")) + result.text;
            else if (!result.isFinal && live.isEmpty() && result.text.split(u' ').size() >= 3)
                live = result.text; // its first words, as they were shown
        }
    };
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const auto results = engine().feedStream(
            samples.data() + at, std::min<std::size_t>(1024, samples.size() - at), &error);
        ASSERT_TRUE(results) << error.toStdString();
        take(*results);
    }
    const auto last = engine().finishStream(&error);
    ASSERT_TRUE(last) << error.toStdString();
    take(*last);
    EXPECT_EQ(settled.toLower(), file->text.toLower());
    EXPECT_FALSE(file->text.toLower().startsWith(live.toLower()))
        << "the fixture no longer shows the opening misheard live: " << live.toStdString();
}

// A reader whose decoder cannot be loaded answers every reading at once, unread, so that the
// utterances keep their live words, and says why once in the log.
TEST(PocketSphinxReaderTest, aDecoderThatCannotBeLoadedLeavesTheLiveWordsAndSaysWhy)
{
    static std::mutex mutex;
    static QStringList warnings;
    warnings.clear(); // a run before this one (--gtest_repeat) left its own
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
              std::lock_guard lock(mutex);
              if (type == QtWarningMsg)
                  warnings.append(message);
          });
    const QTemporaryDir empty;
    {
        Platform::PocketSphinxReader reader(empty.path());
        reader.prepare();
        const auto features = std::make_shared<const std::vector<float>>(13 * 200, 1.0f);
        reader.read(1, 0, features, std::vector<float>(13, 0.0f), 200, true);
        reader.read(1, 1, features, std::vector<float>(13, 0.0f), 200, true);
        const auto readings = reader.take(1, std::chrono::seconds(30));
        ASSERT_EQ(readings.size(), std::size_t(2));
        EXPECT_FALSE(readings[0].words);
        EXPECT_FALSE(readings[1].words);
        EXPECT_FALSE(reader.loaded());
    }
    qInstallMessageHandler(previous);
    std::lock_guard lock(mutex);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.front().startsWith(
        QStringLiteral("Dictations are not read a second time: The speech model is incomplete:")))
        << warnings.front().toStdString();
}

TEST_F(PocketSphinxEngineTest, silenceIsNoSpeechAndNothingForTheUsersLog)
{
    static std::mutex mutex;
    static QStringList seen;
    seen.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
              std::lock_guard lock(mutex);
              seen.append(QLatin1String(context.category) + QStringLiteral(": ") + message);
          });
    QLoggingCategory::setFilterRules(QString()); // the default level, as a user runs the program
    const auto silent = recognize(std::vector<float>(32000, 0.0f), 16000);
    ASSERT_TRUE(engine().beginStream(16000) == std::nullopt);
    const std::vector<float> quiet(16000, 0.0f);
    QString error;
    EXPECT_TRUE(engine().feedStream(quiet.data(), quiet.size(), &error));
    const auto finished = engine().finishStream(&error);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->text.isEmpty());
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->last().text.isEmpty());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char('\n')).toStdString();
}

} // namespace
