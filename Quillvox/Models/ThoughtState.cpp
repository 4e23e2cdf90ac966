/*
 * Maps each stage to its stored word and back; the way back compares against toString, so both
 * directions share one spelling.
 */
#include "Quillvox/Models/ThoughtState.h"

namespace Quillvox {

QString toString(ThoughtState state)
{
    switch (state) {
    case ThoughtState::transcribing:
        return QStringLiteral("transcribing");
    case ThoughtState::ready:
        return QStringLiteral("ready");
    case ThoughtState::used:
        return QStringLiteral("used");
    case ThoughtState::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<ThoughtState> thoughtStateFromString(const QString& raw)
{
    // A new stage must be added here too, or its stored word is not recognised.
    for (auto state :
        { ThoughtState::transcribing, ThoughtState::ready, ThoughtState::used, ThoughtState::failed }) {
        if (toString(state) == raw)
            return state;
    }
    return std::nullopt;
}

} // namespace Quillvox
