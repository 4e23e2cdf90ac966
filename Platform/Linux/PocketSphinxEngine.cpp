// The speech engine's port in one file, a little over the usual length on purpose: the decoding
// of a whole recording, the live stream and the settling of its utterances drive the one decoder,
// its front ends and the normalisation estimate, and the tuning below reads best beside the steps
// it tunes (the features, the sentence case and the cut between utterances are types of their own).
#include "Platform/Linux/PocketSphinxEngine.h"

#include "Platform/AudioResampler.h"
#include "Platform/Linux/PocketSphinxDecoder.h"
#include "Platform/Linux/PocketSphinxFeatures.h"
#include "Platform/Linux/PocketSphinxReader.h"
#include "Platform/Linux/SentenceCase.h"
#include "Platform/Linux/UtteranceCut.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

// The engine's own words are for whoever debugs it: shown only when asked for
// (QT_LOGGING_RULES="com.larkwen.quillvox.speech.engine.debug=true").
Q_LOGGING_CATEGORY(lcSpeechEngine, "com.larkwen.quillvox.speech.engine", QtInfoMsg)

namespace Platform {

namespace {

// Frames per second of the decoder's features (its default frame rate).
constexpr double kFrameRate = 100;
// A whole recording is decoded a second of features at a time between looks at the cancel
// token, and read this many samples at a time.
constexpr int kPieceFrames = 100;
constexpr qint64 kReadSamples = 16384;
// Frames of sound with some energy a stream hears before its mean is trusted as the estimate
// for the recordings after it (three seconds of speech).
constexpr int kEstimateFrames = 300;
// A stream starts from the estimate of the recordings before it, or without one from the
// model's own, and decodes at once, so that its words show live. Its normalisation then follows
// the mean of what this recording has let it hear, taken again every quarter of a second of
// sound: the decoder's own running mean would move only after many seconds, so that a voice or
// room unlike the last one's would be misheard for most of a dictation, and its last utterance,
// which is not read again when it is long, with it. An earlier recording's estimate counts as
// a second of sound; the model's own, which fits no microphone, not at all.
constexpr int kRefineFrames = 25;
constexpr int kEstimateWeightFrames = 100;
// A stream settles each utterance where the speaker pauses, so that little is left to settle
// when the recording ends. Half a second of quiet ends an utterance as the decoder hears it; an
// utterance longer than three seconds also ends at 80 ms of near silence, as between sentences
// read in one breath (a short dictation is read whole); one longer than four seconds at a pause
// of a fifth of a second, or, with none, at the next point nearly as quiet as the quietest of its
// next two and a half seconds (between two words): the part before is then read again while the
// speaker goes on, and only the rest waits for the end of the recording.
constexpr double kLongUtteranceSeconds = 4;
constexpr int kQuietWindowFrames = 250;
constexpr int kSilenceCutFrames = static_cast<int>(3 * kFrameRate);
// What the stream hands over is cut at the pauses above once a second long, so that the reader's
// decoders read the pieces side by side.
constexpr double kHandedOverLongSeconds = 1;
// The last utterance of a recording is decoded again only when it is this short: the text is
// waited for from the end of the recording, and a longer one would cost the user more time
// than its better reading is worth. Its live words stand for it instead.
constexpr double kDecodeAgainAtEndSeconds = 2.5;
// A longer one is, when the reader has read it ahead but for half a second of it and it is no
// longer than this: what is left then is that half second and its end, which reads the whole
// utterance once more (fast, but as long as the utterance is).
constexpr double kReadAheadAtEndSeconds = 4;
constexpr int kAheadLeftFrames = 50;
// Settled utterances are read again as the recording's mean moves, until they were read with
// this much sound (30 seconds of it): after that it hardly moves.
constexpr int kSettledFrames = 3000;

void engineLog(void*, err_lvl_t level, const char* format, ...)
{
    if (level < ERR_WARN)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty())
        return;
    // A fatal error ends the process inside the engine; its warnings and errors are not the
    // user's concern (the silence of an empty recording, for one, comes out as an error about
    // its lattice), and what it only reports is not kept at all.
    if (level == ERR_FATAL)
        qCCritical(lcSpeechEngine, "%s", qPrintable(text));
    else
        qCDebug(lcSpeechEngine, "%s", qPrintable(text));
}

// Filler tokens (<s>, </s>, <sil>, [NOISE], ++BREATH++) are not words; alternates read
// "word(2)".
std::optional<QString> spokenWord(const char* raw)
{
    if (!raw || !*raw || raw[0] == '<' || raw[0] == '[' || raw[0] == '+')
        return std::nullopt;
    QString word = QString::fromUtf8(raw);
    static const QRegularExpression alternate(QStringLiteral("\\(\\d+\\)$"));
    word.remove(alternate);
    if (word.isEmpty())
        return std::nullopt;
    return word;
}

} // namespace

