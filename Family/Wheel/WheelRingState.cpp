#include "Family/Wheel/WheelRingState.h"

#include <algorithm>

namespace Family {

void WheelRingState::update(double progress)
{
    // A report that is not a number fills the ring rather than emptying it.
    const double clamped = progress != progress ? 1.0 : std::max(std::min(progress, 1.0), 0.0);
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    emit progressChanged();
}

} // namespace Family
