#include "Platform/Linux/PocketSphinxEngine.h"

#include "Platform/AudioResampler.h"
#include "Platform/Linux/SentenceCase.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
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
// utterance longer than six seconds also ends at a pause of a fifth of a second, as between
// sentences read without a break.
constexpr double kLongUtteranceSeconds = 6;
constexpr int kShortPauseFrames = 20;
// The last utterance of a recording is decoded again only when it is this short: the text is
// waited for from the end of the recording, and a longer one would cost the user more time
// than its better reading is worth. Its live words stand for it instead.
constexpr double kDecodeAgainAtEndSeconds = 2.5;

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

void toPcm(const std::vector<float>& samples, std::vector<int16>& pcm)
{
    pcm.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i];
        const float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        pcm[i] = static_cast<int16>(std::lround(clipped * 32767.0f));
    }
}

// The features of a stretch of audio as the decoder's own front end computes them, with their
// mean; kept, when asked (13 values a frame: about 3 MB for ten minutes), so that they can be
// normalised over all of them before they are decoded.
class Features {
public:
    Features(fe_t* frontEnd, int width, bool keep)
        : m_frontEnd(frontEnd)
        , m_width(width)
        , m_keep(keep)
        , m_block(static_cast<std::size_t>(kBlockFrames * width))
        , m_rows(kBlockFrames)
        , m_sum(static_cast<std::size_t>(width), 0.0f)
    {
        for (int i = 0; i < kBlockFrames; ++i)
            m_rows[static_cast<std::size_t>(i)] = m_block.data() + static_cast<std::size_t>(i * width);
        // Nothing of an earlier recording (its noise level, its voice activity) carries over.
        fe_start_stream(m_frontEnd);
        fe_start_utt(m_frontEnd);
    }

    void push(const int16* pcm, std::size_t count)
    {
        while (count > 0) {
            int32 frames = kBlockFrames;
            if (fe_process_frames(m_frontEnd, &pcm, &count, m_rows.data(), &frames, nullptr) < 0)
                return;
            take(frames);
        }
    }

    void finish()
    {
        int32 frames = 0;
        fe_end_utt(m_frontEnd, m_block.data(), &frames);
        take(frames > 0 ? 1 : 0);
    }

    int frames() const { return m_frames; }
    // Frames with some energy: those the mean is taken over.
    int counted() const { return m_counted; }
    // Whether the front end heard speech in the last frame it was given.
    bool inSpeech() const { return fe_get_vad_state(m_frontEnd) != 0; }
    mfcc_t* frame(int index) { return m_values.data() + static_cast<std::size_t>(index * m_width); }

    // The mean over the frames with some energy, as the decoder's normalisation of a whole
    // utterance takes it; nothing without such frames.
    std::vector<float> mean() const
    {
        if (m_counted == 0)
            return {};
        std::vector<float> mean = m_sum;
        for (float& value : mean)
            value /= static_cast<float>(m_counted);
        return mean;
    }

    void subtract(const std::vector<float>& mean)
    {
        for (std::size_t at = 0; at < m_values.size(); at += static_cast<std::size_t>(m_width)) {
            for (int j = 0; j < m_width; ++j)
                m_values[at + static_cast<std::size_t>(j)] -= mean[static_cast<std::size_t>(j)];
        }
    }

    // Every kept frame less `mean`, as the decoder takes a whole utterance: the start is padded
    // by the decoder itself, the end here with `padding` copies of the last frame, as a
    // whole-utterance call would. Nothing when there is no mean or no frame.
    std::vector<mfcc_t*> normalisedRows(const std::vector<float>& mean, int padding)
    {
        if (mean.empty() || m_frames == 0)
            return {};
        subtract(mean);
        std::vector<mfcc_t*> rows(static_cast<std::size_t>(m_frames));
        for (int i = 0; i < m_frames; ++i)
            rows[static_cast<std::size_t>(i)] = frame(i);
        for (int i = 0; i < padding; ++i)
            rows.push_back(rows.back());
        return rows;
    }

private:
    void take(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const mfcc_t* frame = m_block.data() + static_cast<std::size_t>(i * m_width);
            if (frame[0] >= 0) {
                for (int j = 0; j < m_width; ++j)
                    m_sum[static_cast<std::size_t>(j)] += frame[j];
                ++m_counted;
            }
        }
        if (m_keep)
            m_values.insert(m_values.end(), m_block.begin(), m_block.begin() + frames * m_width);
        m_frames += frames;
    }

    static constexpr int kBlockFrames = 256;
    fe_t* m_frontEnd;
    int m_width;
    bool m_keep;
    std::vector<mfcc_t> m_block;
    std::vector<mfcc_t*> m_rows;
    std::vector<mfcc_t> m_values;
    std::vector<float> m_sum;
    int m_counted = 0;
    int m_frames = 0;
};

