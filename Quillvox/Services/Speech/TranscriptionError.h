#pragma once

#include <QString>
#include <optional>

// The failures that belong to transcription as such.
enum class TranscriptionError { unavailable, emptyResult, timedOut };

QString message(TranscriptionError error);
QString toString(TranscriptionError error);
std::optional<TranscriptionError> transcriptionErrorFromString(const QString& text);
