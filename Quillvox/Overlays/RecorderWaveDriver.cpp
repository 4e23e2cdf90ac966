#include "Quillvox/Overlays/RecorderWaveDriver.h"

#include "Quillvox/Overlays/RecorderValues.h"

#include <QDateTime>

namespace {

// Seconds from the Unix epoch to 1 January 2001, the wave's phase origin.
constexpr double kReferenceDate = 978307200;

double secondsSinceReference()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDate;
}

} // namespace

RecorderWaveDriver::RecorderWaveDriver(QObject* parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &RecorderWaveDriver::tick);
}

void RecorderWaveDriver::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelChanged();
}

void RecorderWaveDriver::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        // Each capture's wave starts from silence.
        m_energy = 0;
        m_updated = -1;
        m_timer.start();
        tick();
    } else {
        m_timer.stop();
    }
    emit runningChanged();
}

void RecorderWaveDriver::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    if (reduce)
        m_phase = 0;
    emit frameChanged();
}

double RecorderWaveDriver::amplitude() const
{
    return RecorderValues::waveAmplitude(m_energy);
}

void RecorderWaveDriver::tick()
{
    step(secondsSinceReference());
}

void RecorderWaveDriver::step(double seconds)
{
    // The first frame only notes its time: there is no earlier one to smooth from.
    if (m_updated >= 0)
        m_energy = RecorderValues::waveEnergy(m_energy, m_level, seconds - m_updated);
    m_updated = seconds;
    m_phase = m_reduceMotion ? 0 : seconds * 2;
    ++m_frames;
    emit frameChanged();
}
