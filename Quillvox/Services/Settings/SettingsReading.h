#pragma once

#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Settings/SettingsEnums.h"

#include <QString>
#include <optional>

// How a stored setting is read: a value of the wrong kind, like a missing one, gives the
// setting's default. The same rules serve the start and every reload of the shared suite.
namespace SettingsReading {

// A Bool, or a number that is exactly 0 or 1.
bool readBool(const Platform::TypedSettings& settings, const QString& key, bool fallback);
// The lenient reading that a few old flags have always had: missing is false, numbers are
// true when not zero, and text is true when it starts (after blanks, a sign and zeros) with
// Y, T or a digit 1 to 9, as in "YES", "true" or "1".
bool readLenientBool(const Platform::TypedSettings& settings, const QString& key);
std::optional<qint64> readInt(const Platform::TypedSettings& settings, const QString& key);
// An integer reads as a double; text never does.
std::optional<double> readDouble(const Platform::TypedSettings& settings, const QString& key);

template <typename E> E readEnum(const Platform::TypedSettings& settings, const QString& key, E fallback)
{
    if (const std::optional<QString> raw = settings.stringValue(key)) {
        if (const std::optional<E> value = fromString<E>(*raw))
            return *value;
    }
    return fallback;
}

} // namespace SettingsReading
