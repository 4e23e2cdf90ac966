#pragma once

#include <QString>
#include <optional>

// The GIF source the reactions panel loads: the user's recent GIFs or the service's suggestions.
enum class ReactionGIFSection { recent, suggested };

QString toString(ReactionGIFSection section);
std::optional<ReactionGIFSection> reactionGIFSectionFromString(const QString& text);