// A settled utterance as read again. It keeps its features while it may be read once more: when
// the stream has heard twice the sound it was read with, until it was read with the sound of a
// long recording (after which the mean hardly moves).
struct PocketSphinxEngine::Piece {
    std::shared_ptr<const std::vector<mfcc_t>> features;
    int readWith = -1; // frames counted in the mean it was read with; -1: as shown live
    bool reading = false; // asked of the reader and not answered yet
    QString words; // as the decoder gives them, in lower case
};

struct PocketSphinxEngine::Stream {
    explicit Stream(double sampleRate)
        : resampler(sampleRate, kSampleRate)
    {
    }
    AudioResampler resampler;
    std::vector<float> converted;
    std::vector<int16> pcm;
    qint64 samples = 0; // at 16 kHz, handed to the decoder so far
    qint64 utteranceStart = 0; // sample where the running utterance began
    bool inSpeech = false;
    bool spoken = false; // a settled result with words came out: later text does not start it
    // The features of everything heard, from one front end as a whole recording's are: the
    // settled utterances are read again from them, and their mean is the estimate for the next
    // recording and, without one yet, for this one as it goes.
    std::unique_ptr<PocketSphinxFeatures> heard;
    int utteranceFrame = 0; // the first of the running utterance's
    int aheadFrame = 0; // the first not handed to the reader to read ahead
    std::unique_ptr<PocketSphinxFeatures> pauses;
    std::vector<float> start; // the normalisation it started from
    int startWeight = 0; // frames of sound that start counts as
    int refinedAt = 0; // frames counted in the mean when the normalisation last followed it
    // The settled utterances as read again, in order.
    std::vector<Piece> pieces;
    // From here on the utterances are not decoded live but handed to the reader as they end:
    // the text is awaited and the stream had fallen behind (see `handOver`).
    bool handedOver = false;
    // The normalisation follows the recording's mean by moving the model, the frames staying
    // normalised by `start` (see `refineEstimate`).
    bool followsByMoves = false;
    UtteranceCut cut { static_cast<int>(kLongUtteranceSeconds * kFrameRate), kQuietWindowFrames,
        kSilenceCutFrames };
};

PocketSphinxEngine::PocketSphinxEngine(std::chrono::milliseconds readingsAwaited)
    : m_readingsAwaited(readingsAwaited)
{
    quietEngineLog();
}

PocketSphinxEngine::~PocketSphinxEngine()
{
    m_stream.reset();
}

void PocketSphinxEngine::quietEngineLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        err_set_callback(engineLog, nullptr);
        // The configuration table printed at every load goes straight to this stream, past the
        // callback; without it the program's log stays readable.
        err_set_logfp(nullptr);
    });
}

std::optional<QString> PocketSphinxEngine::loadModel(const QString& directory)
{
    QString error;
    auto decoder = PocketSphinxDecoder::load(directory, &error);
    if (!decoder)
        return error;
    m_stream.reset();
    m_reader.reset();
    m_decoder = std::move(decoder);
    m_reader = std::make_unique<PocketSphinxReader>(directory);
    if (m_estimate.size() == static_cast<std::size_t>(m_decoder->width))
        cmn_live_set(m_decoder->feat()->cmn_struct, m_estimate.data());
    return std::nullopt;
}

bool PocketSphinxEngine::isLoaded() const
{
    return m_decoder != nullptr;
}

QList<QString> PocketSphinxEngine::languages() const
{
    return { QStringLiteral("en") };
}

std::vector<float> PocketSphinxEngine::normalisation() const
{
    return m_estimate;
}

