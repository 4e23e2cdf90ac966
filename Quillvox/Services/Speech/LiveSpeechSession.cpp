#include "Quillvox/Services/Speech/LiveSpeechSession.h"

#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLiveSpeech, "com.larkwen.quillvox.speech.live", QtInfoMsg)

namespace {
// Said only when the audio waiting for the decoder would outgrow what is held in memory.
const QString kBacklogNotice
    = QStringLiteral("Live words stopped: recognition fell behind. Recording continues.");
} // namespace

SpeechResult<std::shared_ptr<LiveSpeechSession>> LiveSpeechSession::create(LocalSpeechEngine& engine,
    const QString& modelDirectory, const QLocale& locale, Update update, Warning warning)
{
    if (!engine.languages().contains(LocalSpeechLanguage::code(locale)))
        return SpeechFailure::of(TranscriptionError::unavailable);
    std::shared_ptr<LiveSpeechSession> session(
        new LiveSpeechSession(engine, modelDirectory, std::move(update), std::move(warning)));
    // The model, should it not be loaded yet, starts loading now rather than at the first
    // buffer.
    engine.post([session] { session->ready(); });
    return session;
}

LiveSpeechSession::LiveSpeechSession(
    LocalSpeechEngine& engine, QString modelDirectory, Update update, Warning warning)
    : m_engine(engine)
    , m_modelDirectory(std::move(modelDirectory))
    , m_update(std::move(update))
    , m_warning(std::move(warning))
{
}

LiveSpeechSession::~LiveSpeechSession() = default;

void LiveSpeechSession::recordsInto(const QString& path)
{
    std::lock_guard lock(m_ingressLock);
    m_path = path;
}

void LiveSpeechSession::append(const float* interleaved, qint64 frames, int channels, double sampleRate)
{
    if (frames <= 0 || channels < 1 || !(sampleRate > 0))
        return;
    // Our own copy, mixed down to one channel: the capture's buffer is reused once we return.
    Chunk chunk;
    chunk.sampleRate = sampleRate;
    chunk.samples.resize(static_cast<std::size_t>(frames));
    for (qint64 f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[f * channels + c];
        chunk.samples[static_cast<std::size_t>(f)] = sum / static_cast<float>(channels);
    }
    const double seconds = static_cast<double>(frames) / sampleRate;

    bool overflow = false;
    bool schedule = false;
    {
        std::lock_guard lock(m_ingressLock);
        if (!m_accepting)
            return;
        overflow = m_pendingSeconds + seconds > kHeldSeconds;
        if (overflow) {
            // The file will be decoded as a whole: what waits here would only delay it.
            m_accepting = false;
            m_pending.clear();
            m_pendingSeconds = 0;
        } else {
            m_pending.push_back(std::move(chunk));
            m_pendingSeconds += seconds;
            m_framesAppended += frames;
            schedule = !m_drainScheduled;
            m_drainScheduled = true;
        }
    }
    auto self = shared_from_this();
    if (overflow)
        m_engine.post([self] { self->fail(kBacklogNotice); });
    else if (schedule)
        m_engine.post([self] { self->drain(); });
}

void LiveSpeechSession::finish()
{
    double waiting = 0;
    {
        std::lock_guard lock(m_ingressLock);
        m_accepting = false;
        waiting = m_pendingSeconds;
    }
    qCDebug(lcLiveSpeech, "the capture ended with %.2f s of its audio waiting for the engine", waiting);
    m_quiet = true;
    // The text is awaited from now on: second readings of earlier utterances give way at once,
    // not once the worker comes to this request.
    m_engine.recogniser().hurry();
    auto self = shared_from_this();
    m_engine.post([self] { self->endCapture(); });
}

void LiveSpeechSession::stop()
{
    {
        std::lock_guard lock(m_ingressLock);
        m_accepting = false;
    }
    m_quiet = true;
    m_abandoned = true;
    auto self = shared_from_this();
    m_engine.post([self] {
        if (self->m_stopped)
            return;
        self->m_stopped = true;
        ++self->m_segment;
        if (self->m_streaming) {
            self->m_engine.recogniser().endStream();
            self->m_streaming = false;
        }
    });
}

bool LiveSpeechSession::ready()
{
    if (m_stopped || m_failed || m_abandoned)
        return false;
    if (auto error = m_engine.loadOnWorker(m_modelDirectory)) {
        fail(*error);
        return false;
    }
    return true;
}

