/*
 * Keeps settled spans in time order and one unsettled text after them.
 */
#include "Quillvox/Services/Speech/SpeechTranscriptAccumulator.h"

#include <QStringList>
#include <cmath>

namespace {
// A settled piece may start this much before the end of the previous one and still keep it.
constexpr double kOverlapTolerance = 0.05;
} // namespace

QString SpeechTranscriptAccumulator::accept(
    const QString& text, std::optional<double> start, std::optional<double> end, bool settled)
{
    if (text.trimmed().isEmpty())
        return this->text();
    if (!settled) {
        m_partial = text;
        return this->text();
    }
    if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end) || *start > *end)
        return this->text();
    const double from = *start;
    // Dropping everything that starts at or after the new span keeps the list ordered by a plain
    // append. With a span ending at 2.00 s, a new one from 1.97 s leaves it alone, while one from
    // 1.90 s replaces it.
    m_spans.removeIf(
        [from](const Span& span) { return span.end > from + kOverlapTolerance || span.start >= from; });
    m_spans.append(Span { text, from, *end });
    // The settled text takes the place of the guess.
    m_partial.clear();
    return this->text();
}

QString SpeechTranscriptAccumulator::text() const
{
    QStringList parts;
    for (const Span& span : m_spans) {
        if (!span.text.isEmpty())
            parts.append(span.text);
    }
    if (!m_partial.isEmpty())
        parts.append(m_partial);
    return parts.join(QLatin1Char(' '));
}
