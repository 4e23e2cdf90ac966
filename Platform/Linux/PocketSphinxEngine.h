#pragma once

#include "Platform/SpeechEngine.h"

#include <memory>

namespace Platform {

// The speech engine over pocketsphinx with its US-English model. A model folder holds the
// acoustic model in "en-us/", the language model "en-us.lm.bin" and the pronunciation
// dictionary "cmudict-en-us.dict", as the pocketsphinx-en-us package lays them out.
class PocketSphinxEngine final : public SpeechEngine {
public:
    static constexpr double kSampleRate = 16000;

    // A file engine normalises over a whole recording; a live one as the audio comes.
    enum class Mode { file, live };

    explicit PocketSphinxEngine(Mode mode = Mode::file);
    ~PocketSphinxEngine() override;

    std::optional<QString> loadModel(const QString& directory) override;
    bool isLoaded() const override;
    QList<QString> languages() const override;
    std::optional<SpeechRecognition> recognize(const std::vector<float>& samples, double sampleRate,
        const QString& languageHint, const CancellationToken& cancel, const ResultHandler& onResult,
        QString* error) override;
    std::optional<QString> beginStream(double sampleRate) override;
    std::optional<QList<SpeechRecognition>> feedStream(
        const float* samples, std::size_t count, QString* error) override;
    void endStream() override;

    // Sends the engine's own messages to our log, warnings and worse only. Done once per process
    // (pocketsphinx's log is process-wide); every engine calls it.
    static void quietEngineLog();

private:
    struct Decoder;
    struct Stream;
    SpeechRecognition utteranceResult(double offsetSeconds, bool final) const;

    Mode m_mode;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Stream> m_stream;
};

} // namespace Platform
