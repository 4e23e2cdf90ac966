/*
 * Buffers are mixed down on the caller's thread and posted to one serial queue, where the engine
 * is fed and its results become the running text. The recognition state is touched only by jobs on
 * that queue and so needs no lock; the accepting flag, the pending count and the stop request are
 * what the threads share. The engine's stream is opened by the first buffer of a segment, not by
 * the segment's start, and closed when the segment ends, fails or is stopped.
 */
#include "Quillvox/Services/LiveSpeechSession.h"

#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/LocalSpeechLanguage.h"

#include <QStringList>

namespace {
const QString kBacklogNotice
    = QStringLiteral("Live words stopped: recognition fell behind. Recording continues.");
}

SpeechResult<std::shared_ptr<LiveSpeechSession>> LiveSpeechSession::create(Platform::SpeechEngine& engine,
    const QString& modelDirectory, const QLocale& locale, Update update, Warning warning)
{
    if (!engine.languages().contains(LocalSpeechLanguage::code(locale)))
        return SpeechFailure::of(TranscriptionError::unavailable);
    std::shared_ptr<LiveSpeechSession> session(
        new LiveSpeechSession(engine, modelDirectory, std::move(update), std::move(warning)));
    // The job holds a plain pointer, which stays valid because the destructor drains the queue.
    // Posted before the caller has the session, it runs ahead of every buffer.
    session->m_queue.post([s = session.get()] { s->beginSegment(); });
    return session;
}

LiveSpeechSession::LiveSpeechSession(
    Platform::SpeechEngine& engine, QString modelDirectory, Update update, Warning warning)
    : m_engine(engine)
    , m_modelDirectory(std::move(modelDirectory))
    , m_update(std::move(update))
    , m_warning(std::move(warning))
    , m_queue(QStringLiteral("com.larkwen.quillvox.live-speech"))
{
}

LiveSpeechSession::~LiveSpeechSession()
{
    stop();
    // Queued jobs use the members through plain pointers, so they must be done before the members
    // go.
    m_queue.drain();
}

void LiveSpeechSession::append(const float* interleaved, qint64 frames, int channels, double sampleRate)
{
    {
        std::lock_guard lock(m_ingressLock);
        if (!m_accepting)
            return;
    }
    // The count returned is the one before this buffer: at 7 it gets in as the eighth, at 8 it is
    // turned away and live words end. A buffer being processed still counts, since its job
    // subtracts only at the end.
    if (m_pending.fetch_add(1) >= kBacklog) {
        m_pending.fetch_sub(1);
        {
            std::lock_guard lock(m_ingressLock);
            m_accepting = false;
        }
        // Queued behind the buffers already accepted, so those are processed before the failure
        // ends the session.
        m_queue.post([this] { fail(kBacklogNotice); });
        return;
    }
    if (frames <= 0 || channels < 1 || !(sampleRate > 0)) {
        m_pending.fetch_sub(1);
        return;
    }
    // Our own copy, mixed down to one channel: the capture's buffer is reused once we return.
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (qint64 f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[f * channels + c];
        mono[static_cast<std::size_t>(f)] = sum / static_cast<float>(channels);
    }
    m_queue.post([this, mono = std::move(mono), sampleRate] {
        process(mono, sampleRate);
        m_pending.fetch_sub(1);
    });
}

void LiveSpeechSession::stop()
{
    m_stopRequested = true;
    {
        std::lock_guard lock(m_ingressLock);
        m_accepting = false;
    }
    // Buffers queued earlier still run first, but give no updates. A second stop, such as the
    // destructor's, finds the session stopped and changes nothing.
    m_queue.post([this] {
        if (m_stopped)
            return;
        m_stopped = true;
        ++m_segment;
        tearDown();
    });
}

void LiveSpeechSession::beginSegment()
{
    if (m_stopped)
        return;
    ++m_segment;
    m_seconds = 0;
    m_partial.clear();
    m_utterances = SpeechTranscriptAccumulator();
    if (!m_engine.isLoaded()) {
        if (auto error = m_engine.loadModel(m_modelDirectory))
            return fail(*error);
    }
}

void LiveSpeechSession::tearDown()
{
    if (m_streaming) {
        m_engine.endStream();
        m_streaming = false;
    }
}

void LiveSpeechSession::process(const std::vector<float>& mono, double sampleRate)
{
    if (m_stopped)
        return;
    // Checked before the feed: a segment at 44.9 s takes a 0.2 s buffer whole, and the next
    // buffer, seeing 45.1 s, starts a new segment.
    if (m_seconds >= kSegmentSeconds) {
        // The text is saved before beginSegment clears the partial part of it.
        m_completed = liveText();
        tearDown();
        beginSegment();
        // Starting the segment may have failed on the model load, which stops the session.
        if (m_stopped)
            return;
    }
    if (!m_streaming) {
        if (auto error = m_engine.beginStream(sampleRate))
            return fail(*error);
        m_streaming = true;
    }
    QString error;
    const auto results = m_engine.feedStream(mono.data(), mono.size(), &error);
    m_seconds += static_cast<double>(mono.size()) / sampleRate;
    if (!results)
        return fail(error);
    const int segment = m_segment;
    for (const auto& result : *results) {
        // A settled result ends the segment; what the same audio said after it is dropped.
        if (m_stopped || segment != m_segment)
            break;
        handle(result);
    }
}

void LiveSpeechSession::handle(const Platform::SpeechRecognition& result)
{
    std::optional<double> start;
    std::optional<double> end;
    // A last word that starts at 1.5 s and lasts 0.3 s gives an end of 1.8 s. Without words both
    // times stay empty.
    if (!result.words.isEmpty()) {
        start = result.words.first().start;
        end = result.words.last().start + result.words.last().duration;
    }
    m_partial = m_utterances.accept(result.text, start, end, result.isFinal);
    if (m_update && !m_stopRequested)
        m_update(liveText());
    if (result.isFinal) {
        m_completed = liveText();
        tearDown();
        beginSegment();
    }
}

void LiveSpeechSession::fail(const QString& reason)
{
    if (m_stopped)
        return;
    {
        std::lock_guard lock(m_ingressLock);
        m_accepting = false;
    }
    if (m_warning && !m_stopRequested)
        m_warning(reason);
    m_stopped = true;
    ++m_segment;
    tearDown();
}

QString LiveSpeechSession::liveText() const
{
    // Ended segments "see you" and a partial "at noon" give "see you at noon"; an empty part is
    // left out so that no stray space appears.
    QStringList parts;
    if (!m_completed.isEmpty())
        parts.append(m_completed);
    if (!m_partial.isEmpty())
        parts.append(m_partial);
    return parts.join(QLatin1Char(' '));
}