void PocketSphinxEngine::setNormalisation(const std::vector<float>& estimate)
{
    for (const float value : estimate) {
        if (!std::isfinite(value))
            return;
    }
    m_estimate = estimate;
}

// The next stream starts from this one's mean, as a whole-recording pass would have taken it,
// once it has heard enough to go by.
void PocketSphinxEngine::keepEstimate()
{
    if (m_stream->heard->frames() >= kEstimateFrames || m_estimate.empty()) {
        if (const auto mean = m_stream->heard->mean(); !mean.empty())
            setNormalisation(mean);
    }
}

SpeechRecognition PocketSphinxEngine::utteranceResult(double offsetSeconds, bool final, bool startsText) const
{
    ps_decoder_t* ps = m_decoder->ps;
    SpeechRecognition result;
    result.isFinal = final;
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    result.text = sentenceCase(QString::fromUtf8(hyp ? hyp : ""), startsText);
    if (!final)
        return result;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const auto word = spokenWord(ps_seg_word(seg));
        if (!word)
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        result.words.append(SpeechWord {
            *word, offsetSeconds + startFrame / kFrameRate, (endFrame - startFrame + 1) / kFrameRate });
    }
    return result;
}

std::optional<SpeechRecognition> PocketSphinxEngine::recognize(SpeechAudio& audio,
    const QString& /*languageHint*/, const CancellationToken& cancel, const ResultHandler& onResult,
    QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<SpeechRecognition> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!m_decoder)
        return fail(QStringLiteral("No speech model is loaded."));
    endStream();
    m_decoder->endUtterance();
    m_decoder->restoreMeans();

    // First the features of the whole recording, read and converted a block at a time.
    PocketSphinxFeatures features(m_decoder->frontEnd, m_decoder->width, true);
    AudioResampler resampler(audio.sampleRate(), kSampleRate);
    std::vector<float> block(static_cast<std::size_t>(kReadSamples));
    std::vector<float> converted;
    std::vector<int16> pcm;
    for (;;) {
        if (cancel.isCancelled())
            return fail(QStringLiteral("The transcription was cancelled."));
        QString readError;
        const qint64 got = audio.read(block.data(), kReadSamples, &readError);
        if (got < 0)
            return fail(readError);
        converted.clear();
        if (got == 0)
            resampler.finish(converted);
        else
            resampler.push(block.data(), static_cast<std::size_t>(got), converted);
        PocketSphinxFeatures::toPcm(converted, pcm);
        features.push(pcm.data(), pcm.size());
        if (got == 0)
            break;
    }
    features.finish();

    // Normalised over all of them, as the model expects of a whole utterance; the mean is
    // also the best estimate for the next stream.
    SpeechRecognition result;
    result.isFinal = true;
    const std::vector<float> mean = features.mean();
    // Fed a piece at a time, the decoder pads only the start of the utterance; the end gets
    // the same padding as a whole-utterance call (copies of the last frame), so that every
    // frame's features, and with them the text, come out as they would in one call.
    std::vector<mfcc_t*> rows = features.normalisedRows(mean, m_decoder->window);
    if (rows.empty())
        return result;

    ps_decoder_t* ps = m_decoder->ps;
    {
        PocketSphinxNormalisationOff normalised(m_decoder->feat());
        if (!m_decoder->startUtterance())
            return fail(QStringLiteral("The speech engine could not start."));
        const int total = static_cast<int>(rows.size());
        for (int at = 0; at < total; at += kPieceFrames) {
            if (cancel.isCancelled())
                return fail(QStringLiteral("The transcription was cancelled."));
            const int count = std::min(kPieceFrames, total - at);
            if (ps_process_cep(ps, rows.data() + at, count, FALSE, FALSE) < 0)
                return fail(QStringLiteral("The speech engine could not read the audio."));
            if (onResult)
                onResult(utteranceResult(0, false, true));
        }
        m_decoder->endUtterance();
    }
    cmn_live_set(m_decoder->feat()->cmn_struct, mean.data());
    setNormalisation(mean);
    result = utteranceResult(0, true, true);
    if (onResult)
        onResult(result);
    return result;
}

