/*
 * Holds the panel's state in public fields: every frame is kept in order, showings counts each
 * orderFront, and the set-up view is a flag switched by showSetup and hideSetup. Tests read these
 * fields after driving the controller.
 */
#pragma once

#include "StashwellApp/ReactionsPanel.h"

#include <QList>

// The reactions panel's window as the controller sees it, recording what it was asked.
class FakeReactionsPanel final : public ReactionsPanel {
public:
    void setHeld(bool value) override { held = value; }
    void setFrame(const QRectF& value) override { frames.append(value); }
    QRectF frame() const override { return frames.isEmpty() ? QRectF() : frames.last(); }
    void orderFront() override
    {
        visible = true;
        // Counts repeats too, so fronting a visible panel again can be noticed.
        ++showings;
    }
    void orderOut() override
    {
        // A hidden panel must not go on reporting that it has the keyboard.
        resignKey();
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void makeKey() override { key = true; }
    void resignKey() override { key = false; }
    bool isKey() const override { return key; }
    void showSetup() override { setupShown = true; }
    void hideSetup() override { setupShown = false; }

    bool held = false;
    QList<QRectF> frames;
    bool visible = false;
    bool key = false;
    int showings = 0;
    bool setupShown = false;
};
