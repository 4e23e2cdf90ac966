/*
 * Plays back queued answers for whole recognitions and live streams while recording what it was
 * given. Shared state sits under m_mutex, and loading, recognizing, feeding and finishing wait on
 * m_changed until their gate lets them pass. Whole recognitions draw from m_replies and feeds from
 * m_streamReplies, so the two scripts never mix. A stream goes from beginStream() through
 * feedStream() to finishStream() or endStream(), with m_streaming making sure it is counted as
 * ended only once.
 */
#include "Platform/Fake/FakeSpeechEngine.h"

#include <algorithm>
#include <utility>

namespace Platform {

void FakeSpeechEngine::setLoadError(std::optional<QString> error)
{
    std::lock_guard lock(m_mutex);
    m_loadError = std::move(error);
}

void FakeSpeechEngine::setLoadGate(bool held)
{
    std::lock_guard lock(m_mutex);
    m_loadHeld = held;
    // Wakes a loadModel() already waiting so that it tests the flag again; changing the flag alone
    // would not wake it.
    m_changed.notify_all();
}

void FakeSpeechEngine::releaseLoad()
{
    setLoadGate(false);
}

void FakeSpeechEngine::queueText(const QString& text)
{
    SpeechRecognition result;
    result.text = text;
    result.isFinal = true;
    queueReply(Reply { result, QString(), {} });
}

void FakeSpeechEngine::queueReply(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void FakeSpeechEngine::queueFailure(const QString& error)
{
    queueReply(Reply { std::nullopt, error, {} });
}

void FakeSpeechEngine::setRecognitionGate(bool held)
{
    std::lock_guard lock(m_mutex);
    m_recognitionHeld = held;
    // Loading and recognition share this condition variable, so all waiters are woken; waking just
    // one could pick a thread whose own gate is still shut.
    m_changed.notify_all();
}

void FakeSpeechEngine::releaseRecognition()
{
    setRecognitionGate(false);
}

void FakeSpeechEngine::allowThroughGate(int count)
{
    std::lock_guard lock(m_mutex);
    // Adds to passes not yet used: allowing 2 and then 1 lets three feeds through a held gate.
    m_allowedThrough += count;
    m_changed.notify_all();
}

int FakeSpeechEngine::loadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_loadCount;
}

QStringList FakeSpeechEngine::loadedDirectories() const
{
    std::lock_guard lock(m_mutex);
    return m_loadedDirectories;
}

int FakeSpeechEngine::recognizeCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_calls.size());
}

bool FakeSpeechEngine::isRecognizing() const
{
    std::lock_guard lock(m_mutex);
    return m_recognizing;
}

bool FakeSpeechEngine::isLoading() const
{
    std::lock_guard lock(m_mutex);
    return m_loading;
}

QList<FakeSpeechEngine::Call> FakeSpeechEngine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::optional<QString> FakeSpeechEngine::loadModel(const QString& directory)
{
    std::unique_lock lock(m_mutex);
    ++m_loadCount;
    m_loadedDirectories.append(directory);
    m_loading = true;
    // Waiting gives up the mutex, so meanwhile isLoading() can answer true and another thread can
    // open the gate.
    m_changed.wait(lock, [this] { return !m_loadHeld; });
    m_loading = false;
    // The error is kept, so later loads fail too until setLoadError() clears it. A failure leaves
    // m_loaded as it was.
    if (m_loadError)
        return m_loadError;
    m_loaded = true;
    return std::nullopt;
}

bool FakeSpeechEngine::isLoaded() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

QList<QString> FakeSpeechEngine::languages() const
{
    return { QStringLiteral("en") };
}

std::optional<SpeechRecognition> FakeSpeechEngine::recognize(SpeechAudio& audio, const QString& languageHint,
    const CancellationToken& /*cancel*/, const ResultHandler& onResult, QString* error)
{
    Call call { 0, audio.sampleRate(), languageHint, {}, 0 };
    std::vector<float> piece(4096);
    // Drains the audio until a read gives 0. If each read fills the buffer where it can, 10000
    // samples arrive as 4096, 4096 and 1808, and largestRead ends at 4096. A negative read returns
    // before the call is recorded or a reply is taken, so the script stays in step.
    for (;;) {
        const qint64 got = audio.read(piece.data(), qint64(piece.size()), error);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        call.largestRead = std::max(call.largestRead, std::size_t(got));
        call.audio.insert(call.audio.end(), piece.begin(), piece.begin() + got);
    }
    call.samples = call.audio.size();
    Reply reply;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the wait, so a test can inspect the call while the gate holds it.
        m_calls.append(std::move(call));
        m_recognizing = true;
        m_changed.wait(lock, [this] { return !m_recognitionHeld; });
        m_recognizing = false;
        if (!m_replies.empty()) {
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        } else {
            // An empty queue means a successful recognition with empty text, not a failure.
            reply.result = SpeechRecognition { QString(), {}, true, {} };
        }
    }
    // Handlers run after the mutex is released, because one that called back into this engine
    // would otherwise lock it twice. Interims are delivered even when the reply is a failure.
    if (onResult) {
        for (const auto& interim : reply.interims)
            onResult(interim);
        if (reply.result)
            onResult(*reply.result);
    }
    if (!reply.result && error)
        *error = reply.error;
    return reply.result;
}

