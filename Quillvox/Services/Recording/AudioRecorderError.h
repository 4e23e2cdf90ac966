#pragma once

#include <QString>
#include <optional>

// The recorder's own failures, with the sentence the user sees.
enum class AudioRecorderError { alreadyRecording, noInputAvailable, notRecording };

QString message(AudioRecorderError error);
QString toString(AudioRecorderError error);
std::optional<AudioRecorderError> audioRecorderErrorFromString(const QString& text);
