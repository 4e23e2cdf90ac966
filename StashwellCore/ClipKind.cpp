#include "StashwellCore/ClipKind.h"

QString toString(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return QStringLiteral("text");
    case ClipKind::image:
        return QStringLiteral("image");
    case ClipKind::file:
        return QStringLiteral("file");
    case ClipKind::mixed:
        return QStringLiteral("mixed");
    }
    return {};
}

std::optional<ClipKind> clipKindFromString(const QString& text)
{
    for (ClipKind kind : { ClipKind::text, ClipKind::image, ClipKind::file, ClipKind::mixed }) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}
