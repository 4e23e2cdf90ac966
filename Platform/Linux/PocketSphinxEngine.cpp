#include "Platform/Linux/PocketSphinxEngine.h"

#include "Platform/AudioResampler.h"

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
#include <sphinxbase/err.h>

Q_LOGGING_CATEGORY(lcSpeechEngine, "com.larkwen.quillvox.speech.engine", QtInfoMsg)

namespace Platform {

namespace {

// Frames per second of the decoder's features (its default frame rate).
constexpr double kFrameRate = 100;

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
    if (level == ERR_WARN)
        qCWarning(lcSpeechEngine, "%s", qPrintable(text));
    else
        qCCritical(lcSpeechEngine, "%s", qPrintable(text));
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

struct PocketSphinxEngine::Decoder {
    ps_decoder_t* ps = nullptr;
    ~Decoder()
    {
        if (ps)
            ps_free(ps);
    }
};

struct PocketSphinxEngine::Stream {
    std::unique_ptr<AudioResampler> resampler;
    qint64 samples = 0; // at 16 kHz, fed so far
    qint64 utteranceStart = 0; // sample where the running utterance began
    bool inSpeech = false;
    std::vector<float> converted;
    std::vector<int16> pcm;
};

PocketSphinxEngine::PocketSphinxEngine(Mode mode)
    : m_mode(mode)
{
    quietEngineLog();
}

PocketSphinxEngine::~PocketSphinxEngine()
{
    endStream();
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
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmPath.constData(), "-lm",
        lmPath.constData(), "-dict", dictPath.constData(), "-samprate", "16000",
        // Normalised over the whole recording: nothing of one file carries into the
        // next, and a file is judged by all of its own sound.
        "-cmn", m_mode == Mode::live ? "live" : "batch", nullptr);
    if (!config)
        return QStringLiteral("The speech engine could not be configured.");
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config); // the decoder holds its own reference
    if (!ps)
        return QStringLiteral("The speech model in %1 could not be loaded.").arg(directory);
    auto decoder = std::make_unique<Decoder>();
    decoder->ps = ps;
    m_decoder = std::move(decoder);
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

std::optional<SpeechRecognition> PocketSphinxEngine::recognize(const std::vector<float>& samples,
    double sampleRate, const QString& /*languageHint*/, const CancellationToken& cancel,
    const ResultHandler& onResult, QString* error)
{
    if (!m_decoder) {
        if (error)
            *error = QStringLiteral("No speech model is loaded.");
        return std::nullopt;
    }
    endStream(); // one utterance at a time per decoder
    const std::vector<float> audio = AudioResampler::convert(samples, sampleRate, kSampleRate);
    ps_decoder_t* ps = m_decoder->ps;
    if (ps_start_utt(ps) < 0) {
        if (error)
            *error = QStringLiteral("The speech engine could not start.");
        return std::nullopt;
    }
    // The whole recording in one call: the model normalises its features over the complete
    // utterance, so a file is judged by all of its own sound and nothing of an earlier file
    // carries over. Cancellation is looked at before the work and the result dropped after.
    std::vector<int16> pcm(audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const float v = audio[i];
        const float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        pcm[i] = static_cast<int16>(std::lround(clipped * 32767.0f));
    }
    if (!cancel.isCancelled() && !pcm.empty()
        && ps_process_raw(ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(ps);
        if (error)
            *error = QStringLiteral("The speech engine could not read the audio.");
        return std::nullopt;
    }
    ps_end_utt(ps);

    SpeechRecognition result;
    result.isFinal = true;
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    result.text = QString::fromUtf8(hyp ? hyp : "");
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const auto word = spokenWord(ps_seg_word(seg));
        if (!word)
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        result.words.append(
            SpeechWord { *word, startFrame / kFrameRate, (endFrame - startFrame + 1) / kFrameRate });
    }
    if (onResult)
        onResult(result);
    return result;
}

SpeechRecognition PocketSphinxEngine::utteranceResult(double offsetSeconds, bool final) const
{
    ps_decoder_t* ps = m_decoder->ps;
    SpeechRecognition result;
    result.isFinal = final;
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    result.text = QString::fromUtf8(hyp ? hyp : "");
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

std::optional<QString> PocketSphinxEngine::beginStream(double sampleRate)
{
    endStream();
    if (!m_decoder)
        return QStringLiteral("No speech model is loaded.");
    if (!(sampleRate > 0))
        return QStringLiteral("The audio has no sample rate.");
    if (ps_start_utt(m_decoder->ps) < 0)
        return QStringLiteral("The speech engine could not start.");
    m_stream = std::make_unique<Stream>();
    m_stream->resampler = std::make_unique<AudioResampler>(sampleRate, kSampleRate);
    return std::nullopt;
}

std::optional<QList<SpeechRecognition>> PocketSphinxEngine::feedStream(
    const float* samples, std::size_t count, QString* error)
{
    if (!m_stream || !m_decoder) {
        if (error)
            *error = QStringLiteral("No live recognition is running.");
        return std::nullopt;
    }
    ps_decoder_t* ps = m_decoder->ps;
    Stream& stream = *m_stream;
    stream.converted.clear();
    stream.resampler->push(samples, count, stream.converted);
    stream.pcm.resize(stream.converted.size());
    for (std::size_t i = 0; i < stream.converted.size(); ++i) {
        const float v = stream.converted[i];
        const float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        stream.pcm[i] = static_cast<int16>(std::lround(clipped * 32767.0f));
    }
    QList<SpeechRecognition> results;
    if (stream.pcm.empty())
        return results;
    if (ps_process_raw(ps, stream.pcm.data(), stream.pcm.size(), FALSE, FALSE) < 0) {
        if (error)
            *error = QStringLiteral("The speech engine could not read the audio.");
        return std::nullopt;
    }
    stream.samples += static_cast<qint64>(stream.pcm.size());
    const bool inSpeech = ps_get_in_speech(ps) != 0;
    const double offset = static_cast<double>(stream.utteranceStart) / kSampleRate;
    if (stream.inSpeech && !inSpeech) {
        // The speaker paused: this utterance is settled; the next one starts here.
        ps_end_utt(ps);
        results.append(utteranceResult(offset, true));
        ps_start_utt(ps);
        stream.utteranceStart = stream.samples;
    } else if (inSpeech) {
        SpeechRecognition interim = utteranceResult(offset, false);
        if (!interim.text.isEmpty())
            results.append(interim);
    }
    stream.inSpeech = inSpeech;
    return results;
}

void PocketSphinxEngine::endStream()
{
    if (!m_stream)
        return;
    if (m_decoder)
        ps_end_utt(m_decoder->ps);
    m_stream.reset();
}

} // namespace Platform
