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
// An open utterance is read ahead once the stream's mean counts this much sound (half a second).
constexpr int kAheadSound = 50;
// Read ahead this far (three seconds) with a mean of this much sound (ten seconds), it is not read
// again from its start with a newer mean: that reading would not catch up before the utterance
// settles (at three times the pace of speech it takes half as long again as what it has read), and
// would leave more to read then, not less; and the mean moves little by then. Early in a recording
// it moves fast, and what was read with it is misheard.
constexpr int kAheadAfreshFrames = 300;
constexpr int kAheadSettledSound = 1000;
// A reading's end (the decoder's second pass over the words it found) takes about a fifth of the
// time its frames took: a reading whose utterance has an answer already counts it when judged by
// its pace so far. (A first reading does not: its live words would stand, and one judged near the
// end of its wait is let go on.)
constexpr double kEndWork = 0.2;

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

PocketSphinxReader::PocketSphinxReader(const QString& directory, std::chrono::milliseconds releaseAfter)
    : m_releaseAfter(releaseAfter)
    , m_thread([this, directory] { run(directory); })
    , m_aheadThread([this, directory] { runAhead(directory); })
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
    m_aheadCancelled = true;
    m_changed.notify_all();
    m_thread.join();
    m_aheadThread.join();
}

// The decoder reading ahead is loaded when a stream starts (or an utterance is handed over
// before), and let go as the reader's own is.
void PocketSphinxReader::runAhead(QString directory)
{
    std::unique_ptr<PocketSphinxDecoder> decoder;
    bool failed = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!decoder) {
            m_changed.wait(
                lock, [&] { return m_stopping || m_aheadWanted || (!failed && m_ahead.stream != 0); });
            if (m_stopping)
                return;
            m_aheadWanted = false;
            lock.unlock();
            QString error;
            auto loaded = PocketSphinxDecoder::load(directory, &error);
            if (!loaded) // the reader's own load says why
                qCDebug(lcSpeechEngine, "nothing is read ahead: %s", qPrintable(error));
            lock.lock();
            failed = !loaded;
            decoder = std::move(loaded);
            m_aheadLoaded = decoder != nullptr;
            continue;
        }
        const auto due = [&] {
            return m_stopping
                || (!m_heldBack
                    && (aheadJob() != m_waiting.end() || m_interim || aheadDue(decoder->width)
                        || neededJob() != m_waiting.end()));
        };
        if (!m_changed.wait_for(lock, m_releaseAfter, due)) {
            m_aheadLoaded = false;
            m_read = {};
            m_ahead.stream = 0;
            lock.unlock();
            decoder.reset();
            qCDebug(lcSpeechEngine, "the decoder reading ahead is released");
            lock.lock();
            continue;
        }
        if (m_stopping)
            return;
        // An utterance that has settled comes before the one being spoken, and that before the
        // needed readings the reader's own decoder has not come to.
        if (aheadJob() != m_waiting.end())
            finishAheadJob(*decoder, lock);
        else if (m_interim)
            finishInterim(*decoder, lock);
        else if (aheadDue(decoder->width))
            readAheadStep(*decoder, lock);
        else
            readNeeded(*decoder, lock);
    }
}

// The longest needed reading waiting (the first of equals): what each decoder takes first, so that
// the utterances a stream handed over, read three at a time, end together rather than a long one
// read last and alone. The decoder reading ahead reads them once it has nothing of its own. The
// mutex is held.
std::deque<PocketSphinxReader::Job>::iterator PocketSphinxReader::neededJob()
{
    auto longest = m_waiting.end();
    for (auto job = m_waiting.begin(); job != m_waiting.end(); ++job) {
        if (job->needed && !finishes(*job) && (longest == m_waiting.end() || job->frames > longest->frames))
            longest = job;
    }
    return longest;
}

