#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace Platform {
class TypedSettings;
}

// The hold and wheel settings the three family programs share, read from and written straight
// to the shared suite: how soon the ring shows, how long it fills, the wheel's size, its sound
// and volume. Absent keys read as defaults computed once, when the window opens (the ring times
// from the stored hold speed), and nothing is written until the user changes a control. A
// changed ring time, size or sound switch is announced to the other programs at once, one
// announcement per stored change (the screenshot program keeps the switch as the last
// announcement left it); the volume is read by every player when it plays.
class WheelSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(double delay READ delay NOTIFY delayChanged)
    Q_PROPERTY(double fill READ fill NOTIFY fillChanged)
    Q_PROPERTY(double size READ size NOTIFY sizeChanged)
    Q_PROPERTY(bool soundOn READ soundOn NOTIFY soundChanged)
    Q_PROPERTY(double soundVolume READ soundVolume NOTIFY soundVolumeChanged)
public:
    static constexpr const char* kDelayKey = "family.ringDelay";
    static constexpr const char* kFillKey = "family.ringFill";
    static constexpr const char* kSizeKey = "family.wheelSize";
    static constexpr const char* kSoundKey = "family.sound";
    static constexpr const char* kSoundVolumeKey = "family.soundVolume";
    static constexpr const char* kHoldSpeedKey = "family.holdSpeed";

    WheelSettings(Platform::TypedSettings& suite, std::function<void()> announce, QObject* parent = nullptr);

    double delay() const;
    double fill() const;
    double size() const;
    bool soundOn() const;
    double soundVolume() const;

    // Each stores the value (rounded to 0.01 and kept in range for the ring times) and
    // announces a change of the ring times, size or sound switch; an unchanged value writes
    // nothing.
    Q_INVOKABLE void editDelay(double seconds);
    Q_INVOKABLE void editFill(double seconds);
    Q_INVOKABLE void editSize(double points);
    Q_INVOKABLE void editSoundOn(bool on);
    Q_INVOKABLE void editSoundVolume(double volume);

    // Another program changed the shared suite (its announcement came): the suite is read again
    // and the values that now read otherwise than shown are announced to the window.
    void reread();

signals:
    void delayChanged();
    void fillChanged();
    void sizeChanged();
    void soundChanged();
    void soundVolumeChanged();

private:
    // The values as the window was last told them.
    struct Shown {
        double delay = 0;
        double fill = 0;
        double size = 0;
        bool soundOn = true;
        double soundVolume = 0;
    };
    Shown shown() const;

    double number(const char* key, double fallback) const;
    bool store(const char* key, double value, double current);

    Platform::TypedSettings& m_suite;
    std::function<void()> m_announce;
    Shown m_shown;
    double m_defaultDelay = 0.2;
    double m_defaultFill = 0.4;
};
