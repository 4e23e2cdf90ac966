/*
 * Walks a text word by word, splitting at white space, and raises chosen first letters in place,
 * so spacing and length stay as they came.
 */
#include "Platform/Linux/SentenceCase.h"

namespace Platform {

namespace {

bool isPronounI(const QString& text, qsizetype at, qsizetype end)
{
    if (text[at] != QLatin1Char('i'))
        return false;
    // The first test keeps at + 1 inside the text: "i" and "i'm" match, "is" does not.
    return end == at + 1 || text[at + 1] == QLatin1Char('\'');
}

} // namespace

QString sentenceCase(const QString& words, bool startsText)
{
    QString text = words;
    bool first = true;
    for (qsizetype at = 0; at < text.size();) {
        if (text[at].isSpace()) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if ((first && startsText) || isPronounI(text, at, end))
            text[at] = text[at].toUpper();
        first = false;
        at = end;
    }
    return text;
}

} // namespace Platform
