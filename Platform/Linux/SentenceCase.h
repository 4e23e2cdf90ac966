#pragma once

#include <QString>

namespace Platform {

// The recogniser hears words, not letters, and gives them in lower case. Text reads in
// sentence case: the pronoun "I" and its contractions ("I'm", "I'll") capitalised, and the
// first word when the text is the start of a transcript.
QString sentenceCase(const QString& words, bool startsText);

} // namespace Platform
