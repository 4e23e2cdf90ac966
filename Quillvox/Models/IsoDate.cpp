/*
 * Converts between UTC dates and their stored text. Both parsers share parseMatching(): a pattern
 * fixes the shape, then QDateTime checks the values.
 */
#include "Quillvox/Models/IsoDate.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace Quillvox::IsoDate {

namespace {

std::optional<QDateTime> parseMatching(const QRegularExpression& form, const QString& text)
{
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Upper-casing serves the lenient form's t and z. The pattern lets 2025-02-30 through; the
    // validity check rejects it.
    QDateTime date = QDateTime::fromString(text.toUpper(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    // An offset is folded in: 09:41:07+02:00 becomes 07:41:07 UTC.
    return date.toUTC();
}

} // namespace

QString format(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    const QTime time = utc.time();
    // Cuts off the milliseconds without rounding: 07.999 s becomes 07.
    utc.setTime(QTime(time.hour(), time.minute(), time.second()));
    return utc.toString(Qt::ISODate);
}

std::optional<QDateTime> parse(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    return parseMatching(form, text);
}

std::optional<QDateTime> parseLenient(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    return parseMatching(form, text);
}

} // namespace Quillvox::IsoDate