void LiveSpeechSession::drain()
{
    std::vector<Chunk> chunks;
    {
        std::lock_guard lock(m_ingressLock);
        chunks.swap(m_pending);
        m_pendingSeconds = 0;
        m_drainScheduled = false;
    }
    if (chunks.empty() || !ready())
        return;
    // However much waited (a slow moment of a loaded machine, a model load, a file transcribed
    // in between), it is decoded from where the stream stands: giving up here would only leave
    // the whole file to be decoded again from its start, later and slower. The stream is behind
    // by what is left of these and what came meanwhile.
    double waiting = 0;
    for (const Chunk& chunk : chunks)
        waiting += static_cast<double>(chunk.samples.size()) / chunk.sampleRate;
    for (const Chunk& chunk : chunks) {
        waiting -= static_cast<double>(chunk.samples.size()) / chunk.sampleRate;
        m_engine.recogniser().setFallenBehind(waiting + pendingSeconds() > kBehindSeconds);
        process(chunk);
    }
    m_engine.recogniser().setFallenBehind(pendingSeconds() > kBehindSeconds);
}

double LiveSpeechSession::pendingSeconds()
{
    std::lock_guard lock(m_ingressLock);
    return m_pendingSeconds;
}

void LiveSpeechSession::process(const Chunk& chunk)
{
    if (m_stopped || m_failed || m_abandoned)
        return;
    Platform::SpeechEngine& engine = m_engine.recogniser();
    QString error;
    if (m_seconds >= kSegmentSeconds) {
        // A long stretch without a pause: the segment is settled where it stands. The chunk
        // being processed is the first audio of the next one.
        auto settled = engine.settleStream(&error);
        if (!settled)
            return fail(error);
        settled->isFinal = true;
        handle(*settled);
    }
    if (!m_streaming) {
        if (auto failure = engine.beginStream(chunk.sampleRate))
            return fail(*failure);
        m_streaming = true;
    }
    const auto results = engine.feedStream(chunk.samples.data(), chunk.samples.size(), &error);
    m_seconds += static_cast<double>(chunk.samples.size()) / chunk.sampleRate;
    if (!results)
        return fail(error);
    m_framesFed += static_cast<qint64>(chunk.samples.size());
    for (const auto& result : *results)
        handle(result);
}

void LiveSpeechSession::handle(const Platform::SpeechRecognition& result)
{
    std::optional<double> start;
    std::optional<double> end;
    if (!result.words.isEmpty()) {
        start = result.words.first().start;
        end = result.words.last().start + result.words.last().duration;
    }
    m_partial = m_utterances.accept(result.text, start, end, result.isFinal);
    // The live words stay as they were shown; the recording's text takes the engine's own
    // reading of it where it has one, which may have read earlier utterances again too.
    if (result.isFinal && !result.transcript.isNull()) {
        m_settled.clear();
        if (!result.transcript.trimmed().isEmpty())
            m_settled.append(result.transcript.trimmed());
    } else if (result.isFinal && !result.text.trimmed().isEmpty()) {
        m_settled.append(result.text.trimmed());
    }
    report(liveText());
    if (result.isFinal) {
        m_completed = liveText();
        beginSegment();
    }
}

void LiveSpeechSession::beginSegment()
{
    ++m_segment;
    m_seconds = 0;
    m_partial.clear();
    m_utterances = SpeechTranscriptAccumulator();
}

void LiveSpeechSession::endCapture()
{
    drain();
    if (m_stopped)
        return;
    qCDebug(lcLiveSpeech, "the audio before the end of the capture is decoded; the stream ends");
    m_stopped = true;
    if (m_streaming && !m_failed) {
        QString error;
        if (const auto results = m_engine.recogniser().finishStream(&error)) {
            for (const auto& result : *results)
                handle(result);
        } else {
            m_failed = true;
        }
        m_streaming = false;
    }
    LocalSpeechEngine::StreamTranscript transcript;
    {
        std::lock_guard lock(m_ingressLock);
        transcript.path = m_path;
        transcript.complete = !m_failed && m_framesFed == m_framesAppended;
    }
    transcript.frames = m_framesFed;
    transcript.text = m_settled.join(QLatin1Char(' '));
    if (!transcript.path.isEmpty())
        m_engine.keepStreamTranscript(std::move(transcript));
    m_engine.storeNormalisation();
}

void LiveSpeechSession::fail(const QString& reason)
{
    if (m_stopped || m_failed)
        return;
    {
        std::lock_guard lock(m_ingressLock);
        m_accepting = false;
    }
    if (m_warning && !m_quiet)
        m_warning(reason);
    m_failed = true;
    ++m_segment;
    if (m_streaming) {
        m_engine.recogniser().endStream();
        m_streaming = false;
    }
}

void LiveSpeechSession::report(const QString& text)
{
    if (m_update && !m_quiet)
        m_update(text);
}

QString LiveSpeechSession::liveText() const
{
    QStringList parts;
    if (!m_completed.isEmpty())
        parts.append(m_completed);
    if (!m_partial.isEmpty())
        parts.append(m_partial);
    return parts.join(QLatin1Char(' '));
}
