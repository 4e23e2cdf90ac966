/*
 * Turns a chooser phase into its lower-case word and back, with the switch in toString as the one
 * table for both directions.
 */
#include "Family/ClipboardEvent.h"

namespace Family {

QString toString(ClipboardPhase phase)
{
    switch (phase) {
    case ClipboardPhase::prepare:
        return QStringLiteral("prepare");
    case ClipboardPhase::move:
        return QStringLiteral("move");
    case ClipboardPhase::release:
        return QStringLiteral("release");
    case ClipboardPhase::cancel:
        return QStringLiteral("cancel");
    }
    return {};
}

std::optional<ClipboardPhase> clipboardPhaseFromString(const QString& text)
{
    // The match is exact and case-sensitive. A phase left out of this list would have a word but
    // never parse.
    for (auto phase :
        { ClipboardPhase::prepare, ClipboardPhase::move, ClipboardPhase::release, ClipboardPhase::cancel }) {
        if (toString(phase) == text)
            return phase;
    }
    return std::nullopt;
}

} // namespace Family
