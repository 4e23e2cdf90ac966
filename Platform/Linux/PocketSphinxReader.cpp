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

PocketSphinxReader::PocketSphinxReader(const QString& directory, std::chrono::milliseconds releaseAfter)
    : m_releaseAfter(releaseAfter)
    , m_thread([this, directory] { run(directory); })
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
        const int frames = static_cast<int>(features->size() / std::max<std::size_t>(1, mean.size()));
        m_waiting.push_back({ stream, piece, std::move(features), std::move(mean), frames, readWith, first });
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

void PocketSphinxReader::prepare()
{
    {
        std::lock_guard lock(m_mutex);
        m_wanted = true;
    }
    m_changed.notify_all();
}

bool PocketSphinxReader::loaded()
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

void PocketSphinxReader::run(QString directory)
{
    std::unique_ptr<PocketSphinxDecoder> decoder;
    bool failed = false;
    std::unique_lock lock(m_mutex);
    const auto called = [this] { return m_stopping || m_wanted || !m_waiting.empty(); };
    for (;;) {
        if (!decoder) {
            m_changed.wait(lock, called);
        } else if (!m_changed.wait_for(lock, m_releaseAfter, called)) {
            // Nobody has dictated for a while: its memory goes back until the next dictation.
            m_loaded = false;
            lock.unlock();
            decoder.reset();
            qCDebug(lcSpeechEngine, "the reader's decoder is released");
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        // After a failed load, the next is tried when the next stream starts.
        const bool wanted = std::exchange(m_wanted, false);
        if (!decoder && (wanted || !failed)) {
            lock.unlock();
            decoder = load(directory);
            lock.lock();
            m_loaded = decoder != nullptr;
            failed = !decoder;
        }
        auto job = next();
        if (!job)
            continue;
        m_busy = true;
        lock.unlock();
        QElapsedTimer timer;
        timer.start();
        auto words = decoder ? decode(*decoder, *job, [&] { return givesWay(*job); }) : std::nullopt;
        qCDebug(lcSpeechEngine, "%s an utterance of %.2f s again in %lld ms%s",
            words ? "read" : "did not read", double(job->frames) / 100, timer.elapsed(),
            job->first ? "" : " (with more sound)");
        lock.lock();
        m_busy = false;
        m_cancelled = false;
        if (job->stream == m_stream)
            m_done.push_back({ job->piece, job->readWith, std::move(words) });
        m_changed.notify_all();
    }
}

std::unique_ptr<PocketSphinxDecoder> PocketSphinxReader::load(const QString& directory)
{
    QString error;
    QElapsedTimer timer;
    timer.start();
    auto decoder = PocketSphinxDecoder::load(directory, &error);
    if (decoder)
        qCDebug(lcSpeechEngine, "the reader's decoder loaded in %lld ms", timer.elapsed());
    else
        qCWarning(lcSpeechEngine, "Dictations are not read a second time: %s", qPrintable(error));
    return decoder;
}

std::optional<PocketSphinxReader::Job> PocketSphinxReader::next()
{
    if (m_waiting.empty())
        return std::nullopt;
    const auto first
        = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Job& job) { return job.first; });
    const auto chosen = first != m_waiting.end() ? first : m_waiting.begin();
    Job job = std::move(*chosen);
    m_waiting.erase(chosen);
    m_firstWaiting
        = std::any_of(m_waiting.begin(), m_waiting.end(), [](const Job& waiting) { return waiting.first; });
    return job;
}

bool PocketSphinxReader::givesWay(const Job& job) const
{
    return m_cancelled || (!job.first && (m_hurried || m_firstWaiting));
}

std::optional<PocketSphinxReader::Job> PocketSphinxReader::claimLast(std::uint64_t stream)
{
    std::lock_guard lock(m_mutex);
    if (stream != m_stream)
        return std::nullopt;
    const auto last
        = std::find_if(m_waiting.rbegin(), m_waiting.rend(), [](const Job& job) { return job.first; });
    if (last == m_waiting.rend())
        return std::nullopt;
    Job job = std::move(*last);
    m_waiting.erase(std::next(last).base());
    m_firstWaiting
        = std::any_of(m_waiting.begin(), m_waiting.end(), [](const Job& waiting) { return waiting.first; });
    return job;
}

std::optional<QString> PocketSphinxReader::decode(
    PocketSphinxDecoder& decoder, const Job& job, const std::function<bool()>& givesWay)
{
    if (givesWay())
        return std::nullopt;
    std::vector<mfcc_t> values = *job.features;
    if (values.size() < kWordFrames * static_cast<std::size_t>(decoder.width))
        return QString();
    std::vector<mfcc_t*> rows
        = PocketSphinxFeatures::normalisedRows(values, decoder.width, job.mean, decoder.window);
    if (rows.empty())
        return QString();
    PocketSphinxNormalisationOff normalised(decoder.feat());
    if (!decoder.startUtterance())
        return std::nullopt;
    const int total = static_cast<int>(rows.size());
    for (int at = 0; at < total; at += kGiveWayFrames) {
        if (givesWay())
            return std::nullopt; // its utterance is ended when the decoder is next needed
        const int count = std::min(kGiveWayFrames, total - at);
        if (ps_process_cep(decoder.ps, rows.data() + at, count, FALSE, FALSE) < 0)
            return std::nullopt;
    }
    decoder.endUtterance();
    return decoder.hypothesis();
}

} // namespace Platform
