/*
 * Maps the recorder's failures to a sentence for the user and to a stable name, and reads that
 * name back.
 */
#include "Quillvox/Services/Recording/AudioRecorderError.h"

QString message(AudioRecorderError error)
{
    switch (error) {
    case AudioRecorderError::alreadyRecording:
        return QStringLiteral("Quillvox is already recording.");
    case AudioRecorderError::noInputAvailable:
        return QStringLiteral("No microphone input is available.");
    case AudioRecorderError::notRecording:
        return QStringLiteral("There is no active recording.");
    }
    // Reached only by a value outside the three enumerators, which gives a null string.
    return {};
}

QString toString(AudioRecorderError error)
{
    switch (error) {
    case AudioRecorderError::alreadyRecording:
        return QStringLiteral("alreadyRecording");
    case AudioRecorderError::noInputAvailable:
        return QStringLiteral("noInputAvailable");
    case AudioRecorderError::notRecording:
        return QStringLiteral("notRecording");
    }
    return {};
}

// Compares against toString() itself, so the two directions cannot drift apart. The match is exact
// and case-sensitive, and a new enumerator must also be added to this list.
std::optional<AudioRecorderError> audioRecorderErrorFromString(const QString& text)
{
    for (auto e : { AudioRecorderError::alreadyRecording, AudioRecorderError::noInputAvailable,
             AudioRecorderError::notRecording }) {
        if (toString(e) == text)
            return e;
    }
    return std::nullopt;
}