std::optional<QString> PocketSphinxEngine::beginStream(double sampleRate)
{
    endStream();
    m_hurried = false;
    m_behind = false;
    if (!m_decoder)
        return QStringLiteral("No speech model is loaded.");
    if (!(sampleRate > 0))
        return QStringLiteral("The audio has no sample rate.");
    m_decoder->endUtterance();
    m_decoder->restoreMeans();
    auto stream = std::make_unique<Stream>(sampleRate);
    ++m_streamId;
    stream->heard = std::make_unique<PocketSphinxFeatures>(m_decoder->frontEnd, m_decoder->width, true);
    stream->pauses
        = std::make_unique<PocketSphinxFeatures>(m_decoder->pauseFrontEnd, m_decoder->width, false);
    // Each recording's noise level and voice activity are its own.
    ps_start_stream(m_decoder->ps);
    const bool estimated = m_estimate.size() == static_cast<std::size_t>(m_decoder->width);
    cmn_live_set(m_decoder->feat()->cmn_struct, estimated ? m_estimate.data() : m_decoder->modelMean.data());
    stream->start = estimated ? m_estimate : m_decoder->modelMean;
    stream->startWeight = estimated ? kEstimateWeightFrames : 0;
    m_reader->prepare();
    if (!m_decoder->startUtterance())
        return QStringLiteral("The speech engine could not start.");
    m_stream = std::move(stream);
    return std::nullopt;
}

bool PocketSphinxEngine::feedDecoder(const short* pcm, std::size_t count, QList<SpeechRecognition>& results)
{
    // A long utterance may end among these samples, at a quiet point: the samples before it
    // are its last, the rest start the next one.
    while (count > 0) {
        // Behind once the text is awaited: the rest is handed over from here. An utterance under
        // way ends where the stream has decoded it, rather than the stream decoding the rest of it
        // alone while the reader's decoders wait for it to end.
        if (!m_stream->handedOver && handsOver()) {
            if (!m_stream->inSpeech && ps_get_in_speech(m_decoder->ps) == 0)
                handOver();
            else if (!feedUtterance(pcm, 0, true, results))
                return false;
        }
        const auto cut = m_stream->cut.push(pcm, count);
        const std::size_t taken = cut ? *cut : count;
        m_stream->heard->push(pcm, taken);
        refineEstimate();
        readAhead();
        if (m_stream->handedOver)
            handOverUtterance(taken, cut.has_value(), results);
        else if (!feedUtterance(pcm, taken, cut.has_value(), results))
            return false;
        pcm += taken;
        count -= taken;
    }
    return true;
}

// The utterance under way ends where the speaker stops, at the cut's quiet point, or, once it
// is long, where the pauses' own ear hears no speech. The cut's quiet points come only where the
// utterance is long enough for each of them.
bool PocketSphinxEngine::endsUtterance(bool inSpeech, bool quietPoint) const
{
    const Stream& stream = *m_stream;
    const double longSeconds = stream.handedOver ? kHandedOverLongSeconds : kLongUtteranceSeconds;
    const bool longUtterance
        = stream.samples - stream.utteranceStart >= static_cast<qint64>(longSeconds * kSampleRate);
    return (stream.inSpeech && !inSpeech) || (inSpeech && quietPoint)
        || (inSpeech && longUtterance && !stream.pauses->inSpeech());
}

bool PocketSphinxEngine::feedUtterance(
    const short* pcm, std::size_t count, bool quietPoint, QList<SpeechRecognition>& results)
{
    ps_decoder_t* ps = m_decoder->ps;
    Stream& stream = *m_stream;
    if (count == 0 && !quietPoint)
        return true;
    if (count > 0 && ps_process_raw(ps, pcm, count, FALSE, FALSE) < 0)
        return false;
    stream.samples += static_cast<qint64>(count);
    const bool inSpeech = ps_get_in_speech(ps) != 0;
    const double offset = static_cast<double>(stream.utteranceStart) / kSampleRate;
    if (endsUtterance(inSpeech, quietPoint)) {
        // The speaker paused: this utterance is settled; the next one starts here.
        QElapsedTimer timer;
        timer.start();
        const double length = static_cast<double>(stream.samples - stream.utteranceStart) / kSampleRate;
        const std::vector<float> liveMove = m_decoder->moved;
        const bool rescored = scoreEndByRecordingsMean();
        endUtterance();
        const qint64 ended = timer.elapsed();
        SpeechRecognition settled = utteranceResult(offset, true, !stream.spoken);
        if (rescored)
            followRecordingsMean(liveMove);
        settled.transcript = readAgain(false, settled.text);
        traceSettled(length, ended);
        stream.spoken = stream.spoken || !settled.words.isEmpty();
        results.append(settled);
        stream.utteranceStart = stream.samples;
        stream.cut.restart();
        if (handsOver())
            handOver();
        else if (!m_decoder->startUtterance())
            return false;
    } else if (inSpeech && !m_hurried) {
        // Once the text is awaited nobody shows the words under way.
        SpeechRecognition interim = utteranceResult(offset, false, !stream.spoken);
        if (!interim.text.isEmpty())
            results.append(interim);
    }
    if (quietPoint && !inSpeech)
        stream.cut.restart();
    stream.inSpeech = inSpeech;
    return true;
}

