/*
 * Maps each content kind to its text and back; the reverse lookup compares against the forward
 * one, so the two directions cannot disagree.
 */
#include "StashwellApp/ClipContentKind.h"

QString toString(ClipContentKind kind)
{
    switch (kind) {
    case ClipContentKind::text:
        return QStringLiteral("text");
    case ClipContentKind::code:
        return QStringLiteral("code");
    case ClipContentKind::image:
        return QStringLiteral("image");
    case ClipContentKind::file:
        return QStringLiteral("file");
    case ClipContentKind::link:
        return QStringLiteral("link");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("text");
}

std::optional<ClipContentKind> clipContentKindFromString(const QString& text)
{
    // A new kind must join this list as well as the switch, or its text gives nothing back.
    for (const ClipContentKind kind : { ClipContentKind::text, ClipContentKind::code, ClipContentKind::image,
             ClipContentKind::file, ClipContentKind::link }) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}