// A needed reading on the decoder reading ahead, the mutex held but while it is read: what it had
// read ahead is left (it starts again afresh should more come).
void PocketSphinxReader::readNeeded(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock)
{
    const auto chosen = neededJob();
    Job job = std::move(*chosen);
    m_waiting.erase(chosen);
    m_firstWaiting = firstWaiting();
    m_read = {};
    m_aheadBusy = true;
    m_aheadBusyNeeded = true;
    lock.unlock();
    QElapsedTimer timer;
    timer.start();
    auto words = decode(decoder, job, [this](double) { return m_aheadCancelled.load(); });
    qCDebug(lcSpeechEngine, "%s an utterance of %.2f s handed over in %lld ms",
        words ? "read" : "did not read", double(job.frames) / 100, timer.elapsed());
    lock.lock();
    m_aheadBusy = false;
    m_aheadBusyNeeded = false;
    m_aheadCancelled = false;
    if (job.stream == m_stream)
        m_done.push_back({ job.piece, job.readWith, std::move(words) });
    m_changed.notify_all();
}

void PocketSphinxReader::read(std::uint64_t stream, std::size_t piece,
    std::shared_ptr<const std::vector<float>> features, std::vector<float> mean, int readWith, bool first,
    bool needed)
{
    {
        std::lock_guard lock(m_mutex);
        switchTo(stream);
        const int frames = static_cast<int>(features->size() / std::max<std::size_t>(1, mean.size()));
        m_waiting.push_back(
            { stream, piece, std::move(features), std::move(mean), frames, readWith, first, false, needed });
        m_firstWaiting = firstWaiting();
    }
    m_changed.notify_all();
}

// What was asked for another stream is dropped. The mutex is held.
void PocketSphinxReader::switchTo(std::uint64_t stream)
{
    if (stream == m_stream)
        return;
    m_stream = stream;
    forgetStream();
    m_hurried = false;
}

// Nothing asked so far is read any more; what is being read stops. The mutex is held.
void PocketSphinxReader::forgetStream()
{
    m_ahead.stream = 0;
    m_waiting.clear();
    m_interim.reset();
    m_done.clear();
    m_firstWaiting = false;
    m_cancelled = m_busy;
    m_aheadCancelled = m_aheadBusy;
}

void PocketSphinxReader::hurry()
{
    m_hurriedAt = steadyMs();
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
        awaitWithin(wait, lock);
        const auto done = [this] { return m_waiting.empty() && !m_busy && !m_aheadBusy; };
        const bool allRead = m_changed.wait_for(lock, wait, done);
        m_awaitedUntil = 0;
        if (!allRead) {
            // What is left is not read, but for the needed readings: the readings under way stop
            // within a tenth of a second of their sound.
            std::erase_if(m_waiting, [](const Job& job) { return !job.needed; });
            m_firstWaiting = firstWaiting();
            m_cancelled = m_busy && !m_busyNeeded;
            m_aheadCancelled = m_aheadBusy && !m_aheadBusyNeeded;
            m_changed.notify_all();
            m_changed.wait(lock, done);
        }
        qCDebug(lcSpeechEngine, "waited %lld ms for the second readings", timer.elapsed());
    }
    return std::exchange(m_done, {});
}

void PocketSphinxReader::readAhead(std::uint64_t stream, std::size_t piece, int from,
    std::vector<float> values, std::vector<float> mean, int readWith)
{
    {
        std::lock_guard lock(m_mutex);
        switchTo(stream);
        if (m_ahead.stream != stream || m_ahead.piece != piece || from == 0)
            m_ahead = { stream, piece, ++m_aheadGeneration, {}, {}, 0 };
        const std::size_t width = std::max<std::size_t>(1, mean.size());
        if (static_cast<std::size_t>(from) != m_ahead.values.size() / width) {
            // Frames went missing: it is read when it settles, as any other.
            m_ahead.stream = 0;
            return;
        }
        m_ahead.values.insert(m_ahead.values.end(), values.begin(), values.end());
        m_ahead.mean = std::move(mean);
        m_ahead.readWith = readWith;
    }
    m_changed.notify_all();
}

int PocketSphinxReader::readAheadOf(std::uint64_t stream, std::size_t piece, int frames, int readWith)
{
    std::lock_guard lock(m_mutex);
    return m_stream == stream && fits(stream, piece, frames, readWith) ? m_read.fed : 0;
}

void PocketSphinxReader::drop()
{
    {
        std::lock_guard lock(m_mutex);
        forgetStream();
        m_heldBack = false;
        m_awaitedUntil = 0;
        m_stream = 0; // no stream's
    }
    m_changed.notify_all();
}