// The text is awaited and the stream is behind the sound: what is left is not decoded live any
// more, one utterance after another (the one under way ends where the stream has decoded it),
// but cut where the speaker pauses (as the decoder would hear them) and handed to the reader,
// whose decoders read them side by side with the stream's own once it is idle. Each is then read
// once rather than live and again, and several at a time; no live words stand for them, so they
// are read however long it takes. Only to a reader that can read: what it would answer unread
// would have no words at all.
bool PocketSphinxEngine::handsOver() const
{
    return m_hurried && m_behind && m_reader->reads();
}

void PocketSphinxEngine::handOver()
{
    m_stream->handedOver = true;
    m_stream->cut = UtteranceCut(static_cast<int>(kLongUtteranceSeconds * kFrameRate), kQuietWindowFrames,
        static_cast<int>(kHandedOverLongSeconds * kFrameRate));
    m_reader->holdBack(false);
    qCDebug(lcSpeechEngine, "the stream hands the rest over to the reader at %.2f s of the recording",
        static_cast<double>(m_stream->samples) / kSampleRate);
}

void PocketSphinxEngine::handOverUtterance(
    std::size_t count, bool quietPoint, QList<SpeechRecognition>& results)
{
    Stream& stream = *m_stream;
    stream.samples += static_cast<qint64>(count);
    // The stream's own copy of the decoder's front end hears as the decoder would.
    const bool inSpeech = stream.heard->inSpeech();
    if (endsUtterance(inSpeech, quietPoint)) {
        results.append(settleHandedOver(false));
    } else {
        if (quietPoint && !inSpeech)
            stream.cut.restart();
        stream.inSpeech = inSpeech;
    }
}

SpeechRecognition PocketSphinxEngine::settleHandedOver(bool atEnd)
{
    Stream& stream = *m_stream;
    SpeechRecognition settled;
    settled.isFinal = true;
    qCDebug(lcSpeechEngine, "handed an utterance of %.2f s over at %.2f s of the recording",
        static_cast<double>(stream.samples - stream.utteranceStart) / kSampleRate,
        static_cast<double>(stream.samples) / kSampleRate);
    settled.transcript = readAgain(atEnd, QString(), true);
    stream.utteranceStart = stream.samples;
    stream.inSpeech = false;
    stream.cut.restart();
    return settled;
}

// The running utterance's new frames go to the reader, whose second decoder reads them ahead as
// they come: once the utterance settles, little of it is left to read. Not while the stream has
// fallen behind the sound: the reader's work then waits for the utterances to settle; nor once
// the stream has handed the rest over, whose utterances that decoder reads whole.
void PocketSphinxEngine::readAhead()
{
    Stream& stream = *m_stream;
    const int end = stream.heard->frames();
    stream.aheadFrame = std::max(stream.aheadFrame, stream.utteranceFrame);
    if (end <= stream.aheadFrame || m_behind || stream.handedOver)
        return;
    std::vector<float> mean = stream.heard->mean();
    if (mean.empty())
        return;
    m_reader->readAhead(m_streamId, stream.pieces.size(), stream.aheadFrame - stream.utteranceFrame,
        stream.heard->values(stream.aheadFrame, end), std::move(mean), stream.heard->counted());
    stream.aheadFrame = end;
}

