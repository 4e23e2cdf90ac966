/*
 * Steps one press through its phases and tells the caller at each step what to do with the event
 * behind it. down opens a press from idle, then move or elapsed decides, whichever comes first,
 * between a drag and a selection, and up ends it.
 */
#include "Snaprill/HoldGesture.h"

#include <cmath>

HoldGesture::Effect HoldGesture::down(QPointF at)
{
    // A second press during a running one changes neither the phase nor the origin.
    if (phase != Phase::idle)
        return Effect::pass;
    phase = Phase::waiting;
    origin = at;
    return Effect::swallow;
}

HoldGesture::Effect HoldGesture::move(QPointF to)
{
    switch (phase) {
    case Phase::waiting: {
        // Measured from the press point, not from the last move. With a tolerance of 6, (3, 5) is
        // 5.83 away and holds, (5, 4) is 6.40 away and drags.
        const double distance = std::hypot(to.x() - origin.x(), to.y() - origin.y());
        // Only a distance known to exceed the tolerance gives the press back; a NaN one keeps
        // holding still.
        if (distance > tolerance) {
            phase = Phase::dragging;
            return Effect::replayDown;
        }
        return Effect::swallow;
    }
    case Phase::selecting:
        return Effect::updateSelection;
    case Phase::cancelled:
        return Effect::swallow;
    case Phase::idle:
    case Phase::dragging:
        return Effect::pass;
    }
    return Effect::pass;
}

HoldGesture::Effect HoldGesture::elapsed()
{
    // A delay that runs out after the press has moved or ended changes nothing.
    if (phase != Phase::waiting)
        return Effect::pass;
    phase = Phase::selecting;
    return Effect::beginSelection;
}

HoldGesture::Effect HoldGesture::up()
{
    const Phase was = phase;
    phase = Phase::idle;
    switch (was) {
    case Phase::waiting:
        return Effect::replayDown;
    case Phase::selecting:
        return Effect::finishSelection;
    case Phase::cancelled:
        return Effect::swallow;
    case Phase::idle:
    case Phase::dragging:
        return Effect::pass;
    }
    return Effect::pass;
}

void HoldGesture::cancel()
{
    // A drag is left alone: its press was already given back, so its release must pass too.
    if (phase == Phase::waiting || phase == Phase::selecting)
        phase = Phase::cancelled;
}

void HoldGesture::reset()
{
    phase = Phase::idle;
}

void HoldGesture::handOff()
{
    phase = Phase::dragging;
}
