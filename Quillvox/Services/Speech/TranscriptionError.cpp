/*
 * Maps transcription failures to sentences for the user and to short names, and maps a name back
 * to its failure by comparing it with what toString gives, so both directions share one set of
 * names.
 */
#include "Quillvox/Services/Speech/TranscriptionError.h"

QString message(TranscriptionError error)
{
    switch (error) {
    case TranscriptionError::unavailable:
        return QStringLiteral("Speech transcription is unavailable for this language.");
    case TranscriptionError::emptyResult:
        return QStringLiteral("No speech was detected in the recording.");
    case TranscriptionError::timedOut:
        return QStringLiteral("Transcription took too long. Your recording is saved; try again.");
    }
    // Reached only by a value outside the enumeration; the result is a null string.
    return {};
}

QString toString(TranscriptionError error)
{
    switch (error) {
    case TranscriptionError::unavailable:
        return QStringLiteral("unavailable");
    case TranscriptionError::emptyResult:
        return QStringLiteral("emptyResult");
    case TranscriptionError::timedOut:
        return QStringLiteral("timedOut");
    }
    return {};
}

std::optional<TranscriptionError> transcriptionErrorFromString(const QString& text)
{
    // A new enumerator has to be added to this list by hand, or its name yields nullopt.
    for (auto e :
        { TranscriptionError::unavailable, TranscriptionError::emptyResult, TranscriptionError::timedOut }) {
        if (toString(e) == text)
            return e;
    }
    return std::nullopt;
}
