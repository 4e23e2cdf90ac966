#pragma once

#include "Quillvox/Services/Speech/LocalSpeechError.h"
#include "Quillvox/Services/Speech/TranscriptionError.h"

#include <QString>
#include <optional>
#include <utility>
#include <variant>

// Why a speech operation ended without its result: one of our own errors, a cancellation, or
// another error (the engine's, the network's, the file system's) passed on with its own text.
// `message()` is what the user is shown.
struct SpeechFailure {
    std::optional<LocalSpeechError> localSpeech;
    std::optional<TranscriptionError> transcription;
    bool cancelled = false;
    QString otherMessage;

    static SpeechFailure local(LocalSpeechError error) { return { error, std::nullopt, false, {} }; }
    static SpeechFailure of(TranscriptionError error) { return { std::nullopt, error, false, {} }; }
    static SpeechFailure cancellation() { return { std::nullopt, std::nullopt, true, {} }; }
    static SpeechFailure other(const QString& text) { return { std::nullopt, std::nullopt, false, text }; }

    bool is(LocalSpeechError::Code code) const { return localSpeech && localSpeech->code == code; }
    bool is(TranscriptionError error) const { return transcription == error; }

    QString message() const
    {
        if (localSpeech)
            return localSpeech->message();
        if (transcription)
            return ::message(*transcription);
        if (cancelled)
            return QStringLiteral("The transcription was cancelled.");
        return otherMessage;
    }
};

// A value or the failure that took its place.
template <typename T> class SpeechResult {
public:
    SpeechResult(T value)
        : m_content(std::move(value))
    {
    }
    SpeechResult(SpeechFailure failure)
        : m_content(std::move(failure))
    {
    }

    bool ok() const { return std::holds_alternative<T>(m_content); }
    const T& value() const { return std::get<T>(m_content); }
    const SpeechFailure& failure() const { return std::get<SpeechFailure>(m_content); }

private:
    std::variant<T, SpeechFailure> m_content;
};