// The stream's normalisation follows the mean of what it has heard so far, weighed with the
// one it started from; the audio from here on is decoded with it.
void PocketSphinxEngine::refineEstimate()
{
    Stream& stream = *m_stream;
    const int counted = stream.heard->counted();
    if (counted < stream.refinedAt + kRefineFrames || stream.handedOver)
        return;
    stream.refinedAt = counted;
    std::vector<float> mean = stream.heard->mean();
    if (mean.empty())
        return;
    const double weight = stream.startWeight;
    for (std::size_t i = 0; i < mean.size() && i < stream.start.size(); ++i)
        mean[i] = static_cast<float>((stream.start[i] * weight + mean[i] * counted) / (weight + counted));
    // The frames stay normalised by the start and the model follows the mean instead, so that
    // the frames of an utterance are normalised alike and its end can score them all by another
    // mean (see `scoreEndByRecordingsMean`). Should the model not move, the frames follow it.
    std::vector<float> by(mean.size());
    for (std::size_t i = 0; i < by.size() && i < stream.start.size(); ++i)
        by[i] = mean[i] - stream.start[i];
    stream.followsByMoves = stream.start.size() == mean.size() && m_decoder->moveMeans(by);
    if (stream.followsByMoves) {
        cmn_live_set(m_decoder->feat()->cmn_struct, stream.start.data());
        return;
    }
    for (std::size_t i = 0; i < m_decoder->moved.size() && i < mean.size(); ++i)
        mean[i] -= m_decoder->moved[i];
    cmn_live_set(m_decoder->feat()->cmn_struct, mean.data());
}

// The decoder ends the stream's utterance, and sets its normalisation from its own sums as it
// does: while the model follows the mean, the next utterance's frames are normalised by the start
// as this one's were.
void PocketSphinxEngine::endUtterance()
{
    m_decoder->endUtterance();
    if (m_stream->followsByMoves)
        cmn_live_set(m_decoder->feat()->cmn_struct, m_stream->start.data());
}

// The live decoding goes on after an end scored by the recording's mean: the model is moved
// back to where the live normalisation had it.
void PocketSphinxEngine::followRecordingsMean(const std::vector<float>& liveMove)
{
    if (liveMove.empty())
        m_decoder->restoreMeans();
    else
        m_decoder->moveMeans(liveMove);
}

std::optional<QList<SpeechRecognition>> PocketSphinxEngine::feedStream(
    const float* samples, std::size_t count, QString* error)
{
    if (!m_stream || !m_decoder) {
        if (error)
            *error = QStringLiteral("No live recognition is running.");
        return std::nullopt;
    }
    Stream& stream = *m_stream;
    stream.converted.clear();
    stream.resampler.push(samples, count, stream.converted);
    PocketSphinxFeatures::toPcm(stream.converted, stream.pcm);
    stream.pauses->push(stream.pcm.data(), stream.pcm.size());
    QList<SpeechRecognition> results;
    if (!feedDecoder(stream.pcm.data(), stream.pcm.size(), results)) {
        if (error)
            *error = QStringLiteral("The speech engine could not read the audio.");
        return std::nullopt;
    }
    return results;
}

SpeechRecognition PocketSphinxEngine::settle(bool atEnd)
{
    Stream& stream = *m_stream;
    if (stream.handedOver)
        return settleHandedOver(atEnd);
    const double offset = static_cast<double>(stream.utteranceStart) / kSampleRate;
    QElapsedTimer timer;
    timer.start();
    const double length = static_cast<double>(stream.samples - stream.utteranceStart) / kSampleRate;
    const int frames = stream.heard->frames() - stream.utteranceFrame;
    const bool readAhead = length <= kReadAheadAtEndSeconds
        && m_reader->readAheadOf(m_streamId, stream.pieces.size(), frames, stream.heard->counted())
                + kAheadLeftFrames
            >= frames;
    const std::vector<float> liveMove = m_decoder->moved;
    const bool rescored = scoreEndByRecordingsMean();
    endUtterance();
    const qint64 ended = timer.elapsed();
    SpeechRecognition settled = utteranceResult(offset, true, !stream.spoken);
    if (rescored && !atEnd)
        followRecordingsMean(liveMove);
    traceSettled(length, ended);
    if (atEnd && length > kDecodeAgainAtEndSeconds && !readAhead) {
        // Too long to wait for: its live words stand for it (their end scored by the whole
        // recording's mean).
        stream.utteranceFrame = stream.heard->frames();
        stream.pieces.push_back({ nullptr, kSettledFrames, false, settled.text.toLower() });
        settled.transcript = awaitReadings();
    } else {
        settled.transcript = readAgain(atEnd, settled.text);
    }
    stream.spoken = stream.spoken || !settled.words.isEmpty();
    stream.utteranceStart = stream.samples;
    stream.inSpeech = false;
    stream.cut.restart();
    return settled;
}

