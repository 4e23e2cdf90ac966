/*
 * Compares model states and converts their kinds to and from text through one shared table. Only
 * the payload that belongs to a kind takes part in equality, which the model store uses to decide
 * whether a change is worth a signal.
 */
#include "Quillvox/Services/Speech/LocalSpeechModelState.h"

#include <array>
#include <utility>

namespace {
// A new kind needs a row here, or toString() gives an empty string for it and fromString() can't
// find it.
constexpr std::array<std::pair<LocalSpeechModelState::Kind, const char*>, 6> kNames { {
    { LocalSpeechModelState::Kind::downloading, "downloading" },
    { LocalSpeechModelState::Kind::failed, "failed" },
    { LocalSpeechModelState::Kind::missing, "missing" },
    { LocalSpeechModelState::Kind::installed, "installed" },
    { LocalSpeechModelState::Kind::preparing, "preparing" },
    { LocalSpeechModelState::Kind::ready, "ready" },
} };
} // namespace

bool LocalSpeechModelState::operator==(const LocalSpeechModelState& other) const
{
    if (kind != other.kind)
        return false;
    // Progress is compared exactly, so downloading(0.25) and downloading(0.26) differ, and even a
    // tiny step counts as a change.
    if (kind == Kind::downloading)
        return progress == other.progress;
    if (kind == Kind::failed)
        return message == other.message;
    return true;
}

QString LocalSpeechModelState::toString(Kind kind)
{
    for (const auto& [k, name] : kNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<LocalSpeechModelState::Kind> LocalSpeechModelState::fromString(const QString& text)
{
    for (const auto& [k, name] : kNames) {
        // The match is exact, so "Ready" gives nothing.
        if (text == QLatin1String(name))
            return k;
    }
    return std::nullopt;
}
