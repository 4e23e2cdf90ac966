#pragma once

#include <QString>
#include <optional>

namespace Quillvox {

// The stage of a thought; stored as the case name.
enum class ThoughtState {
    transcribing,
    ready,
    used,
    failed,
};

QString toString(ThoughtState state);
std::optional<ThoughtState> thoughtStateFromString(const QString& raw);

} // namespace Quillvox
