#pragma once

#include <QString>
#include <optional>

// What a history record holds.
enum class ClipKind { text, image, file, mixed };

QString toString(ClipKind kind);
std::optional<ClipKind> clipKindFromString(const QString& text);
