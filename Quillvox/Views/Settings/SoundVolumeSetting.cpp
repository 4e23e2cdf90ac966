/*
 * Caches one finite volume from the shared suite for QML, and announces it only when the cached
 * value changes.
 */
#include "Quillvox/Views/Settings/SoundVolumeSetting.h"

#include "Platform/TypedSettings.h"

#include <cmath>

namespace Quillvox {

SoundVolumeSetting::SoundVolumeSetting(Platform::TypedSettings& suite, QObject* parent)
    : QObject(parent)
    , m_suite(suite)
{
    reload();
}

void SoundVolumeSetting::reload()
{
    m_suite.sync();
    const std::optional<double> stored = m_suite.doubleValue(QString::fromLatin1(kKey));
    const double volume = stored && std::isfinite(*stored) ? *stored : kDefault;
    if (volume == m_volume)
        return;
    m_volume = volume;
    emit volumeChanged();
}

void SoundVolumeSetting::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    // Written before the comparison, so that choosing the cached value still replaces one that
    // another program has stored since the last reload.
    m_suite.setValue(QString::fromLatin1(kKey), volume);
    m_suite.sync();
    if (volume == m_volume)
        return;
    m_volume = volume;
    emit volumeChanged();
}

} // namespace Quillvox
