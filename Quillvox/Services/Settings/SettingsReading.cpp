/*
 * Turns a typed settings value into a bool, integer or double by trying the kinds in a fixed
 * order, and gives a fallback, false or an empty optional when none fits.
 */
#include "Quillvox/Services/Settings/SettingsReading.h"

namespace SettingsReading {

bool readBool(const Platform::TypedSettings& settings, const QString& key, bool fallback)
{
    if (const auto value = settings.boolValue(key))
        return *value;
    // Only 0 and 1 count as a stored bool: 2 is neither, so it gives the fallback.
    if (const auto number = settings.intValue(key); number && (*number == 0 || *number == 1))
        return *number == 1;
    return fallback;
}

bool readLenientBool(const Platform::TypedSettings& settings, const QString& key)
{
    if (const auto value = settings.boolValue(key))
        return *value;
    if (const auto number = settings.doubleValue(key))
        return *number != 0;
    if (const auto text = settings.stringValue(key)) {
        qsizetype i = 0;
        while (i < text->size() && text->at(i).isSpace())
            ++i;
        // At most one sign is skipped. "-007" reaches 7 and is true, while "--1" stops at the
        // second sign and is false.
        if (i < text->size() && (text->at(i) == QLatin1Char('+') || text->at(i) == QLatin1Char('-')))
            ++i;
        while (i < text->size() && text->at(i) == QLatin1Char('0'))
            ++i;
        // Nothing is left of empty text, blanks or "000".
        if (i >= text->size())
            return false;
        const QChar c = text->at(i);
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T')
            || c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return false;
}

std::optional<qint64> readInt(const Platform::TypedSettings& settings, const QString& key)
{
    return settings.intValue(key);
}

std::optional<double> readDouble(const Platform::TypedSettings& settings, const QString& key)
{
    return settings.doubleValue(key);
}

} // namespace SettingsReading