// An utterance settles: the decoder's second pass over it, at its end, scores its frames again.
// The model is moved first by how far the mean of all the recording's sound so far is from the
// normalisation its frames were decoded with, so that the pass reads them as a reading normalised
// by that mean would: the opening of a recording is decoded live by a mean of little of its sound
// (or of earlier recordings), and its first words are the ones misheard for it. The second pass
// weighs the words the first found, and costs no more time than it did; the move itself a few
// milliseconds. This matters most for the recording's last utterance, whose settled words stand
// for it when it is too long to be read again at the release.
bool PocketSphinxEngine::scoreEndByRecordingsMean()
{
    const std::vector<float> mean = m_stream->heard->mean();
    const mfcc_t* live = m_decoder->feat()->cmn_struct->cmn_mean;
    if (mean.size() != static_cast<std::size_t>(m_decoder->width))
        return false;
    std::vector<float> by(mean.size());
    for (std::size_t i = 0; i < by.size(); ++i)
        by[i] = mean[i] - live[i];
    return m_decoder->moveMeans(by);
}

// Where the worker's time goes, for whoever measures it: each settled utterance's end, which the
// live audio waits behind (the reader says how long its readings take).
void PocketSphinxEngine::traceSettled(double seconds, qint64 endMs) const
{
    qCDebug(lcSpeechEngine,
        "settled an utterance of %.2f s at %.2f s of the recording: its end took %lld ms%s%s", seconds,
        static_cast<double>(m_stream->samples) / kSampleRate, endMs, m_behind ? " (behind)" : "",
        m_hurried ? " (text awaited)" : "");
}

// The settled utterance once more, as a whole recording is decoded: its features normalised
// over all the sound the stream has heard so far rather than by the running estimate the live
// words started from, which lags behind the speaker's voice and room. The utterances settled
// before are read again too while the user speaks, once the stream has heard twice the sound
// they were read with: early in a recording that mean is still far from the whole recording's,
// which the file pass reads every utterance with. The reader does this beside the stream, which
// goes on untouched. Answers the recording's text as read so far; at the end of the recording,
// once every first reading is in.
QString PocketSphinxEngine::readAgain(bool atEnd, const QString& liveWords, bool needed)
{
    Stream& stream = *m_stream;
    const int counted = stream.heard->counted();
    const int end = stream.heard->frames();
    stream.pieces.push_back(
        { std::make_shared<const std::vector<mfcc_t>>(stream.heard->values(stream.utteranceFrame, end)), -1,
            false, liveWords.toLower() });
    stream.utteranceFrame = end;
    takeReadings();
    const std::vector<float> mean = stream.heard->mean();
    for (std::size_t i = 0; i < stream.pieces.size(); ++i) {
        Piece& piece = stream.pieces[i];
        const bool last = i + 1 == stream.pieces.size();
        // Once the text is awaited only the utterance just settled is read; the earlier ones
        // keep what they were read as.
        const bool due
            = last || (!atEnd && !m_hurried && piece.readWith >= 0 && counted >= 2 * piece.readWith);
        if (due && piece.features && !piece.reading) {
            m_reader->read(m_streamId, i, piece.features, mean, counted, last, last && needed);
            piece.reading = true;
        }
    }
    return atEnd ? awaitReadings() : transcriptOf(stream.pieces);
}

// What the reader has read of this stream since last asked: the pieces take it where it was
// read with more of the recording's sound than they were.
void PocketSphinxEngine::takeReadings(std::chrono::milliseconds wait)
{
    for (PocketSphinxReader::Reading& reading : m_reader->take(m_streamId, wait))
        takeReading(std::move(reading));
}

