#pragma once

#include <QList>
#include <QString>

// Keeps the part of a piece's recognised text whose words belong to the piece's own stretch,
// with the punctuation that clings to them.
namespace SpeechTranscriptSlice {

struct Word {
    qsizetype position = 0; // in the text, UTF-16 units
    qsizetype length = 0;
    double midpoint = 0; // seconds: the word's start plus half its duration
};

// The words whose midpoint lies in [from, until), cut from the text and trimmed; empty when
// none does or the ranges do not fit the text.
QString text(const QString& text, const QList<Word>& words, double from, double until);

} // namespace SpeechTranscriptSlice
