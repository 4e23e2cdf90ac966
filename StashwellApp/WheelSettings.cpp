/*
 * Reads settings from the shared suite on demand and writes edits back, keeping only computed
 * defaults and a snapshot of the last values. An edit passes through a comparison with the current
 * reading, a write, a sync and a fresh snapshot before its signal goes out. reread takes the other
 * direction: it syncs, compares with the snapshot and signals just the differences.
 */
#include "StashwellApp/WheelSettings.h"

#include "Platform/TypedSettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double kDefaultSize = 210;
constexpr double kDefaultVolume = 0.65;

double centiRounded(double value, double low, double high)
{
    return std::clamp(std::round(value * 100) / 100, low, high);
}
} // namespace

WheelSettings::WheelSettings(Platform::TypedSettings& suite, std::function<void()> announce, QObject* parent)
    : QObject(parent)
    , m_suite(suite)
    , m_announce(std::move(announce))
{
    // A stored hold speed scales the defaults; an absurd one is kept within what it can mean.
    const auto speed = m_suite.doubleValue(QString::fromLatin1(kHoldSpeedKey));
    // A speed of 2 gives 0.4 and 0.8; a speed of 50 counts as 10. A missing, zero, negative or
    // non-finite speed keeps 0.2 and 0.4.
    if (speed && std::isfinite(*speed) && *speed > 0) {
        const double factor = std::clamp(*speed, 0.1, 10.0);
        m_defaultDelay = 0.2 * factor;
        m_defaultFill = 0.4 * factor;
    }
    // Taken after the defaults are final, since delay() and fill() fall back on them.
    m_shown = shown();
}

WheelSettings::Shown WheelSettings::shown() const
{
    return { delay(), fill(), size(), soundOn(), soundVolume() };
}

void WheelSettings::reread()
{
    m_suite.sync();
    const Shown now = shown();
    // The snapshot is replaced before the first signal, so a handler that calls reread does not
    // report the same change again.
    const Shown before = std::exchange(m_shown, now);
    if (now.delay != before.delay)
        emit delayChanged();
    if (now.fill != before.fill)
        emit fillChanged();
    if (now.size != before.size)
        emit sizeChanged();
    if (now.soundOn != before.soundOn)
        emit soundChanged();
    if (now.soundVolume != before.soundVolume)
        emit soundVolumeChanged();
}

double WheelSettings::number(const char* key, double fallback) const
{
    const auto value = m_suite.doubleValue(QString::fromLatin1(key));
    // A stored infinity or NaN reads like an absent key.
    return value && std::isfinite(*value) ? *value : fallback;
}

double WheelSettings::delay() const
{
    return number(kDelayKey, m_defaultDelay);
}

double WheelSettings::fill() const
{
    return number(kFillKey, m_defaultFill);
}

double WheelSettings::size() const
{
    return number(kSizeKey, kDefaultSize);
}

bool WheelSettings::soundOn() const
{
    // Everything except "off" counts as on, including an absent key and unknown styles.
    return m_suite.stringValue(QString::fromLatin1(kSoundKey)).value_or(QStringLiteral("soft"))
        != QStringLiteral("off");
}

double WheelSettings::soundVolume() const
{
    return number(kSoundVolumeKey, kDefaultVolume);
}

bool WheelSettings::store(const char* key, double value, double current)
{
    // The current reading may be a default, so choosing the default while the key is absent writes
    // nothing.
    if (value == current)
        return false;
    m_suite.setValue(QString::fromLatin1(key), value);
    m_suite.sync();
    // Without this the next reread would signal this program's own edit a second time.
    m_shown = shown();
    return true;
}

void WheelSettings::editDelay(double seconds)
{
    if (store(kDelayKey, centiRounded(seconds, 0.1, 0.4), delay())) {
        emit delayChanged();
        m_announce();
    }
}

void WheelSettings::editFill(double seconds)
{
    if (store(kFillKey, centiRounded(seconds, 0.2, 0.8), fill())) {
        emit fillChanged();
        m_announce();
    }
}

void WheelSettings::editSize(double points)
{
    if (store(kSizeKey, points, size())) {
        emit sizeChanged();
        m_announce();
    }
}

void WheelSettings::editSoundOn(bool on)
{
    // Switching on while already on ends here, so a stored style other than "soft" survives.
    if (on == soundOn())
        return;
    // Switching on brings the soft style back, whatever was stored before it went off.
    m_suite.setValue(QString::fromLatin1(kSoundKey), on ? QStringLiteral("soft") : QStringLiteral("off"));
    m_suite.sync();
    m_shown = shown();
    emit soundChanged();
    // The screenshot program keeps the switch as the last announcement left it.
    m_announce();
}

void WheelSettings::editSoundVolume(double volume)
{
    if (store(kSoundVolumeKey, volume, soundVolume()))
        emit soundVolumeChanged();
}
