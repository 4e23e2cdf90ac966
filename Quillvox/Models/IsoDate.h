#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace Quillvox::IsoDate {

// Internet date-time in UTC with whole seconds and the Z designator (2025-01-31T09:41:07Z), the
// form every stored record of the dictation program uses. Sub-second parts are dropped.
QString format(const QDateTime& date);

// Reads that form back; also accepts a numeric offset (+02:00) in place of Z. Anything else,
// a fractional second included, is no date.
std::optional<QDateTime> parse(const QString& text);

} // namespace Quillvox::IsoDate