void PocketSphinxReader::awaitWithin(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    awaitWithin(wait, lock);
}

void PocketSphinxReader::awaitWithin(std::chrono::milliseconds wait, std::unique_lock<std::mutex>&)
{
    m_awaitedUntil = steadyMs() + wait.count();
    if (std::exchange(m_heldBack, false))
        m_changed.notify_all();
}

void PocketSphinxReader::holdBack(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_heldBack == held)
            return;
        m_heldBack = held;
    }
    m_changed.notify_all();
}

// A reading under way, held back, waits here between two of its looks.
void PocketSphinxReader::waitWhileHeldBack(const std::atomic<bool>& cancelled)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_heldBack || m_stopping || cancelled; });
}

void PocketSphinxReader::prepare()
{
    {
        std::lock_guard lock(m_mutex);
        m_wanted = true;
        m_aheadWanted = true;
    }
    m_changed.notify_all();
}

bool PocketSphinxReader::loaded()
{
    std::lock_guard lock(m_mutex);
    return m_loaded || m_aheadLoaded;
}

bool PocketSphinxReader::reads()
{
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

void PocketSphinxReader::run(QString directory)
{
    std::unique_ptr<PocketSphinxDecoder> decoder;
    bool failed = false;
    std::unique_lock lock(m_mutex);
    const auto called = [this] { return m_stopping || m_wanted || (!m_heldBack && readerHasWork()); };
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
        // Settled: nothing more of it comes.
        if (job->first && m_ahead.stream == job->stream && m_ahead.piece == job->piece)
            m_ahead.stream = 0;
        m_busy = true;
        m_busyNeeded = job->needed;
        m_busyStream = job->stream;
        m_busyPiece = job->piece;
        m_busyAnswered = false;
        if (readAheadShort(*job)) {
            m_interim = *job;
            m_changed.notify_all();
        }
        lock.unlock();
        QElapsedTimer timer;
        timer.start();
        bool putBack = false;
        auto words = decoder ? decode(*decoder, *job,
                         [&](double done) {
                             waitWhileHeldBack(m_cancelled);
                             putBack = givesWayToFirst(*job);
                             return putBack || givesWay(*job, done, timer.elapsed());
                         })
                             : std::nullopt;
        qCDebug(lcSpeechEngine, "%s an utterance of %.2f s again in %lld ms%s",
            putBack     ? "put back"
                : words ? "read"
                        : "did not read",
            double(job->frames) / 100, timer.elapsed(),
            job->exact       ? " (with all its sound)"
                : job->first ? ""
                             : " (with more sound)");
        lock.lock();
        m_busy = false;
        m_busyNeeded = false;
        m_cancelled = false;
        if (putBack && job->stream == m_stream && !m_hurried) {
            // Read as soon as the first reading is: before the later ones asked after it.
            m_waiting.push_front(std::move(*job));
            m_changed.notify_all();
            continue;
        }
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
    // What was read ahead is the other decoder's to finish. A needed reading comes first: the
    // others have words to stand for them.
    auto first = neededJob();
    if (first == m_waiting.end())
        first = std::find_if(m_waiting.begin(), m_waiting.end(),
            [this](const Job& job) { return job.first && !finishes(job); });
    if (first == m_waiting.end())
        first = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Job& job) { return !job.first; });
    if (first == m_waiting.end())
        return std::nullopt;
    Job job = std::move(*first);
    m_waiting.erase(first);
    m_firstWaiting = firstWaiting();
    return job;
}

// Whether a first reading waits for the reader's decoder. The mutex is held.
bool PocketSphinxReader::firstWaiting() const
{
    return std::any_of(
        m_waiting.begin(), m_waiting.end(), [this](const Job& job) { return job.first && !finishes(job); });
}

bool PocketSphinxReader::readerHasWork() const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [this](const Job& job) { return !finishes(job); });
}

std::deque<PocketSphinxReader::Job>::iterator PocketSphinxReader::aheadJob()
{
    return std::find_if(m_waiting.begin(), m_waiting.end(), [this](const Job& job) { return finishes(job); });
}

