#pragma once

#include <QString>
#include <optional>

// The string-valued dictation settings. Each is stored as its raw value (the case name);
// fromString is exact and case-sensitive, and a stored string that matches nothing reads as
// the setting's fallback, the first case.

enum class HoldSound { soft, crisp, off };
enum class LiveWordsMode { expand, line, off };
enum class HoldAction { voice, recents, screenshot };
enum class CenterRelease { lastUsed, preferred };
enum class HoldReach { limited, unlimited, icons };

QString toString(HoldSound value);
QString toString(LiveWordsMode value);
QString toString(HoldAction value);
QString toString(CenterRelease value);
QString toString(HoldReach value);

template <typename E> std::optional<E> fromString(const QString& raw);

template <> std::optional<HoldSound> fromString<HoldSound>(const QString& raw);
template <> std::optional<LiveWordsMode> fromString<LiveWordsMode>(const QString& raw);
template <> std::optional<HoldAction> fromString<HoldAction>(const QString& raw);
template <> std::optional<CenterRelease> fromString<CenterRelease>(const QString& raw);
template <> std::optional<HoldReach> fromString<HoldReach>(const QString& raw);
