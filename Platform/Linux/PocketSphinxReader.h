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
// one under way stops for a first one and starts again after it, and gives way for good once the
// recording's text is awaited. A second thread and decoder read the utterance still being spoken
// ahead (see `readAhead`), so that its first reading is nearly done when it settles; when it was
// read ahead with too little sound, that decoder finishes it for an interim answer while the
// reader's reads it whole.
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
        // Read again with all the sound asked for, after it was answered from what was read
        // ahead with less: goes on for a moment once the text is awaited (see `hurry`).
        bool exact = false;
        // No live words stand for it (the stream handed its sound over undecoded): read to the
        // end however long the text waits for it; only dropping the stream stops it.
        bool needed = false;
    };
    struct Reading {
        std::size_t piece = 0;
        int readWith = 0;
        // Nothing when it was not read: it gave way, or the decoder failed.
        std::optional<QString> words;
        // What was read ahead with less sound, standing while the reading asked for is under way:
        // that one still answers.
        bool interim = false;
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
        std::vector<float> mean, int readWith, bool first, bool needed = false);
    // A stream starts: the decoder is loaded now, should it not be.
    void prepare();
    // Whether a decoder of the reader's is loaded (the one that reads again or the one that
    // reads ahead).
    bool loaded();
    // Whether the decoder that reads again is loaded: only then is a needed reading read by
    // the reader (without it, it is answered unread, as every reading is).
    bool reads();
    // Later readings, waiting or under way, give way until the next stream; an exact reading,
    // or a first one with an interim answer read with four fifths of its sound, once it would
    // not be done `kExactAwaited` after this. Any thread.
    static constexpr std::chrono::milliseconds kExactAwaited { 250 };
    void hurry();
    // The readings of `stream` done since it last asked; with a `wait`, once nothing of it is
    // waiting or being read, or once the wait is over: what is still waiting is then not read
    // (but for needed readings, which are waited for to their end), and a reading that would not
    // be done within the wait at its pace so far gives way at once.
    std::vector<Reading> take(std::uint64_t stream, std::chrono::milliseconds wait = {});
    // Everything asked is dropped; what is being read stops.
    void drop();
    // The text is awaited for `wait` from now on: what is held back is let go, and a reading
    // that would not be done by then at its pace so far gives way (see `take`).
    void awaitWithin(std::chrono::milliseconds wait);
    // While held back, nothing is read (a reading under way pauses at its next look), until
    // let go or the text is awaited: the stream has fallen behind the sound, and on a busy
    // machine our readings slow it down further (they share the processors' caches with it).
    void holdBack(bool held);

    // The frames of `stream`'s open utterance, piece `piece` once settled, from its frame
    // `from` on as they come, with the stream's mean now (over `readWith` frames of sound). With
    // nothing else to read the decoder reading ahead reads them, so that once the utterance
    // settles only its last frames and its end are left: its first reading is then that one when
    // it was read with nearly the sound the stream asks for (nineteen twentieths; read once more
    // with all of it when less, the answer standing until then; with half of it or more, it is
    // read whole, and what was read ahead answers meanwhile), and the reading ahead starts again,
    // once caught up, when the stream has heard a twentieth more (but not once it is three seconds
    // long and its mean counts ten seconds of sound: it would not catch up before the utterance
    // settles, and the mean moves little by then). A new piece or stream starts it afresh.
    void readAhead(std::uint64_t stream, std::size_t piece, int from, std::vector<float> values,
        std::vector<float> mean, int readWith);
    // The frames of that utterance, `frames` long by now, read ahead so far with nearly the
    // sound of `readWith` frames: 0 when it is not read ahead so.
    int readAheadOf(std::uint64_t stream, std::size_t piece, int frames, int readWith);

    // The longest needed reading of `stream` still waiting, else (but with `neededOnly`) its last
    // first reading, taken off the reader for another decoder to read: the stream's own, idle
    // once the recording has ended.
    std::optional<Job> claim(std::uint64_t stream, bool neededOnly = false);
    // Reads `job` with `decoder`, as a whole recording is read. Nothing when it gave way (as
    // soon as `givesWay`, told how far the reading is, says so) or the decoder failed.
    using GivesWay = std::function<bool(double done)>;
    static std::optional<QString> decode(
        PocketSphinxDecoder& decoder, const Job& job, const GivesWay& givesWay);
    // Whether a reading `done` of the way through after `elapsedMs` would not be done within
    // `leftMs` at its pace so far; judged once it has gone on for `kJudgedAfter`, a moment too
    // short to tell by (a busy machine pauses a thread for that long).
    static constexpr std::chrono::milliseconds kJudgedAfter { 100 };
    static bool wouldOverrun(double done, std::int64_t elapsedMs, std::int64_t leftMs);

