/*
 * Loads the four gesture sounds at construction and keeps them by name, so that a later play can
 * start from memory. play() asks the settings first, then takes the kept sound or tries load()
 * again, and starts it from the beginning.
 */
#include "Family/Wheel/WheelSoundFeedback.h"

#include "Platform/CueSounds.h"
#include "Platform/TypedSettings.h"

#include <QLoggingCategory>

namespace Family {

Q_LOGGING_CATEGORY(lcWheelSound, "com.larkwen.tovren.family.wheel.sound", QtInfoMsg)

WheelSoundFeedback::WheelSoundFeedback(
    Platform::CueSounds& sounds, Platform::TypedSettings& familySuite, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_loader(sounds)
    , m_familySuite(familySuite)
    , m_folder(folder)
{
    for (const char* name : { "arm", "move", "center", "cancel" })
        load(QString::fromLatin1(name));
}

// Defined here because deleting the sounds in the map needs the complete CueSound type, which the
// header only declares.
WheelSoundFeedback::~WheelSoundFeedback() = default;

Platform::CueSound* WheelSoundFeedback::load(const QString& name)
{
    std::unique_ptr<Platform::CueSound> sound
        = m_loader.load(QStringLiteral("%1/wheel-%2.wav").arg(m_folder, name));
    if (!sound) {
        // With no entry left, the next play() misses the map and tries the file again.
        m_sounds.erase(name);
        return nullptr;
    }
    // The map owns the sound; the pointer handed out holds only until the entry is replaced or
    // erased.
    return (m_sounds[name] = std::move(sound)).get();
}

void WheelSoundFeedback::play(const QString& name)
{
    // Another program's settings may have changed since the last sound.
    m_familySuite.sync();
    if (m_familySuite.stringValue(QString::fromLatin1(kSoundKey)) == QStringLiteral("off"))
        return;
    const auto cached = m_sounds.find(name);
    Platform::CueSound* sound = cached != m_sounds.end() ? cached->second.get() : load(name);
    if (!sound)
        return;
    const double volume = m_familySuite.doubleValue(QString::fromLatin1(kVolumeKey)).value_or(kDefaultVolume);
    sound->stop();
    if (sound->play(volume))
        qCDebug(lcWheelSound).noquote() << "played" << name << "at" << volume;
}

} // namespace Family
