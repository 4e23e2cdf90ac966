#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Platform {

// The one table between the pasteboard type identifiers the programs speak and the MIME types
// (X selection targets) of the desktop. Identifiers without a MIME type of their own travel as
// "application/x-<identifier>", so the family's marker types survive a round trip.
namespace PasteboardTypeMap {

// The list of URIs of a copy; split into items by the pasteboard, file URLs and others apart.
inline const QString kUriList = QStringLiteral("text/uri-list");
// Password managers mark secrets with this target and the text "secret".
inline const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
inline const QString kFileURL = QStringLiteral("public.file-url");
inline const QString kURL = QStringLiteral("public.url");
inline const QString kConcealed = QStringLiteral("org.nspasteboard.ConcealedType");

// Whether an item carrying this marker identifier is one no clipboard history should keep: our
// own writes, and transient, restored or concealed content. Such writes also carry the password
// managers' hint, which is what the other clipboard managers of the desktop honour.
bool keepsOutOfHistory(const QString& identifier);

// The targets that deliver an identifier's bytes, best first (the first is the one written).
QStringList targetsFor(const QString& identifier);
// The identifier a target stands for; nothing for targets the programs do not know.
std::optional<QString> identifierFor(const QString& target);

} // namespace PasteboardTypeMap

} // namespace Platform
