#pragma once

#include <QPointF>

// The state machine behind hold-to-select: a left press that stays still long enough becomes
// a screen selection, a press that moves first goes back to the program under the pointer as
// an ordinary press, and a press released early goes back as an ordinary click. It keeps no
// timers and touches no events: the mouse engine feeds it each step and acts on the effect
// the step returns.
struct HoldGesture {
    enum class Phase {
        idle,
        waiting, // pressed and holding still; the press is held back
        dragging, // the press was given back; the rest of it belongs to the program under the pointer
        selecting, // the hold completed; the pointer draws the selection
        cancelled, // the rest of this press is swallowed
    };

    // What the engine does with the event that caused a step.
    enum class Effect {
        pass,
        swallow,
        replayDown, // re-post the held-back press, then let this event through
        beginSelection,
        updateSelection,
        finishSelection,
    };

    Phase phase = Phase::idle;
    // The press point, global top-left coordinates.
    QPointF origin;
    // Stillness tolerance in points; the engine sets it from the settings before every press.
    double tolerance = 6.0;

    Effect down(QPointF at);
    Effect move(QPointF to);
    // The hold delay ran out.
    Effect elapsed();
    Effect up();
    void cancel();
    void reset();
    // Gives the rest of the press to the program under the pointer.
    void handOff();
};