// A later reading stops for a first one that waits for this decoder, and is read again right
// after it: given up, its utterance would keep what it was read with until the stream next
// settles one, and the text awaited at the release would not wait for it.
bool PocketSphinxReader::givesWayToFirst(const Job& job) const
{
    return !job.first && !job.exact && !job.needed && !m_cancelled && !m_hurried && m_firstWaiting;
}

// An exact reading goes on for a moment once the text is awaited, but not when it would not be
// done by then (judged by how fast it has gone so far).
bool PocketSphinxReader::givesWay(const Job& job, double done, std::int64_t elapsedMs) const
{
    if (m_cancelled)
        return true;
    if (job.needed)
        return false;
    // A first reading whose interim answer is in is waited for as an exact one.
    if (job.exact || (job.first && m_busyAnswered))
        return overrunsExactWait(done, elapsedMs);
    return job.first ? overrunsAwait(done, elapsedMs) : m_hurried.load();
}

// Once the text is awaited, whether a reading whose utterance has an answer already would not be
// done `kExactAwaited` after that.
bool PocketSphinxReader::overrunsExactWait(double done, std::int64_t elapsedMs) const
{
    if (!m_hurried)
        return false;
    const std::int64_t left = kExactAwaited.count() - (steadyMs() - m_hurriedAt);
    const double withEnd = done / (1 + kEndWork);
    return left <= 0 || done <= 0
        || static_cast<double>(elapsedMs) * (1 - withEnd) / withEnd > static_cast<double>(left);
}

// A first reading still under way when the text is awaited is waited for, but not when it would
// not be done by the end of the wait: its live words then stand at once rather than then.
bool PocketSphinxReader::overrunsAwait(double done, std::int64_t elapsedMs) const
{
    const std::int64_t until = m_awaitedUntil;
    return until != 0 && wouldOverrun(done, elapsedMs, until - steadyMs());
}

bool PocketSphinxReader::wouldOverrun(double done, std::int64_t elapsedMs, std::int64_t leftMs)
{
    if (leftMs <= 0)
        return true;
    if (elapsedMs < kJudgedAfter.count() || done <= 0)
        return false;
    return static_cast<double>(elapsedMs) * (1 - done) / done > static_cast<double>(leftMs);
}

std::optional<PocketSphinxReader::Job> PocketSphinxReader::claim(std::uint64_t stream, bool neededOnly)
{
    std::lock_guard lock(m_mutex);
    if (stream != m_stream)
        return std::nullopt;
    // What was read ahead is the other decoder's to finish. The longest needed reading comes
    // first, as on the reader's decoders.
    auto chosen = neededJob();
    if (chosen == m_waiting.end() && !neededOnly) {
        const auto last = std::find_if(m_waiting.rbegin(), m_waiting.rend(),
            [this](const Job& job) { return job.first && !finishes(job); });
        if (last != m_waiting.rend())
            chosen = std::next(last).base();
    }
    if (chosen == m_waiting.end())
        return std::nullopt;
    Job job = std::move(*chosen);
    m_waiting.erase(chosen);
    m_firstWaiting = firstWaiting();
    return job;
}

std::optional<QString> PocketSphinxReader::decode(
    PocketSphinxDecoder& decoder, const Job& job, const GivesWay& givesWay)
{
    if (givesWay(0))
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
        if (givesWay(static_cast<double>(at) / total))
            return std::nullopt; // its utterance is ended when the decoder is next needed
        const int count = std::min(kGiveWayFrames, total - at);
        if (ps_process_cep(decoder.ps, rows.data() + at, count, FALSE, FALSE) < 0)
            return std::nullopt;
    }
    decoder.endUtterance();
    return decoder.hypothesis();
}

// Whether the open utterance has frames to read ahead, or is to be read again from its start
// with the stream's latest mean (once caught up, and only while the text is not awaited).
bool PocketSphinxReader::aheadDue(int width) const
{
    if (m_ahead.stream == 0 || m_ahead.stream != m_stream || m_ahead.readWith < kAheadSound
        || m_ahead.mean.size() != static_cast<std::size_t>(width))
        return false;
    const int frames = static_cast<int>(m_ahead.values.size() / static_cast<std::size_t>(width));
    if (m_read.generation != m_ahead.generation)
        return frames > 0;
    if (m_read.failed)
        return false;
    if (!m_read.open || m_read.fed < frames)
        return frames > 0;
    return !m_hurried && (frames < kAheadAfreshFrames || m_read.readWith < kAheadSettledSound)
        && static_cast<qint64>(m_ahead.readWith) * 19 > static_cast<qint64>(m_read.readWith) * 20;
}

