#pragma once

#include "Platform/Generation.h"

#include <QList>
#include <QString>
#include <QtGlobal>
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
    // A settled result of a live stream: the recording's text up to here as its transcription
    // has it. An engine may decode each utterance again more carefully than the words it showed
    // live, and read earlier ones again once it has heard more of the recording. Null when the
    // engine has no reading of its own: the recording's text is then the settled texts in turn.
    QString transcript;
};

// A recording handed to the recogniser a piece at a time: one channel at one rate.
class SpeechAudio {
public:
    virtual ~SpeechAudio() = default;
    virtual double sampleRate() const = 0;
    // Reads up to `count` samples into `samples`. Answers the samples read (0 at the end), or -1
    // with the reason in `error`.
    virtual qint64 read(float* samples, qint64 count, QString* error) = 0;
};

// The on-device speech recogniser: one model in memory, serving both whole recordings and the
// live stream of a recording under way. An engine is used from one thread at a time (its
// owner's serial queue): loading and recognising block that thread.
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

    // Recognises a whole recording, which it reads a piece at a time and judges by all of its
    // own sound, as if it had been given in one piece; nothing of an earlier recording carries
    // over. Between pieces it looks at `cancel` and stops once it is set (its answer then no
    // longer counts); `onResult`, when given, sees the text decoded so far after each piece.
    // Answers the final result, or nothing with the reason in `error`. A stream under way ends.
    virtual std::optional<SpeechRecognition> recognize(SpeechAudio& audio, const QString& languageHint,
        const CancellationToken& cancel, const ResultHandler& onResult, QString* error)
        = 0;

    // Live recognition of a recording under way, one stream at a time. The results a piece
    // produced come back from feedStream: interim ones, and a settled one (with its words) where
    // the speaker paused; the stream then goes on with the next utterance. Word times count from
    // the start of the stream.
    virtual std::optional<QString> beginStream(double sampleRate) = 0;
    virtual std::optional<QList<SpeechRecognition>> feedStream(
        const float* samples, std::size_t count, QString* error)
        = 0;
    // Settles the utterance under way as it stands (its text may be empty); the stream goes on.
    virtual std::optional<SpeechRecognition> settleStream(QString* error) = 0;
    // The end of the audio: settles everything fed so far and ends the stream. The results of
    // what was still waiting, the last one settled.
    virtual std::optional<QList<SpeechRecognition>> finishStream(QString* error) = 0;
    // Ends the stream; what it still had is dropped.
    virtual void endStream() = 0;
    // Whether the stream's audio waits behind what is being fed: an engine that reads its
    // settled utterances again may then leave that until it has caught up.
    virtual void setFallenBehind(bool /*behind*/) { }
    // The recording has ended and its text is awaited: second readings of earlier utterances,
    // under way or still to come, give way, and those keep what they were read as. Any thread;
    // the next stream starts without it.
    virtual void hurry() { }

    // Where a stream starts its normalisation of the sound: the engine's estimate from the
    // recordings it has heard, which a program may keep and hand back after the next load so
    // that the first stream need not learn it afresh. Empty when the engine has none.
    virtual std::vector<float> normalisation() const = 0;
    virtual void setNormalisation(const std::vector<float>& estimate) = 0;
};

} // namespace Platform
