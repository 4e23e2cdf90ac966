#pragma once

#include <QString>
#include <optional>

// How a chooser row is drawn.
enum class ClipContentKind { text, code, image, file, link };

QString toString(ClipContentKind kind);
// Exactly the five raw texts, case-sensitive; nothing for anything else.
std::optional<ClipContentKind> clipContentKindFromString(const QString& text);