private:
    // The open utterance as handed over, under the mutex: its frames so far and the stream's
    // latest mean. A new one has a new generation.
    struct Ahead {
        std::uint64_t stream = 0;
        std::size_t piece = 0;
        std::uint64_t generation = 0;
        std::vector<float> values;
        std::vector<float> mean;
        int readWith = 0;
    };
    // How far the decoder reading ahead has read it: changed by its thread only, under the mutex.
    struct AheadRead {
        std::uint64_t generation = 0;
        std::uint64_t stream = 0;
        std::size_t piece = 0;
        std::vector<float> mean;
        int readWith = 0;
        int fed = 0;
        bool open = false; // an utterance of it is open on the decoder
        bool failed = false; // the decoder refused it: not read ahead again
        std::vector<float> last; // the last frame fed, normalised: the end's padding
    };

    void run(QString directory);
    void runAhead(QString directory);
    void switchTo(std::uint64_t stream);
    void forgetStream();
    static std::unique_ptr<PocketSphinxDecoder> load(const QString& directory);
    std::optional<Job> next();
    bool firstWaiting() const;
    bool readerHasWork() const;
    std::deque<Job>::iterator aheadJob();
    std::deque<Job>::iterator neededJob();
    void readNeeded(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock);
    void finishAheadJob(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock);
    bool givesWayToFirst(const Job& job) const;
    bool givesWay(const Job& job, double done, std::int64_t elapsedMs) const;
    bool aheadDue(int width) const;
    void readAheadStep(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock);
    std::optional<QString> finishAhead(PocketSphinxDecoder& decoder, const Job& job);
    std::optional<QString> finishRead(
        PocketSphinxDecoder& decoder, const Job& job, std::unique_lock<std::mutex>& lock);
    bool readAheadShort(const Job& job) const;
    void finishInterim(PocketSphinxDecoder& decoder, std::unique_lock<std::mutex>& lock);
    bool overrunsExactWait(double done, std::int64_t elapsedMs) const;
    bool overrunsAwait(double done, std::int64_t elapsedMs) const;
    void waitWhileHeldBack(const std::atomic<bool>& cancelled);
    void awaitWithin(std::chrono::milliseconds wait, std::unique_lock<std::mutex>& lock);
    bool fits(std::uint64_t stream, std::size_t piece, int frames, int readWith) const;
    bool finishes(const Job& job) const;

    const std::chrono::milliseconds m_releaseAfter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    std::vector<Reading> m_done;
    std::uint64_t m_stream = 0;
    Ahead m_ahead;
    std::uint64_t m_aheadGeneration = 0;
    AheadRead m_read;
    bool m_busy = false;
    bool m_busyNeeded = false; // what the reader's decoder reads is a needed reading
    std::uint64_t m_busyStream = 0; // and whose it is
    std::size_t m_busyPiece = 0;
    // The first reading under way fell short of what was read ahead: the decoder reading ahead
    // finishes that for an answer to stand meanwhile (see `readAheadShort`).
    std::optional<Job> m_interim;
    // That answer is in, read with most of the sound: the reading under way is then waited for
    // as an exact one.
    std::atomic<bool> m_busyAnswered { false };
    bool m_aheadBusy = false; // the decoder reading ahead finishes an utterance
    bool m_aheadBusyNeeded = false; // and it is a needed reading
    bool m_stopping = false;
    bool m_wanted = false;
    bool m_aheadWanted = false;
    bool m_loaded = false;
    bool m_aheadLoaded = false;
    bool m_heldBack = false;
    std::atomic<bool> m_hurried { false };
    std::atomic<std::int64_t> m_hurriedAt { 0 }; // steady clock, ms
    // While the text is awaited (`take` with a wait), when the wait ends: steady clock, ms; 0 else.
    std::atomic<std::int64_t> m_awaitedUntil { 0 };
    // A first reading waits: a later one under way gives way to it, and is asked again later.
    std::atomic<bool> m_firstWaiting { false };
    // Set while the reading under way is to stop: its stream was dropped or the reader ends.
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_aheadCancelled { false }; // the same for the utterance read ahead
    std::thread m_thread;
    std::thread m_aheadThread;
};

} // namespace Platform
