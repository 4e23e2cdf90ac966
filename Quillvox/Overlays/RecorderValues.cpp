/*
 * Turns times, levels and progress into the numbers and texts that the recorder's drawing uses.
 * The functions keep no state: waveEnergy() takes the previous energy and returns the next, which
 * waveAmplitude() can turn into a height.
 */
#include "Quillvox/Overlays/RecorderValues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace RecorderValues {

namespace {

double clamped(double value, double low, double high)
{
    // Infinity goes to the bound on its side; NaN fails the comparison and goes to the low one.
    if (!std::isfinite(value))
        return value > 0 ? high : low;
    return std::clamp(value, low, high);
}

} // namespace

QString elapsedText(double seconds)
{
    // Whole seconds by truncation; a value beyond a day of minutes is shown as that many.
    const double whole = std::isfinite(seconds) && seconds > 0 ? std::min(std::trunc(seconds), 5999999.0) : 0;
    const auto total = static_cast<long long>(whole);
    // The cap of 5999999 seconds shows as "99999:59".
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

double pillY(double panelHeight, bool opensUp)
{
    if (panelHeight <= 60)
        return 25;
    // Measured from the top, so a panel 180 high that opens up has its pill at 152, near the
    // bottom.
    return opensUp ? panelHeight - 28 : 28;
}

double bubbleY(double panelHeight, bool opensUp)
{
    return opensUp ? pillY(panelHeight, opensUp) - 66.8 : pillY(panelHeight, opensUp) + 66.8;
}

double hingeOpacity(double progress, bool opening, bool cancelling)
{
    return opening && !cancelling ? progress * 0.75 + 0.25 : progress;
}

double hingeAngle(double progress, bool up, bool opening, bool cancelling)
{
    if (cancelling)
        return 0;
    // Halfway through an opening the fold is 41°, negative when the bubble lies above the pill.
    const double angle = (1 - progress) * (opening ? 82 : 72);
    return up ? -angle : angle;
}

double hoverPhase(double t)
{
    const double p = clamped(t / 1.2, 0, 1);
    const double s = std::sin(std::numbers::pi * p);
    // The squared sine starts and ends at rest: π at 0.6 s, and back to about 0 from 1.2 s on.
    return std::numbers::pi * s * s;
}

double sheenOffset(double t)
{
    return 80 * clamped(t, 0, 1) - 38;
}

double sheenOpacity(double t)
{
    const double u = clamped(t, 0, 1);
    if (u >= 1)
        return 0;
    return (1 - u) * (0.5 * std::sin(std::numbers::pi * u) + 0.3);
}

double waveEnergy(double energy, double level, double dt)
{
    const double target = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    const double tau = energy < target ? 0.14 : 0.36;
    const double step = std::isfinite(dt) ? std::clamp(dt, 0.0, 0.05) : 0.0;
    // Exponential smoothing makes the result depend on elapsed time, not on the number of frames.
    // From silence towards level 1, a step of 0.05 s reaches about 0.3.
    return energy + (target - energy) * (1 - std::exp(-step / tau));
}

double waveAmplitude(double energy)
{
    return energy * 5.6 + 0.2;
}

QString receiptText(const QString& receipt)
{
    return receipt == QStringLiteral("Paste sent") ? QStringLiteral("Pasted") : receipt;
}

} // namespace RecorderValues
