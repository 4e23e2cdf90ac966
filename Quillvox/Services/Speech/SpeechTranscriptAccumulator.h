#pragma once

#include <QList>
#include <QString>
#include <optional>

// Joins a stream of recognition results into one text: settled pieces in time order, a later
// settled piece replacing the pieces it overlaps, then the latest partial guess.
class SpeechTranscriptAccumulator {
public:
    // Takes one result and answers the combined text after it. A result that is only white
    // space changes nothing; a settled one without a usable time range is not kept.
    QString accept(const QString& text, std::optional<double> start, std::optional<double> end, bool settled);
    QString text() const;

private:
    struct Span {
        QString text;
        double start = 0;
        double end = 0;
    };
    QList<Span> m_spans;
    QString m_partial;
};
