/*
 * Cuts one continuous stretch out of a text, from the first to the last word whose midpoint is in
 * range, and widens it over adjoining punctuation.
 */
#include "Quillvox/Services/Speech/SpeechTranscriptSlice.h"

namespace SpeechTranscriptSlice {

namespace {

bool isOpeningMark(QChar c)
{
    static const QString marks = QStringLiteral("\u201C\u2018\u00AB([{");
    return marks.contains(c);
}

bool isClosingMark(QChar c)
{
    static const QString marks
        = QStringLiteral(".,!?;:\u2026\uFF0C\u3002\uFF01\uFF1F\uFF1B\uFF1A\u3001)]}\u201D\u2019\u00BB\"'");
    return marks.contains(c);
}

bool onScalarBoundary(const QString& text, qsizetype index)
{
    // An index that points at a low surrogate would split a character in two.
    return index <= 0 || index >= text.size() || !text.at(index).isLowSurrogate();
}

bool fits(const QString& text, const Word& word)
{
    const qsizetype end = word.position + word.length;
    return word.position >= 0 && word.length >= 0 && end <= text.size()
        && onScalarBoundary(text, word.position) && onScalarBoundary(text, end);
}

} // namespace

QString text(const QString& text, const QList<Word>& words, double from, double until)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i].midpoint >= from && words[i].midpoint < until) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {};
    const Word& firstWord = words[first];
    const Word& lastWord = words[last];
    // Only the two outer words are checked, since the cut depends on their ends.
    if (!fits(text, firstWord) || !fits(text, lastWord))
        return {};
    const qsizetype lastEnd = lastWord.position + lastWord.length;
    if (lastEnd < firstWord.position)
        return {};

    // When the very first word is kept, the cut begins at 0, so anything written before it stays.
    qsizetype start = 0;
    if (first > 0) {
        const Word& previous = words[first - 1];
        const qsizetype floor = previous.position + previous.length;
        start = firstWord.position;
        // Stops at the previous word's end. In "yes (no), ok", keeping only "no" moves the start
        // from 5 to 4 and the end from 7 to 9, giving "(no),".
        while (start > floor && start > 0 && isOpeningMark(text.at(start - 1)))
            --start;
    }

    qsizetype ceiling = text.size();
    if (last + 1 < words.size()) {
        ceiling = words[last + 1].position;
        // A next word that begins inside the last kept one means the places are inconsistent, so
        // nothing is returned.
        if (ceiling < lastEnd)
            return {};
    }
    qsizetype end = lastEnd;
    while (end < ceiling && isClosingMark(text.at(end)))
        ++end;
    return text.mid(start, end - start).trimmed();
}

} // namespace SpeechTranscriptSlice
