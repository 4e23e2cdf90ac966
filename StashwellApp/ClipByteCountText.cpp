/*
 * Turns a byte count into a short size text: small counts are written out whole, while larger ones
 * use the first decimal unit whose rounded value stays below 1,000, formatted in the default
 * locale.
 */
#include "StashwellApp/ClipByteCountText.h"

#include <QLocale>
#include <cmath>
#include <iterator>

namespace {

QString decimal(double value, int decimals)
{
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
    // Zeros go only when a decimal point is present, so 120 keeps its zero while 1.50 becomes 1.5
    // and 2.00 becomes 2.
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

} // namespace

QString clipByteCountText(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    struct Unit {
        const char* name;
        double size;
        int decimals;
    };
    static const Unit units[]
        = { { "KB", 1e3, 0 }, { "MB", 1e6, 1 }, { "GB", 1e9, 2 }, { "TB", 1e12, 2 }, { "PB", 1e15, 2 } };
    const double value = double(bytes);
    for (size_t i = 0; i < std::size(units); ++i) {
        const Unit& unit = units[i];
        const double scaled = value / unit.size;
        // Rounding may carry into the next unit (999,999 bytes is "1 MB", not "1,000 KB").
        const double factor = unit.decimals == 0 ? 1.0 : unit.decimals == 1 ? 10.0 : 100.0;
        // Rounding comes before the comparison: 1,234,567 bytes rounds to 1235 KB, which is too
        // large, then to 12 / 10 = 1.2 MB.
        const double rounded = std::round(scaled * factor) / factor;
        if (rounded < 1000.0 || i + 1 == std::size(units))
            return decimal(rounded, unit.decimals) + QLatin1Char(' ') + QLatin1String(unit.name);
    }
    return {};
}
