#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>

namespace Platform {
class CueSound;
class CueSounds;
class TypedSettings;
} // namespace Platform

namespace Family {

// The short sounds of a wheel gesture: "arm" when the wheel opens, then "move", "center" or
// "cancel" as the pointer enters another region. The files are "wheel-<name>.wav" in the
// program's resources. The user's shared family settings silence them ("family.sound" = "off")
// or set their volume ("family.soundVolume", 0.65 when absent); both are read at every play, as
// another program's settings window may have changed them. A sound played again before it ended
// starts over instead of overlapping. Main thread.
class WheelSoundFeedback final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultVolume = 0.65;
    static constexpr const char* kSoundKey = "family.sound";
    static constexpr const char* kVolumeKey = "family.soundVolume";

    // `familySuite`: the shared settings. `folder`: where the sound files are.
    WheelSoundFeedback(Platform::CueSounds& sounds, Platform::TypedSettings& familySuite,
        const QString& folder = QStringLiteral(":/Wheel/Sounds"), QObject* parent = nullptr);
    ~WheelSoundFeedback() override;

    // Plays "wheel-<name>.wav" unless the sounds are off. A name without a file stays silent
    // (and is looked for again at the next play).
    void play(const QString& name);

private:
    Platform::CueSound* load(const QString& name);

    Platform::CueSounds& m_loader;
    Platform::TypedSettings& m_familySuite;
    QString m_folder;
    std::map<QString, std::unique_ptr<Platform::CueSound>> m_sounds;
};

} // namespace Family