// The decoder's normalisation switched off for as long as this lives: the features handed to
// it are normalised already.
class NormalisationOff {
public:
    explicit NormalisationOff(feat_t* feat)
        : m_feat(feat)
        , m_was(feat->cmn)
    {
        m_feat->cmn = CMN_NONE;
    }
    ~NormalisationOff() { m_feat->cmn = m_was; }
    NormalisationOff(const NormalisationOff&) = delete;
    NormalisationOff& operator=(const NormalisationOff&) = delete;

private:
    feat_t* m_feat;
    cmn_type_t m_was;
};

} // namespace

struct PocketSphinxEngine::Decoder {
    ps_decoder_t* ps = nullptr;
    // A front end of our own with the decoder's settings, for the features of whole recordings
    // and the mean of a stream's; one that tells a stream's short pauses; and one for the
    // features of a stream's settled utterances, decoded again.
    fe_t* frontEnd = nullptr;
    fe_t* pauseFrontEnd = nullptr;
    fe_t* utteranceFrontEnd = nullptr;
    int width = 13; // values of a feature frame
    int window = 3; // frames on each side that a frame's dynamic features look at
    // The normalisation the model was trained to start from (its "-cmninit"), for a stream
    // with no estimate of its own.
    std::vector<float> modelMean;
    // Between the start and the end of an utterance. One that a cancelled recognition or an
    // abandoned stream left open is ended when the decoder is next needed (or never, when the
    // program quits), so that the cancel does not wait for the engine's second pass over it.
    bool utteranceOpen = false;

    ~Decoder()
    {
        if (utteranceFrontEnd)
            fe_free(utteranceFrontEnd);
        if (pauseFrontEnd)
            fe_free(pauseFrontEnd);
        if (frontEnd)
            fe_free(frontEnd);
        if (ps)
            ps_free(ps);
    }
    feat_t* feat() const { return ps_get_feat(ps); }

    bool startUtterance()
    {
        endUtterance();
        utteranceOpen = ps_start_utt(ps) >= 0;
        return utteranceOpen;
    }
    void endUtterance()
    {
        if (utteranceOpen)
            ps_end_utt(ps);
        utteranceOpen = false;
    }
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
    bool transcribed = false; // the same for the utterances decoded again
    // The features of everything heard, for their mean: the estimate for the next recording
    // and, without one yet, for this one as it goes.
    std::unique_ptr<Features> heard;
    std::unique_ptr<Features> pauses;
    std::vector<float> start; // the normalisation it started from
    int startWeight = 0; // frames of sound that start counts as
    int refinedAt = 0; // frames counted in the mean when the normalisation last followed it
    // The audio of the running utterance as the decoder was given it, to decode again once it
    // is settled.
    std::vector<int16> utterance;
};

