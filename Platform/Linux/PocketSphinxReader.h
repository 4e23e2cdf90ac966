#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Platform {

struct PocketSphinxDecoder;

// Reads a live stream's settled utterances again, as a whole recording is read, on a thread and
// a decoder of its own: the stream goes on decoding the sound as it comes while they are read,
// and at the end of a recording only what is still being read is waited for. First readings
// come before later ones (an utterance read again with more of the recording's sound): a later
// one gives way to a first one, and once the recording's text is awaited.
class PocketSphinxReader {
public:
    // A reading asked for, and its answer.
    struct Job {
        std::uint64_t stream = 0;
        std::size_t piece = 0;
        std::shared_ptr<const std::vector<float>> features;
        std::vector<float> mean;
        int frames = 0;
        int readWith = 0;
        bool first = false;
    };
    struct Reading {
        std::size_t piece = 0;
        int readWith = 0;
        // Nothing when it was not read: it gave way, or the decoder failed.
        std::optional<QString> words;
    };

    // A decoder of the model folder's is loaded on the reader's thread once a stream is about
    // to start or a reading is asked for (which then waits for it, and is answered unread
    // should the load fail), and released again after `releaseAfter` with nothing to read.
    static constexpr std::chrono::minutes kReleaseAfter { 5 };
    explicit PocketSphinxReader(
        const QString& directory, std::chrono::milliseconds releaseAfter = kReleaseAfter);
    ~PocketSphinxReader();
    PocketSphinxReader(const PocketSphinxReader&) = delete;
    PocketSphinxReader& operator=(const PocketSphinxReader&) = delete;

    // Reads piece `piece` of stream `stream` from its features (as the decoder's front end
    // made them, frame after frame), normalised by `mean` (the stream's, over `readWith` frames
    // of sound). What was asked for an earlier stream is dropped.
    void read(std::uint64_t stream, std::size_t piece, std::shared_ptr<const std::vector<float>> features,
        std::vector<float> mean, int readWith, bool first);
    // A stream starts: the decoder is loaded now, should it not be.
    void prepare();
    // Whether the decoder is loaded.
    bool loaded();
    // Later readings, waiting or under way, give way until the next stream. Any thread.
    void hurry();
    // The readings of `stream` done since it last asked; with a `wait`, once nothing of it is
    // waiting or being read, or once the wait is over: what is still waiting is then not read.
    std::vector<Reading> take(std::uint64_t stream, std::chrono::milliseconds wait = {});
    // Everything asked is dropped; what is being read stops.
    void drop();

    // The last first reading of `stream` still waiting, taken off the reader for another
    // decoder to read: the stream's own, idle once the recording has ended.
    std::optional<Job> claimLast(std::uint64_t stream);
    // Reads `job` with `decoder`, as a whole recording is read. Nothing when it gave way (as
    // soon as `givesWay` says so) or the decoder failed.
    static std::optional<QString> decode(
        PocketSphinxDecoder& decoder, const Job& job, const std::function<bool()>& givesWay);

private:
    void run(QString directory);
    static std::unique_ptr<PocketSphinxDecoder> load(const QString& directory);
    std::optional<Job> next();
    bool givesWay(const Job& job) const;

    const std::chrono::milliseconds m_releaseAfter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    std::vector<Reading> m_done;
    std::uint64_t m_stream = 0;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_wanted = false;
    bool m_loaded = false;
    std::atomic<bool> m_hurried { false };
    // A first reading waits: a later one under way gives way to it, and is asked again later.
    std::atomic<bool> m_firstWaiting { false };
    // Set while the reading under way is to stop: its stream was dropped or the reader ends.
    std::atomic<bool> m_cancelled { false };
    std::thread m_thread;
};

} // namespace Platform
