#pragma once

#include "Platform/SpeechEngine.h"

#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

namespace Platform {

// A speech engine a test scripts: what loading answers, what each recognition answers, and
// whether a recognition waits for the test to let it finish. Records what was asked of it.
// Thread-safe: the code under test calls it from its worker thread.
class FakeSpeechEngine final : public SpeechEngine {
public:
    struct Reply {
        std::optional<SpeechRecognition> result; // nothing: fail with `error`
        QString error;
        QList<SpeechRecognition> interims; // handed to the result handler first
    };

    // --- scripting (any thread) ---
    void setLoadError(std::optional<QString> error);
    void setLoadGate(bool held); // a held gate makes loadModel wait until released
    void releaseLoad();
    void queueText(const QString& text);
    void queueReply(Reply reply);
    void queueFailure(const QString& error);
    void setRecognitionGate(bool held); // a held gate makes recognize wait until released
    void releaseRecognition();
    // Lets `count` recognitions or feeds through a held gate.
    void allowThroughGate(int count);

    // Live streams: each feed answers the next queued list of results (none when the queue is
    // empty), or fails with the queued error. Settling answers an empty settled result;
    // finishing answers the finishing results set, or one empty settled result. The
    // recognition gate also holds feeds and finishing.
    void queueStreamResults(QList<SpeechRecognition> results);
    void queueStreamFailure(const QString& error);
    void setFinishResults(QList<SpeechRecognition> results);
    int streamsSettled() const;
    int streamsBegun() const;
    int streamsEnded() const;
    qint64 samplesStreamed() const;
    // For each buffer fed, whether the stream had been told it had fallen behind.
    std::vector<bool> behindAtFeeds() const;
    // Whether the stream under way was hurried.
    bool hurried() const;
    int feedCount() const;

    // --- what was asked ---
    int loadCount() const;
    QStringList loadedDirectories() const;
    int recognizeCount() const;
    bool isRecognizing() const;
    bool isLoading() const;
    struct Call {
        std::size_t samples = 0;
        double sampleRate = 0;
        QString languageHint;
        std::vector<float> audio;
        std::size_t largestRead = 0; // the most samples asked of the audio at once
    };
    QList<Call> calls() const;

    // --- SpeechEngine ---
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

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QString> m_loadError;
    bool m_loadHeld = false;
    bool m_loading = false;
    bool m_loaded = false;
    int m_loadCount = 0;
    QStringList m_loadedDirectories;
    std::deque<Reply> m_replies;
    bool m_recognitionHeld = false;
    int m_allowedThrough = 0;
    bool m_recognizing = false;
    QList<Call> m_calls;
    std::deque<std::variant<QList<SpeechRecognition>, QString>> m_streamReplies;
    std::optional<QList<SpeechRecognition>> m_finishResults;
    int m_streamsBegun = 0;
    int m_streamsEnded = 0;
    int m_streamsSettled = 0;
    std::vector<float> m_normalisation;
    bool m_streaming = false;
    qint64 m_samplesStreamed = 0;
    int m_feeds = 0;
    bool m_behind = false;
    std::vector<bool> m_behindAtFeeds;
    bool m_hurried = false;
};

} // namespace Platform