// A tenth of a second of the open utterance read ahead, the mutex held but while it is read.
void PocketSphinxReader::readAheadStep(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock)
{
    const auto width = static_cast<std::size_t>(decoder.width);
    const int frames = static_cast<int>(m_ahead.values.size() / width);
    if (m_read.generation != m_ahead.generation) {
        m_read = {};
        m_read.generation = m_ahead.generation;
        m_read.stream = m_ahead.stream;
        m_read.piece = m_ahead.piece;
    } else if (m_read.open && m_read.fed >= frames) {
        m_read.open = false; // caught up with a mean the stream has left behind: again
    }
    const bool start = !m_read.open;
    if (start) {
        m_read.mean = m_ahead.mean;
        m_read.readWith = m_ahead.readWith;
        m_read.fed = 0;
        // Open from now on: an utterance that settles while this step is read is this
        // decoder's to finish, not the reader's to read whole beside it.
        m_read.open = true;
    }
    const int count = std::min(kGiveWayFrames, frames - m_read.fed);
    std::vector<float> values(m_ahead.values.begin() + static_cast<std::ptrdiff_t>(m_read.fed * width),
        m_ahead.values.begin() + static_cast<std::ptrdiff_t>((m_read.fed + count) * width));
    lock.unlock();
    std::vector<mfcc_t*> rows = PocketSphinxFeatures::normalisedRows(values, decoder.width, m_read.mean, 0);
    bool fed = !rows.empty();
    {
        PocketSphinxNormalisationOff normalised(decoder.feat());
        if (fed && start)
            fed = decoder.startUtterance();
        if (fed)
            fed = ps_process_cep(decoder.ps, rows.data(), count, FALSE, FALSE) >= 0;
    }
    lock.lock();
    m_read.open = fed;
    m_read.failed = !fed;
    if (fed) {
        m_read.fed += count;
        m_read.last.assign(values.end() - static_cast<std::ptrdiff_t>(width), values.end());
    }
    // A first reading waiting for what was read ahead before is the reader's decoder's now.
    if (start || !fed)
        m_changed.notify_all();
}

// Whether the utterance read ahead is that piece, `frames` long, read with nearly the sound it is
// to be read with.
bool PocketSphinxReader::fits(std::uint64_t stream, std::size_t piece, int frames, int readWith) const
{
    return m_read.open && m_read.stream == stream && m_read.piece == piece && m_read.fed <= frames
        && frames >= static_cast<int>(kWordFrames)
        && static_cast<qint64>(m_read.readWith) * 20 >= static_cast<qint64>(readWith) * 19;
}

bool PocketSphinxReader::finishes(const Job& job) const
{
    return job.first && fits(job.stream, job.piece, job.frames, job.readWith);
}

// The first reading of the utterance read ahead, which has settled: answered from what was
// read ahead, and asked again with all the sound when it was read ahead with less. The mutex is
// held but while it is read.
void PocketSphinxReader::finishAheadJob(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock)
{
    const auto chosen = aheadJob();
    Job job = std::move(*chosen);
    m_waiting.erase(chosen);
    m_firstWaiting = firstWaiting();
    if (m_ahead.stream == job.stream && m_ahead.piece == job.piece)
        m_ahead.stream = 0; // settled: nothing more of it comes
    const int readWith = m_read.readWith;
    std::optional<QString> words = finishRead(decoder, job, lock);
    if (job.stream == m_stream) {
        if (words && readWith < job.readWith) {
            Job exact = job;
            exact.first = false;
            exact.exact = true;
            exact.needed = false; // its first answer stands for it
            m_waiting.push_back(std::move(exact));
        }
        m_done.push_back({ job.piece, readWith, std::move(words) });
    }
    m_changed.notify_all();
}

