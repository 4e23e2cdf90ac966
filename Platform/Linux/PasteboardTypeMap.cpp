/*
 * Translates clipboard type names in both directions by scanning one small table of rows, each an
 * identifier with its targets. What the table lacks goes through a common prefix, which one
 * direction adds and the other strips.
 */
#include "Platform/Linux/PasteboardTypeMap.h"

#include <utility>
#include <vector>

namespace Platform::PasteboardTypeMap {

namespace {

const QString kApplicationPrefix = QStringLiteral("application/x-");

const std::vector<std::pair<QString, QStringList>>& table()
{
    // The order inside a row counts: its first target is the preferred one. The last two rows
    // share a target, so it cannot be turned back into one identifier.
    static const std::vector<std::pair<QString, QStringList>> rows {
        { QStringLiteral("public.utf8-plain-text"),
            { QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
                QStringLiteral("text/plain") } },
        { QStringLiteral("public.utf16-plain-text"), { QStringLiteral("text/plain;charset=utf-16") } },
        { QStringLiteral("public.html"), { QStringLiteral("text/html") } },
        { QStringLiteral("public.rtf"), { QStringLiteral("text/rtf"), QStringLiteral("application/rtf") } },
        { QStringLiteral("public.png"), { QStringLiteral("image/png") } },
        { QStringLiteral("public.jpeg"), { QStringLiteral("image/jpeg") } },
        { QStringLiteral("public.tiff"), { QStringLiteral("image/tiff") } },
        { QStringLiteral("com.compuserve.gif"), { QStringLiteral("image/gif") } },
        { QStringLiteral("com.adobe.pdf"), { QStringLiteral("application/pdf") } },
        { kFileURL, { kUriList } },
        { kURL, { kUriList } },
    };
    return rows;
}

} // namespace

bool keepsOutOfHistory(const QString& identifier)
{
    static const QStringList markers { QStringLiteral("com.larkwen.stashwell.write"),
        QStringLiteral("org.nspasteboard.TransientType"), QStringLiteral("org.nspasteboard.RestoredType"),
        kConcealed };
    return markers.contains(identifier);
}

QStringList targetsFor(const QString& identifier)
{
    for (const auto& [known, targets] : table()) {
        if (known == identifier)
            return targets;
    }
    // An unknown "com.example.note" becomes "application/x-com.example.note", which
    // `identifierFor` turns back.
    return { kApplicationPrefix + identifier };
}

std::optional<QString> identifierFor(const QString& target)
{
    for (const auto& [identifier, targets] : table()) {
        // A URI list could be either of two identifiers, so it matches no row and ends as nothing.
        if (targets.contains(target) && target != kUriList)
            return identifier;
    }
    // The bare prefix is turned away, as it would give an empty identifier.
    if (target.startsWith(kApplicationPrefix) && target.size() > kApplicationPrefix.size())
        return target.mid(kApplicationPrefix.size());
    return std::nullopt;
}

} // namespace Platform::PasteboardTypeMap