void PocketSphinxEngine::takeReading(PocketSphinxReader::Reading reading)
{
    Stream& stream = *m_stream;
    if (reading.piece >= stream.pieces.size())
        return;
    Piece& piece = stream.pieces[reading.piece];
    // An interim answer stands for it while the reading asked for is still under way.
    if (!reading.interim)
        piece.reading = false;
    if (reading.words && reading.readWith > piece.readWith) {
        piece.words = std::move(*reading.words);
        piece.readWith = reading.readWith;
    }
    if (piece.readWith >= kSettledFrames)
        piece.features.reset();
}

// The recording has ended: the stream's own decoder, idle now, reads the utterances still
// waiting, the longest handed over first and then from the last one back, while the reader goes
// on from the first. A reading that would not be done in the time the text is awaited, at its
// pace so far (a busy machine), stops at once and its utterance keeps its live words.
QString PocketSphinxEngine::awaitReadings()
{
    const QDeadlineTimer deadline(m_readingsAwaited);
    m_reader->awaitWithin(m_readingsAwaited);
    bool overran = false;
    for (;;) {
        // Once one overran, the others would too: only the needed ones are read.
        const auto job = m_reader->claim(m_streamId, overran || deadline.hasExpired());
        if (!job)
            break;
        m_decoder->restoreMeans(); // its frames come normalised already
        QElapsedTimer timer;
        timer.start();
        auto words = PocketSphinxReader::decode(*m_decoder, *job, [&](double done) {
            return !job->needed
                && PocketSphinxReader::wouldOverrun(done, timer.elapsed(), deadline.remainingTime());
        });
        overran = overran || !words;
        takeReading({ job->piece, job->readWith, std::move(words) });
    }
    takeReadings(std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(deadline.remainingTime())));
    return transcriptOf(m_stream->pieces);
}

QString PocketSphinxEngine::transcriptOf(const std::vector<Piece>& pieces)
{
    QStringList texts;
    for (const Piece& piece : pieces) {
        if (!piece.words.isEmpty())
            texts.append(sentenceCase(piece.words, texts.isEmpty()));
    }
    return texts.join(QLatin1Char(' '));
}

std::optional<SpeechRecognition> PocketSphinxEngine::settleStream(QString* error)
{
    if (!m_stream || !m_decoder) {
        if (error)
            *error = QStringLiteral("No live recognition is running.");
        return std::nullopt;
    }
    SpeechRecognition settled = settle(false);
    if (!m_decoder->startUtterance()) {
        if (error)
            *error = QStringLiteral("The speech engine could not start.");
        return std::nullopt;
    }
    return settled;
}

std::optional<QList<SpeechRecognition>> PocketSphinxEngine::finishStream(QString* error)
{
    if (!m_stream || !m_decoder) {
        if (error)
            *error = QStringLiteral("No live recognition is running.");
        return std::nullopt;
    }
    Stream& stream = *m_stream;
    // What the resampler still holds is the end of the recording.
    stream.converted.clear();
    stream.resampler.finish(stream.converted);
    PocketSphinxFeatures::toPcm(stream.converted, stream.pcm);
    QList<SpeechRecognition> results;
    const bool fed = feedDecoder(stream.pcm.data(), stream.pcm.size(), results);
    stream.heard->finish();
    readAhead();
    if (fed)
        results.append(settle(true));
    else if (error)
        *error = QStringLiteral("The speech engine could not read the audio.");
    endStream();
    if (!fed)
        return std::nullopt;
    return results;
}

// Fallen behind, the stream has the processors to itself until it catches up: on a busy
// machine the reader's decoders, which share their caches with it, slow it down enough that it
// would not catch up at all, and the text would wait for the whole backlog at the end.
void PocketSphinxEngine::setFallenBehind(bool behind)
{
    if (std::exchange(m_behind, behind) != behind && m_reader && !(m_stream && m_stream->handedOver))
        m_reader->holdBack(behind);
}

void PocketSphinxEngine::hurry()
{
    m_hurried = true;
    if (m_reader)
        m_reader->hurry();
}

void PocketSphinxEngine::endStream()
{
    // An utterance under way is left open for the next user of the decoder to end.
    if (m_stream)
        keepEstimate();
    m_stream.reset();
    if (m_reader)
        m_reader->drop();
}

} // namespace Platform