void FakeSpeechEngine::queueStreamResults(QList<SpeechRecognition> results)
{
    std::lock_guard lock(m_mutex);
    m_streamReplies.emplace_back(std::move(results));
}

void FakeSpeechEngine::queueStreamFailure(const QString& error)
{
    std::lock_guard lock(m_mutex);
    m_streamReplies.emplace_back(error);
}

int FakeSpeechEngine::streamsBegun() const
{
    std::lock_guard lock(m_mutex);
    return m_streamsBegun;
}

int FakeSpeechEngine::streamsEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_streamsEnded;
}

qint64 FakeSpeechEngine::samplesStreamed() const
{
    std::lock_guard lock(m_mutex);
    return m_samplesStreamed;
}

int FakeSpeechEngine::feedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_feeds;
}

std::optional<QString> FakeSpeechEngine::beginStream(double /*sampleRate*/)
{
    std::lock_guard lock(m_mutex);
    // Beginning over an open stream ends the old one: two begins and one endStream() count 2 begun
    // and 2 ended.
    if (m_streaming)
        ++m_streamsEnded;
    m_streaming = true;
    // Hurrying lasts for one stream, whereas m_behind carries over into the next.
    m_hurried = false;
    ++m_streamsBegun;
    return std::nullopt;
}

void FakeSpeechEngine::setFallenBehind(bool behind)
{
    std::lock_guard lock(m_mutex);
    m_behind = behind;
}

void FakeSpeechEngine::hurry()
{
    std::lock_guard lock(m_mutex);
    m_hurried = true;
}

bool FakeSpeechEngine::hurried() const
{
    std::lock_guard lock(m_mutex);
    return m_hurried;
}

std::vector<bool> FakeSpeechEngine::behindAtFeeds() const
{
    std::lock_guard lock(m_mutex);
    return m_behindAtFeeds;
}

std::optional<QList<SpeechRecognition>> FakeSpeechEngine::feedStream(
    const float* /*samples*/, std::size_t count, QString* error)
{
    std::unique_lock lock(m_mutex);
    ++m_feeds;
    // Noted before the wait, so it shows the state when the feed arrived, even if
    // setFallenBehind() is called while the gate holds it.
    m_behindAtFeeds.push_back(m_behind);
    m_recognizing = true;
    m_changed.wait(lock, [this] { return !m_recognitionHeld || m_allowedThrough > 0; });
    // A pass is spent only while the gate is held. With 2 passes, two feeds go through and the
    // third waits; feeds through an open gate use none.
    if (m_recognitionHeld)
        --m_allowedThrough;
    m_recognizing = false;
    m_samplesStreamed += static_cast<qint64>(count);
    if (m_streamReplies.empty())
        return QList<SpeechRecognition> {};
    auto reply = std::move(m_streamReplies.front());
    m_streamReplies.pop_front();
    // A queued error fails this feed only: its samples are already counted, the stream stays open
    // and the next feed takes the next reply.
    if (auto* failure = std::get_if<QString>(&reply)) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return std::get<QList<SpeechRecognition>>(reply);
}

void FakeSpeechEngine::setFinishResults(QList<SpeechRecognition> results)
{
    std::lock_guard lock(m_mutex);
    m_finishResults = std::move(results);
}

int FakeSpeechEngine::streamsSettled() const
{
    std::lock_guard lock(m_mutex);
    return m_streamsSettled;
}

std::optional<SpeechRecognition> FakeSpeechEngine::settleStream(QString* /*error*/)
{
    std::lock_guard lock(m_mutex);
    // Settling leaves m_streaming alone, so the stream can still be fed and must still be finished
    // or ended.
    ++m_streamsSettled;
    return SpeechRecognition { QString(), {}, true, {} };
}

std::optional<QList<SpeechRecognition>> FakeSpeechEngine::finishStream(QString* /*error*/)
{
    std::unique_lock lock(m_mutex);
    m_recognizing = true;
    m_changed.wait(lock, [this] { return !m_recognitionHeld; });
    m_recognizing = false;
    if (m_streaming)
        ++m_streamsEnded;
    m_streaming = false;
    // The set results are handed out once; the next finish falls back to a single empty result. An
    // empty list counts as set and is returned as it is.
    if (m_finishResults)
        return std::exchange(m_finishResults, std::nullopt);
    return QList<SpeechRecognition> { SpeechRecognition { QString(), {}, true, {} } };
}

void FakeSpeechEngine::endStream()
{
    std::lock_guard lock(m_mutex);
    // Ending after finishStream(), or with no stream begun, adds nothing to the count.
    if (m_streaming)
        ++m_streamsEnded;
    m_streaming = false;
}

std::vector<float> FakeSpeechEngine::normalisation() const
{
    std::lock_guard lock(m_mutex);
    return m_normalisation;
}

void FakeSpeechEngine::setNormalisation(const std::vector<float>& estimate)
{
    std::lock_guard lock(m_mutex);
    m_normalisation = estimate;
}

} // namespace Platform