// Whether the utterance read ahead is that of `job`, a first reading the reader's decoder reads
// whole because it was read ahead with less sound than `job` asks for (the stream's mean moves
// fastest early in a recording, and the reading ahead starts afresh each time it has caught up):
// the decoder reading ahead then finishes what it read, for an answer that stands until the one
// asked for is in. Read whole, a long utterance takes longer than a short dictation's rest, and
// the text would wait for it at the release. The mutex is held.
bool PocketSphinxReader::readAheadShort(const Job& job) const
{
    return job.first && !job.needed && m_read.open && !m_read.failed && m_read.stream == job.stream
        && m_read.piece == job.piece && m_read.fed > 0 && m_read.fed <= job.frames
        && job.frames >= static_cast<int>(kWordFrames)
        && static_cast<qint64>(m_read.readWith) * 2 >= job.readWith;
}

// That answer, the mutex held but while it is read: not when the reading asked for is done by
// now, or what was read ahead has gone on to another utterance.
void PocketSphinxReader::finishInterim(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(*m_interim);
    m_interim.reset();
    const auto underWay = [&] { return m_busy && m_busyStream == job.stream && m_busyPiece == job.piece; };
    if (!underWay() || !readAheadShort(job))
        return;
    const int readWith = m_read.readWith;
    std::optional<QString> words = finishRead(decoder, job, lock);
    if (words && job.stream == m_stream) {
        m_done.push_back({ job.piece, readWith, std::move(words), true });
        // Read with most of the sound, it stands at the release rather than keep the user
        // waiting for the whole reading; with less, it stands only when that one overruns.
        m_busyAnswered
            = underWay() && static_cast<qint64>(readWith) * 5 >= static_cast<qint64>(job.readWith) * 4;
    }
    m_changed.notify_all();
}

// What was read ahead, finished as `job`, the mutex held but while it is read (see `finishAhead`).
std::optional<QString> PocketSphinxReader::finishRead(
    PocketSphinxDecoder& decoder, const Job& job, std::unique_lock<std::mutex>& lock)
{
    const int readWith = m_read.readWith;
    const int fed = m_read.fed;
    m_aheadBusy = true;
    m_aheadBusyNeeded = job.needed;
    lock.unlock();
    QElapsedTimer timer;
    timer.start();
    std::optional<QString> words = finishAhead(decoder, job);
    qCDebug(lcSpeechEngine,
        "%s an utterance of %.2f s read ahead (%.2f s of it) with %d%% of its sound in %lld ms",
        words ? "finished" : "did not finish", double(job.frames) / 100, double(fed) / 100,
        int(100 * static_cast<qint64>(readWith) / std::max(1, job.readWith)), timer.elapsed());
    lock.lock();
    m_read.open = false;
    m_aheadBusy = false;
    m_aheadBusyNeeded = false;
    m_aheadCancelled = false;
    return words;
}

// The utterance read ahead, settled as `job`: its frames not read yet, the end's padding and
// the end. Answers as `decode` does.
std::optional<QString> PocketSphinxReader::finishAhead(PocketSphinxDecoder& decoder, const Job& job)
{
    const auto width = static_cast<std::size_t>(decoder.width);
    std::vector<mfcc_t> values(
        job.features->begin() + static_cast<std::ptrdiff_t>(m_read.fed * width), job.features->end());
    std::vector<mfcc_t*> rows = PocketSphinxFeatures::normalisedRows(values, decoder.width, m_read.mean, 0);
    std::vector<mfcc_t> last = m_read.last;
    mfcc_t* padding = rows.empty() ? last.data() : rows.back();
    rows.insert(rows.end(), static_cast<std::size_t>(decoder.window), padding);
    PocketSphinxNormalisationOff normalised(decoder.feat());
    const int total = static_cast<int>(rows.size());
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at < total; at += kGiveWayFrames) {
        waitWhileHeldBack(m_aheadCancelled);
        if (m_aheadCancelled
            || (!job.needed && overrunsAwait(static_cast<double>(at) / total, timer.elapsed())))
            return std::nullopt;
        const int count = std::min(kGiveWayFrames, total - at);
        if (ps_process_cep(decoder.ps, rows.data() + at, count, FALSE, FALSE) < 0)
            return std::nullopt;
    }
    decoder.endUtterance();
    return decoder.hypothesis();
}

} // namespace Platform
