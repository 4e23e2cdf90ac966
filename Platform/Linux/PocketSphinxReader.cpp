#include "Platform/Linux/PocketSphinxReader.h"

#include "Platform/Linux/PocketSphinxDecoder.h"
#include "Platform/Linux/PocketSphinxFeatures.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcSpeechEngine)

namespace Platform {

namespace {
// A reading looks this often (a tenth of a second of features) whether it is to give way.
constexpr int kGiveWayFrames = 10;
// Fewer frames than this hold no word (the decoder's search, for its part, fails on a few).
constexpr std::size_t kWordFrames = 10;
} // namespace

PocketSphinxReader::PocketSphinxReader(const QString& directory)
    : m_thread([this, directory] { run(directory); })
{
}

PocketSphinxReader::~PocketSphinxReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_cancelled = true;
    m_changed.notify_all();
    m_thread.join();
}

void PocketSphinxReader::read(std::uint64_t stream, std::size_t piece,
    std::shared_ptr<const std::vector<float>> features, std::vector<float> mean, int readWith, bool first)
{
    {
        std::lock_guard lock(m_mutex);
        if (stream != m_stream) {
            m_stream = stream;
            m_waiting.clear();
            m_done.clear();
            m_firstWaiting = false;
            m_hurried = false;
            m_cancelled = m_busy;
        }
        m_waiting.push_back({ stream, piece, std::move(features), std::move(mean), readWith, first });
        m_firstWaiting = m_firstWaiting || first;
    }
    m_changed.notify_all();
}

void PocketSphinxReader::hurry()
{
    m_hurried = true;
}

std::vector<PocketSphinxReader::Reading> PocketSphinxReader::take(
    std::uint64_t stream, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (stream != m_stream)
        return {};
    if (wait.count() > 0) {
        QElapsedTimer timer;
        timer.start();
        const auto done = [this] { return m_waiting.empty() && !m_busy; };
        if (!m_changed.wait_for(lock, wait, done)) {
            // What is left is not read: the reading under way stops within a tenth of a second
            // of its sound.
            m_waiting.clear();
            m_firstWaiting = false;
            m_cancelled = m_busy;
            m_changed.wait(lock, done);
        }
        qCDebug(lcSpeechEngine, "waited %lld ms for the second readings", timer.elapsed());
    }
    return std::exchange(m_done, {});
}

void PocketSphinxReader::drop()
{
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
    m_done.clear();
    m_firstWaiting = false;
    m_cancelled = m_busy;
    m_stream = 0; // no stream's
}

void PocketSphinxReader::run(QString directory)
{
    QString error;
    auto decoder = PocketSphinxDecoder::load(directory, &error);
    if (!decoder)
        qCWarning(lcSpeechEngine, "The second reading of dictations is off: %s", qPrintable(error));
    std::unique_lock lock(m_mutex);
    m_decoder = std::move(decoder);
    for (;;) {
        const auto job = next(lock);
        if (!job)
            return;
        m_busy = true;
        lock.unlock();
        QElapsedTimer timer;
        timer.start();
        auto words = m_decoder ? decode(*job) : std::nullopt;
        qCDebug(lcSpeechEngine, "%s an utterance of %.2f s again in %lld ms%s", words ? "read" : "did not read",
            double(job->features->size()) / (m_decoder ? m_decoder->width : 13) / 100, timer.elapsed(), job->first ? "" : " (with more sound)");
        lock.lock();
        m_busy = false;
        m_cancelled = false;
        if (job->stream == m_stream)
            m_done.push_back({ job->piece, job->readWith, std::move(words) });
        m_changed.notify_all();
    }
}

std::optional<PocketSphinxReader::Job> PocketSphinxReader::next(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
    if (m_stopping)
        return std::nullopt;
    const auto first = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Job& job) { return job.first; });
    const auto chosen = first != m_waiting.end() ? first : m_waiting.begin();
    Job job = std::move(*chosen);
    m_waiting.erase(chosen);
    m_firstWaiting = std::any_of(m_waiting.begin(), m_waiting.end(), [](const Job& waiting) { return waiting.first; });
    return job;
}

bool PocketSphinxReader::givesWay(const Job& job) const
{
    return m_cancelled || (!job.first && (m_hurried || m_firstWaiting));
}

std::optional<QString> PocketSphinxReader::decode(const Job& job)
{
    PocketSphinxDecoder& decoder = *m_decoder;
    if (givesWay(job))
        return std::nullopt;
    std::vector<mfcc_t> values = *job.features;
    if (values.size() < kWordFrames * static_cast<std::size_t>(decoder.width))
        return QString();
    std::vector<mfcc_t*> rows = PocketSphinxFeatures::normalisedRows(values, decoder.width, job.mean, decoder.window);
    if (rows.empty())
        return QString();
    PocketSphinxNormalisationOff normalised(decoder.feat());
    if (!decoder.startUtterance())
        return std::nullopt;
    const int total = static_cast<int>(rows.size());
    for (int at = 0; at < total; at += kGiveWayFrames) {
        if (givesWay(job))
            return std::nullopt; // its utterance is ended when the decoder is next needed
        const int count = std::min(kGiveWayFrames, total - at);
        if (ps_process_cep(decoder.ps, rows.data() + at, count, FALSE, FALSE) < 0)
            return std::nullopt;
    }
    decoder.endUtterance();
    return decoder.hypothesis();
}

} // namespace Platform
