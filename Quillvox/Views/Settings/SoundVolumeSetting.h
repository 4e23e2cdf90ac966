#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace Platform {
class TypedSettings;
}

namespace Quillvox {

// The family's sound volume, "family.soundVolume" in the shared suite: one value for the wheel
// and recording sounds of all three programs. It is read and written in the suite directly, and
// a change is not announced: every sound player reads the key each time it plays.
class SoundVolumeSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program hands its family suite to the settings window.")
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

public:
    static constexpr const char* kKey = "family.soundVolume";
    static constexpr double kDefault = 0.65;

    explicit SoundVolumeSetting(Platform::TypedSettings& suite, QObject* parent = nullptr);

    // The stored volume; the default when none (or no number) is stored.
    double volume() const { return m_volume; }
    void setVolume(double volume);
    // Reads the suite again, for a change another program made.
    Q_INVOKABLE void reload();

signals:
    void volumeChanged();

private:
    Platform::TypedSettings& m_suite;
    double m_volume = kDefault;
};

} // namespace Quillvox
