#pragma once

#include "Platform/Linux/PocketSphinxReader.h"
#include "Platform/SpeechEngine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace Platform {

struct PocketSphinxDecoder;

// The speech engine over pocketsphinx with its US-English model. A model folder holds the
// acoustic model in "en-us/", the language model "en-us.lm.bin" and the pronunciation
// dictionary "cmudict-en-us.dict", as the pocketsphinx-en-us package lays them out.
//
// One decoder serves both roads. A whole recording is normalised over all of its sound (the
// model's cepstral mean over the recording), computed here from the recording's features and
// then decoded a second at a time, so that it can be cancelled and still gives the text a
// single whole-recording call gives. A live stream normalises as the sound comes, starting
// from the estimate of the recordings heard before (with none yet, from the model's own) and
// following the mean of what it hears as it goes (its frames stay normalised by the start, and
// the model's means move instead); the end of each utterance it settles scores the utterance by
// the mean of all the sound heard so far. Each utterance a stream settles is decoded once
// more as a whole recording is, normalised over all the sound of the recording heard so far, and
// read again when the stream has heard twice as much: the words shown live stay as they were,
// and the settled result's transcript, the recording's text so far, reads as the file would.
// These second readings are a reader's, with a decoder and a thread of its own, so that the
// stream keeps up with the sound meanwhile. A long utterance is cut at a quiet point so that its
// part so far is read while the user speaks. At the end of a recording the readings still under
// way are waited for, and its last utterance is read again only when it is short. While the
// stream is behind the sound the reader waits, so that the stream can catch up; still behind
// once the text is awaited, the stream hands what is left to the reader undecoded (`handOver`).
class PocketSphinxEngine final : public SpeechEngine {
public:
    static constexpr double kSampleRate = 16000;
    // The readings still under way or waiting when a recording ends are waited for this long;
    // what is not read by then keeps its live words. A machine at rest reads them well within
    // it; one too busy to would keep the user waiting for seconds.
    static constexpr std::chrono::milliseconds kReadingsAwaited { 1500 };

    explicit PocketSphinxEngine(std::chrono::milliseconds readingsAwaited = kReadingsAwaited);
    ~PocketSphinxEngine() override;

    std::optional<QString> loadModel(const QString& directory) override;
    bool isLoaded() const override;
    QList<QString> languages() const override;
    std::optional<SpeechRecognition> recognize(SpeechAudio& audio, const QString& languageHint,
        const CancellationToken& cancel, const ResultHandler& onResult, QString* error) override;
    std::optional<QString> beginStream(double sampleRate) override;
    std::optional<QList<SpeechRecognition>> feedStream(
        const float* samples, std::size_t count, QString* error) override;
    std::optional<SpeechRecognition> settleStream(QString* error) override;
    std::optional<QList<SpeechRecognition>> finishStream(QString* error) override;
    void endStream() override;
    void setFallenBehind(bool behind) override;
    void hurry() override;
    std::vector<float> normalisation() const override;
    void setNormalisation(const std::vector<float>& estimate) override;

    // Sends the engine's own messages to our log at debug level: they are the engine's
    // chatter, and every failure that matters reaches the caller as an answer. Done once per
    // process (pocketsphinx's log is process-wide); every engine calls it.
    static void quietEngineLog();

private:
    struct Stream;
    struct Piece;

    SpeechRecognition utteranceResult(double offsetSeconds, bool final, bool startsText) const;
    bool feedDecoder(const short* pcm, std::size_t count, QList<SpeechRecognition>& results);
    bool feedUtterance(
        const short* pcm, std::size_t count, bool quietPoint, QList<SpeechRecognition>& results);
    void refineEstimate();
    void readAhead();
    SpeechRecognition settle(bool atEnd);
    bool scoreEndByRecordingsMean();
    void endUtterance();
    void followRecordingsMean(const std::vector<float>& liveMove);
    void traceSettled(double seconds, qint64 endMs) const;
    QString readAgain(bool atEnd, const QString& liveWords, bool needed = false);
    bool handsOver() const;
    void handOver();
    bool endsUtterance(bool inSpeech, bool quietPoint) const;
    void handOverUtterance(std::size_t count, bool quietPoint, QList<SpeechRecognition>& results);
    SpeechRecognition settleHandedOver(bool atEnd);
    void takeReadings(std::chrono::milliseconds wait = {});
    void takeReading(PocketSphinxReader::Reading reading);
    QString awaitReadings();
    static QString transcriptOf(const std::vector<Piece>& pieces);
    void keepEstimate();

    std::unique_ptr<PocketSphinxDecoder> m_decoder;
    std::unique_ptr<PocketSphinxReader> m_reader;
    std::unique_ptr<Stream> m_stream;
    std::uint64_t m_streamId = 0;
    std::vector<float> m_estimate;
    const std::chrono::milliseconds m_readingsAwaited;
    bool m_behind = false;
    std::atomic<bool> m_hurried { false };
};

} // namespace Platform
