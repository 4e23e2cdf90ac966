#pragma once

#include "Platform/Generation.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Platform {

// One recognised word with its place in the audio, in seconds from the first sample.
struct SpeechWord {
    QString text;
    double start = 0;
    double duration = 0;
};

// A recognition result: the text and its words. Interim results may still change; the final
// one is settled.
struct SpeechRecognition {
    QString text;
    QList<SpeechWord> words;
    bool isFinal = false;
};

// The on-device speech recogniser. An engine is used from one thread at a time (its owner's
// serial queue): loading and recognising block that thread.
class SpeechEngine {
public:
    using ResultHandler = std::function<void(const SpeechRecognition&)>;

    virtual ~SpeechEngine() = default;

    // Loads the model set of a model folder. Answers an error text, or nothing once a model is
    // loaded. A failed load leaves the engine as it was.
    virtual std::optional<QString> loadModel(const QString& directory) = 0;
    virtual bool isLoaded() const = 0;

    // The languages the loaded model recognises (ISO 639-1 codes).
    virtual QList<QString> languages() const = 0;

    // Recognises mono samples at `sampleRate` as one whole recording. `onResult`, when given,
    // sees each result: interim ones where the engine makes them, then the final one. Once
    // `cancel` is set the engine may stop early; its answer then no longer counts. Answers the
    // final result, or nothing with the reason in `error`.
    virtual std::optional<SpeechRecognition> recognize(const std::vector<float>& samples, double sampleRate,
        const QString& languageHint, const CancellationToken& cancel, const ResultHandler& onResult,
        QString* error)
        = 0;

    // Live recognition, a piece of audio at a time, for a preview while recording; one stream at
    // a time. The results a piece produced come back from feedStream: interim ones, and a final
    // one (settled, with its words) where the speaker paused; the stream then goes on with the
    // next utterance. Word times count from the start of the stream.
    virtual std::optional<QString> beginStream(double sampleRate) = 0;
    virtual std::optional<QList<SpeechRecognition>> feedStream(
        const float* samples, std::size_t count, QString* error)
        = 0;
    // Ends the stream; what it still had is dropped.
    virtual void endStream() = 0;
};

} // namespace Platform
