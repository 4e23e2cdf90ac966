/*
 * Converts the settings enums to text and back through one constant table per enum, so both
 * directions share a single spelling. The public functions only choose the table; two templates do
 * the search, row by row.
 */
#include "Quillvox/Services/Settings/SettingsEnums.h"

#include <array>
#include <utility>

namespace {

template <typename E, std::size_t N>
QString nameOf(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [e, name] : table) {
        if (e == value)
            return QString::fromLatin1(name);
    }
    // Reached when a value has no row, for instance a new enumerator missing from its table; the
    // caller then gets a null string and no error.
    return QString();
}

// The enum type selects the table, so "off" gives HoldSound::off or LiveWordsMode::off depending
// on the type asked for. Text without a row, such as "Off", gives nullopt; choosing the fallback
// is left to the caller.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, const QString& raw)
{
    for (const auto& [e, name] : table) {
        if (raw == QLatin1StringView(name))
            return e;
    }
    return std::nullopt;
}

// These names are the stored form, so changing one makes values saved under the old name
// unreadable. A new enumerator needs a row and a larger array size here; the compiler doesn't
// point out a missing row.
constexpr std::array<std::pair<HoldSound, const char*>, 3> kHoldSound { { { HoldSound::soft, "soft" },
    { HoldSound::crisp, "crisp" }, { HoldSound::off, "off" } } };
constexpr std::array<std::pair<LiveWordsMode, const char*>, 3> kLiveWords {
    { { LiveWordsMode::expand, "expand" }, { LiveWordsMode::line, "line" }, { LiveWordsMode::off, "off" } }
};
constexpr std::array<std::pair<HoldAction, const char*>, 3> kHoldAction { { { HoldAction::voice, "voice" },
    { HoldAction::recents, "recents" }, { HoldAction::screenshot, "screenshot" } } };
constexpr std::array<std::pair<CenterRelease, const char*>, 2> kCenterRelease {
    { { CenterRelease::lastUsed, "lastUsed" }, { CenterRelease::preferred, "preferred" } }
};
constexpr std::array<std::pair<HoldReach, const char*>, 3> kHoldReach { { { HoldReach::limited, "limited" },
    { HoldReach::unlimited, "unlimited" }, { HoldReach::icons, "icons" } } };

} // namespace

QString toString(HoldSound value)
{
    return nameOf(kHoldSound, value);
}
QString toString(LiveWordsMode value)
{
    return nameOf(kLiveWords, value);
}
QString toString(HoldAction value)
{
    return nameOf(kHoldAction, value);
}
QString toString(CenterRelease value)
{
    return nameOf(kCenterRelease, value);
}
QString toString(HoldReach value)
{
    return nameOf(kHoldReach, value);
}

// The general template is declared without a body, so each enum needs its own specialization; a
// call for an enum without one fails at link time.
template <> std::optional<HoldSound> fromString<HoldSound>(const QString& raw)
{
    return valueOf(kHoldSound, raw);
}
template <> std::optional<LiveWordsMode> fromString<LiveWordsMode>(const QString& raw)
{
    return valueOf(kLiveWords, raw);
}
template <> std::optional<HoldAction> fromString<HoldAction>(const QString& raw)
{
    return valueOf(kHoldAction, raw);
}
template <> std::optional<CenterRelease> fromString<CenterRelease>(const QString& raw)
{
    return valueOf(kCenterRelease, raw);
}
template <> std::optional<HoldReach> fromString<HoldReach>(const QString& raw)
{
    return valueOf(kHoldReach, raw);
}