PocketSphinxEngine::PocketSphinxEngine()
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
    const QDir dir(directory);
    const QString hmm = dir.filePath(QStringLiteral("en-us"));
    const QString lm = dir.filePath(QStringLiteral("en-us.lm.bin"));
    const QString dict = dir.filePath(QStringLiteral("cmudict-en-us.dict"));
    for (const QString& part : { hmm + QStringLiteral("/mdef"), lm, dict }) {
        if (!QFile::exists(part))
            return QStringLiteral("The speech model is incomplete: %1 is missing.").arg(part);
    }
    const QByteArray hmmPath = QFile::encodeName(hmm);
    const QByteArray lmPath = QFile::encodeName(lm);
    const QByteArray dictPath = QFile::encodeName(dict);
    // The model's files are mapped where the engine can (its phone definitions), so their
    // pages stay shared with the page cache.
    cmd_ln_t* config
        = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmPath.constData(), "-lm", lmPath.constData(),
            "-dict", dictPath.constData(), "-samprate", "16000", "-cmn", "batch", "-mmap", "yes", nullptr);
    if (!config)
        return QStringLiteral("The speech engine could not be configured.");
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config); // the decoder holds its own reference
    if (!ps)
        return QStringLiteral("The speech model in %1 could not be loaded.").arg(directory);
    auto decoder = std::make_unique<Decoder>();
    decoder->ps = ps;
    cmd_ln_t* settings = ps_get_config(ps);
    decoder->frontEnd = fe_init_auto_r(settings);
    decoder->utteranceFrontEnd = fe_init_auto_r(settings);
    // The decoder's front end has read its settings already; the change is the stream's own.
    const long postSpeech = cmd_ln_int_r(settings, "-vad_postspeech");
    cmd_ln_set_int_r(settings, "-vad_postspeech", kShortPauseFrames);
    decoder->pauseFrontEnd = fe_init_auto_r(settings);
    cmd_ln_set_int_r(settings, "-vad_postspeech", postSpeech);
    if (!decoder->frontEnd || !decoder->pauseFrontEnd || !decoder->utteranceFrontEnd)
        return QStringLiteral("The speech model in %1 could not be loaded.").arg(directory);
    decoder->width = feat_cepsize(decoder->feat());
    decoder->window = feat_window_size(decoder->feat());
    const mfcc_t* initial = decoder->feat()->cmn_struct->cmn_mean;
    decoder->modelMean.assign(initial, initial + decoder->width);
    m_stream.reset();
    m_decoder = std::move(decoder);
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

    // First the features of the whole recording, read and converted a block at a time.
    Features features(m_decoder->frontEnd, m_decoder->width, true);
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
        toPcm(converted, pcm);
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
        NormalisationOff normalised(m_decoder->feat());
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
    if (!m_decoder)
        return QStringLiteral("No speech model is loaded.");
    if (!(sampleRate > 0))
        return QStringLiteral("The audio has no sample rate.");
    m_decoder->endUtterance();
    auto stream = std::make_unique<Stream>(sampleRate);
    stream->heard = std::make_unique<Features>(m_decoder->frontEnd, m_decoder->width, false);
    stream->pauses = std::make_unique<Features>(m_decoder->pauseFrontEnd, m_decoder->width, false);
    // Each recording's noise level and voice activity are its own.
    ps_start_stream(m_decoder->ps);
    const bool estimated = m_estimate.size() == static_cast<std::size_t>(m_decoder->width);
    cmn_live_set(m_decoder->feat()->cmn_struct, estimated ? m_estimate.data() : m_decoder->modelMean.data());
    stream->start = estimated ? m_estimate : m_decoder->modelMean;
    stream->startWeight = estimated ? kEstimateWeightFrames : 0;
    if (!m_decoder->startUtterance())
        return QStringLiteral("The speech engine could not start.");
    m_stream = std::move(stream);
    return std::nullopt;
}

bool PocketSphinxEngine::feedDecoder(const short* pcm, std::size_t count, QList<SpeechRecognition>& results)
{
    ps_decoder_t* ps = m_decoder->ps;
    Stream& stream = *m_stream;
    if (count == 0)
        return true;
    if (ps_process_raw(ps, pcm, count, FALSE, FALSE) < 0)
        return false;
    stream.utterance.insert(stream.utterance.end(), pcm, pcm + count);
    stream.samples += static_cast<qint64>(count);
    const bool inSpeech = ps_get_in_speech(ps) != 0;
    const double offset = static_cast<double>(stream.utteranceStart) / kSampleRate;
    const bool longUtterance
        = stream.samples - stream.utteranceStart >= static_cast<qint64>(kLongUtteranceSeconds * kSampleRate);
    if ((stream.inSpeech && !inSpeech) || (inSpeech && longUtterance && !stream.pauses->inSpeech())) {
        // The speaker paused: this utterance is settled; the next one starts here.
        m_decoder->endUtterance();
        SpeechRecognition settled = utteranceResult(offset, true, !stream.spoken);
        const auto transcript = decodeAgain();
        if (!transcript)
            return false;
        settled.transcript = *transcript;
        stream.spoken = stream.spoken || !settled.words.isEmpty();
        results.append(settled);
        stream.utteranceStart = stream.samples;
        if (!m_decoder->startUtterance())
            return false;
    } else if (inSpeech) {
        SpeechRecognition interim = utteranceResult(offset, false, !stream.spoken);
        if (!interim.text.isEmpty())
            results.append(interim);
    }
    stream.inSpeech = inSpeech;
    return true;
}

