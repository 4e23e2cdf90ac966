/*
 * Drives HoldGesture through scripted mouse presses and checks, after each step, the effect it
 * returns and the phase it is left in. A press begins in idle, waits while held still, and then
 * becomes a drag, a selection or a cancelled press until the button is released. The run() helper
 * plays one script on a fresh gesture, so scripts share no state, while the steps inside a script
 * build on one another. The last test calls the gesture directly to check its default tolerance,
 * its origin and its reset.
 */
#include "Snaprill/HoldGesture.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

using Effect = HoldGesture::Effect;
using Phase = HoldGesture::Phase;

namespace {

// One step of a scripted press and what it must give.
struct Step {
    // Each kind stands for one call on HoldGesture; run() maps them one to one.
    enum Kind { down, move, elapsed, up, cancel, handOff } kind;
    QPointF point;
    Effect effect = Effect::pass; // ignored for cancel and handOff
    Phase after;
};

// Plays the steps in order on one gesture. The checks are EXPECTs, so a script runs to its end
// after a mismatch, and the name and zero-based index tell which step failed first.
void run(const char* name, const std::vector<Step>& steps)
{
    HoldGesture gesture;
    gesture.tolerance = 6;
    int index = 0;
    for (const Step& s : steps) {
        // Stays empty for cancel and handOff, whose steps are judged by the phase alone.
        std::optional<Effect> effect;
        switch (s.kind) {
        case Step::down:
            effect = gesture.down(s.point);
            break;
        case Step::move:
            effect = gesture.move(s.point);
            break;
        case Step::elapsed:
            effect = gesture.elapsed();
            break;
        case Step::up:
            effect = gesture.up();
            break;
        case Step::cancel:
            gesture.cancel();
            break;
        case Step::handOff:
            gesture.handOff();
            break;
        }
        if (effect) {
            EXPECT_EQ(*effect, s.effect) << name << ", step " << index;
        }
        EXPECT_EQ(gesture.phase, s.after) << name << ", step " << index;
        ++index;
    }
}

const QPointF p(100, 100);

} // namespace

TEST(HoldGesture, ScriptedPresses)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A move of exactly 6 equals the tolerance and still counts as holding still; only more than
    // that makes a drag.
    run("a still click replays",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::move, p + QPointF(6, 0), Effect::swallow, Phase::waiting },
            { Step::up, {}, Effect::replayDown, Phase::idle },
        });
    // 4.3 on each axis is below 6, but the distance is about 6.08, so the axes are not judged one
    // by one. The press is replayed by that first move only; later moves just pass.
    run("a drag gives the press back once",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::move, p + QPointF(4.3, 4.3), Effect::replayDown, Phase::dragging },
            { Step::move, p + QPointF(40, 0), Effect::pass, Phase::dragging },
            { Step::elapsed, {}, Effect::pass, Phase::dragging },
            { Step::up, {}, Effect::pass, Phase::idle },
        });
    // Once selecting, a late timer or a second down passes and leaves the selection running. Only
    // the release finishes it.
    run("a hold selects",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::elapsed, {}, Effect::beginSelection, Phase::selecting },
            { Step::move, p + QPointF(200, 90), Effect::updateSelection, Phase::selecting },
            { Step::elapsed, {}, Effect::pass, Phase::selecting },
            { Step::down, p, Effect::pass, Phase::selecting },
            { Step::up, {}, Effect::finishSelection, Phase::idle },
        });
    run("cancel while waiting swallows the rest",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::cancel, {}, Effect::pass, Phase::cancelled },
            { Step::move, p + QPointF(100, 0), Effect::swallow, Phase::cancelled },
            { Step::elapsed, {}, Effect::pass, Phase::cancelled },
            { Step::up, {}, Effect::swallow, Phase::idle },
        });
    run("cancel while selecting",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::elapsed, {}, Effect::beginSelection, Phase::selecting },
            { Step::cancel, {}, Effect::pass, Phase::cancelled },
            { Step::move, p, Effect::swallow, Phase::cancelled },
            { Step::up, {}, Effect::swallow, Phase::idle },
        });
    // A drag already belongs to the program below, so cancelling must not start swallowing its
    // moves and release.
    run("cancel while idle or dragging changes nothing",
        {
            { Step::cancel, {}, Effect::pass, Phase::idle },
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::move, p + QPointF(7, 0), Effect::replayDown, Phase::dragging },
            { Step::cancel, {}, Effect::pass, Phase::dragging },
            { Step::up, {}, Effect::pass, Phase::idle },
        });
    // Comparisons with NaN are false, so "distance > tolerance" keeps waiting, while a negated
    // "distance <= tolerance" would hand the press back.
    run("a NaN move keeps holding still",
        {
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::move, QPointF(nan, 0), Effect::swallow, Phase::waiting },
            { Step::elapsed, {}, Effect::beginSelection, Phase::selecting },
        });
    // A hand-off puts even an idle gesture into dragging, so the next down passes. The up returns
    // it to idle, and the press after that is held as usual.
    run("hand-off from any phase",
        {
            { Step::handOff, {}, Effect::pass, Phase::dragging },
            { Step::down, p, Effect::pass, Phase::dragging },
            { Step::up, {}, Effect::pass, Phase::idle },
            { Step::down, p, Effect::swallow, Phase::waiting },
            { Step::handOff, {}, Effect::pass, Phase::dragging },
            { Step::move, p, Effect::pass, Phase::dragging },
        });
    run("steps while idle pass",
        {
            { Step::move, p, Effect::pass, Phase::idle },
            { Step::elapsed, {}, Effect::pass, Phase::idle },
            { Step::up, {}, Effect::pass, Phase::idle },
        });
}

TEST(HoldGesture, ASecondPressKeepsTheFirstOrigin)
{
    HoldGesture gesture;
    EXPECT_EQ(gesture.tolerance, 6.0);
    EXPECT_EQ(gesture.down(QPointF(10, 20)), Effect::swallow);
    // The second down neither restarts the wait nor moves the origin; otherwise the tolerance
    // would be measured from the wrong place.
    EXPECT_EQ(gesture.down(QPointF(500, 500)), Effect::pass);
    EXPECT_EQ(gesture.origin, QPointF(10, 20));
    // Unlike up(), reset() needs no release: the next down starts a new press with its own origin.
    gesture.reset();
    EXPECT_EQ(gesture.phase, Phase::idle);
    EXPECT_EQ(gesture.down(QPointF(500, 500)), Effect::swallow);
    EXPECT_EQ(gesture.origin, QPointF(500, 500));
}
