#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Quillvox::IsoDate {

// Internet date-time in UTC with whole seconds and the Z designator (2025-01-31T09:41:07Z), the
// form every stored record of the dictation program uses. Sub-second parts are dropped.
QString format(const QDateTime& date);

// Reads exactly that form back: upper-case T and Z, whole seconds, UTC. Anything else — an
// offset, a fractional second, lower-case letters — is no date.
std::optional<QDateTime> parse(const QString& text);

// Also accepts a numeric offset (+02:00) in place of Z and the letters in lower case, for
// records that outside tools may have written.
std::optional<QDateTime> parseLenient(const QString& text);

} // namespace Quillvox::IsoDate