// The stream's normalisation follows the mean of what it has heard so far, weighed with the
// one it started from; the audio from here on is decoded with it.
void PocketSphinxEngine::refineEstimate()
{
    Stream& stream = *m_stream;
    const int counted = stream.heard->counted();
    if (counted < stream.refinedAt + kRefineFrames)
        return;
    stream.refinedAt = counted;
    std::vector<float> mean = stream.heard->mean();
    if (mean.empty())
        return;
    const double weight = stream.startWeight;
    for (std::size_t i = 0; i < mean.size() && i < stream.start.size(); ++i)
        mean[i] = static_cast<float>((stream.start[i] * weight + mean[i] * counted) / (weight + counted));
    cmn_live_set(m_decoder->feat()->cmn_struct, mean.data());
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
    toPcm(stream.converted, stream.pcm);
    stream.heard->push(stream.pcm.data(), stream.pcm.size());
    stream.pauses->push(stream.pcm.data(), stream.pcm.size());
    QList<SpeechRecognition> results;
    refineEstimate();
    if (!feedDecoder(stream.pcm.data(), stream.pcm.size(), results)) {
        if (error)
            *error = QStringLiteral("The speech engine could not read the audio.");
        return std::nullopt;
    }
    return results;
}

std::optional<SpeechRecognition> PocketSphinxEngine::settle(QString* error, bool atEnd)
{
    Stream& stream = *m_stream;
    const double offset = static_cast<double>(stream.utteranceStart) / kSampleRate;
    m_decoder->endUtterance();
    SpeechRecognition settled = utteranceResult(offset, true, !stream.spoken);
    if (atEnd && stream.utterance.size() > static_cast<std::size_t>(kDecodeAgainAtEndSeconds * kSampleRate)) {
        stream.utterance.clear();
    } else {
        const auto transcript = decodeAgain();
        if (!transcript) {
            if (error)
                *error = QStringLiteral("The speech engine could not read the audio.");
            return std::nullopt;
        }
        settled.transcript = *transcript;
    }
    stream.spoken = stream.spoken || !settled.words.isEmpty();
    stream.utteranceStart = stream.samples;
    stream.inSpeech = false;
    return settled;
}

// The settled utterance once more, as a whole recording is decoded: its features normalised
// over all the sound the stream has heard so far rather than by the running estimate the live
// words started from, which lags behind the speaker's voice and room. The stream's own
// normalisation goes on untouched. Answers the text, or nothing when the decoder failed.
std::optional<QString> PocketSphinxEngine::decodeAgain()
{
    Stream& stream = *m_stream;
    std::vector<int16> audio = std::move(stream.utterance);
    stream.utterance.clear();
    Features features(m_decoder->utteranceFrontEnd, m_decoder->width, true);
    features.push(audio.data(), audio.size());
    features.finish();
    std::vector<mfcc_t*> rows = features.normalisedRows(stream.heard->mean(), m_decoder->window);
    if (rows.empty())
        return QString();
    feat_t* feat = m_decoder->feat();
    const std::vector<float> running(
        feat->cmn_struct->cmn_mean, feat->cmn_struct->cmn_mean + m_decoder->width);
    {
        NormalisationOff normalised(feat);
        if (!m_decoder->startUtterance())
            return std::nullopt;
        if (ps_process_cep(m_decoder->ps, rows.data(), static_cast<int>(rows.size()), FALSE, FALSE) < 0)
            return std::nullopt;
        m_decoder->endUtterance();
    }
    cmn_live_set(feat->cmn_struct, running.data());
    int32 score = 0;
    const char* hyp = ps_get_hyp(m_decoder->ps, &score);
    const QString text = sentenceCase(QString::fromUtf8(hyp ? hyp : ""), !stream.transcribed);
    stream.transcribed = stream.transcribed || !text.isEmpty();
    return text;
}

std::optional<SpeechRecognition> PocketSphinxEngine::settleStream(QString* error)
{
    if (!m_stream || !m_decoder) {
        if (error)
            *error = QStringLiteral("No live recognition is running.");
        return std::nullopt;
    }
    auto settled = settle(error, false);
    if (settled && !m_decoder->startUtterance()) {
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
    toPcm(stream.converted, stream.pcm);
    stream.heard->push(stream.pcm.data(), stream.pcm.size());
    stream.heard->finish();
    QList<SpeechRecognition> results;
    const bool fed = feedDecoder(stream.pcm.data(), stream.pcm.size(), results);
    const auto settled = fed ? settle(error, true) : std::nullopt;
    if (!fed && error)
        *error = QStringLiteral("The speech engine could not read the audio.");
    keepEstimate();
    m_stream.reset();
    if (!settled)
        return std::nullopt;
    results.append(*settled);
    return results;
}

void PocketSphinxEngine::endStream()
{
    // An utterance under way is left open for the next user of the decoder to end.
    if (m_stream)
        keepEstimate();
    m_stream.reset();
}

} // namespace Platform
