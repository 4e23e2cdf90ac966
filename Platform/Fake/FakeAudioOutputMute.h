#pragma once

#include "Platform/AudioOutputMute.h"

#include <QHash>
#include <QStringList>

namespace Platform {

// Sound outputs as a test sets them: which is the default, their switches, refused writes, and
// a log of the writes ("mute <output>", "unmute <output>", "forget <output>").
class FakeAudioOutputMute final : public AudioOutputMute {
public:
    std::optional<QString> defaultName = QStringLiteral("speakers");
    QHash<QString, bool> muted { { QStringLiteral("speakers"), false } };
    bool writable = true;
    QStringList writes;

    std::optional<QString> defaultOutput() override { return defaultName; }
    std::optional<bool> isMuted(const QString& output) override
    {
        if (!muted.contains(output))
            return std::nullopt;
        return muted.value(output);
    }
    bool setMuted(const QString& output, bool value) override
    {
        writes.append((value ? QStringLiteral("mute ") : QStringLiteral("unmute ")) + output);
        if (!writable || !muted.contains(output))
            return false;
        muted[output] = value;
        return true;
    }
    void forget(const QString& output) override { writes.append(QStringLiteral("forget ") + output); }
};

} // namespace Platform
