/*
 * Records playback as lines of text in one event list instead of making sound. load() reduces a
 * path to its base name, looks up the duration and gives the new sound a share of the list, so the
 * events of all sounds from one loader stand in call order. The sounds co-own the list, so they
 * may outlive the loader.
 */
#pragma once

#include "Platform/CueSounds.h"

#include <QHash>
#include <QStringList>
#include <memory>

namespace Platform {

// Cue sounds that only record what was asked: "play <name> <volume>", "stop <name>".
class FakeCueSounds final : public CueSounds {
public:
    struct Shared {
        QStringList events;
        bool playFails = false;
    };

    // The names (file base names) that load, with their durations in seconds.
    QHash<QString, double> available { { QStringLiteral("record-start"), 0.4 },
        { QStringLiteral("record-stop"), 0.3 } };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    QStringList events() const { return shared->events; }

    std::unique_ptr<CueSound> load(const QString& path) override
    {
        QString name = path.section(QLatin1Char('/'), -1);
        // ":/cues/record-stop.wav" ends up as "record-stop"; a name without the suffix loses
        // nothing.
        name.chop(name.endsWith(QStringLiteral(".wav")) ? 4 : 0);
        if (!available.contains(name))
            return nullptr;
        return std::make_unique<Sound>(name, available.value(name), shared);
    }

private:
    class Sound final : public CueSound {
    public:
        Sound(QString name, double duration, std::shared_ptr<Shared> shared)
            : m_name(std::move(name))
            , m_duration(duration)
            , m_shared(std::move(shared))
        {
        }
        bool play(double volume) override
        {
            // Read at every play, so setting it also affects sounds already loaded; a failed play
            // leaves no event.
            if (m_shared->playFails)
                return false;
            m_shared->events.append(QStringLiteral("play %1 %2").arg(m_name).arg(volume));
            return true;
        }
        void stop() override { m_shared->events.append(QStringLiteral("stop %1").arg(m_name)); }
        double duration() const override { return m_duration; }

    private:
        QString m_name;
        double m_duration;
        std::shared_ptr<Shared> m_shared;
    };
};

} // namespace Platform
