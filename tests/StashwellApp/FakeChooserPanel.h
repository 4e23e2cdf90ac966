/*
 * Keeps every request in plain public fields, so a test reads back what the controller asked for
 * and in what order. Frames pile up in a list whose last entry answers frame(), while key
 * hand-overs and layouts are counted. A test sets editing and fitting beforehand to choose what
 * the panel reports, and sends keys through press().
 */
#pragma once

#include "StashwellApp/ChooserPanel.h"

#include <QList>

// The chooser's window as the controller sees it, recording what it was asked.
class FakeChooserPanel final : public ChooserPanel {
public:
    void setHeld(bool value) override { held = value; }
    QSizeF fittingSize() override { return fitting; }
    void setFrame(const QRectF& value) override { frames.append(value); }
    QRectF frame() const override { return frames.isEmpty() ? QRectF() : frames.last(); }
    void orderFront() override { visible = true; }
    void orderOut() override
    {
        // The keyboard goes back first, so hiding a key panel also counts in keyGivenBack.
        resignKey();
        visible = false;
    }
    bool isVisible() const override { return visible; }
    void makeKey() override
    {
        key = true;
        ++keyTaken;
    }
    void resignKey() override
    {
        // Giving back a keyboard it does not hold counts nothing: makeKey, resignKey, orderOut
        // leaves keyGivenBack at 1.
        if (key)
            ++keyGivenBack;
        key = false;
    }
    bool isKey() const override { return key; }
    void layoutNow() override { ++layouts; }
    bool isEditingText() const override { return editing; }
    void rehearse(const QRectF& frame) override
    {
        rehearsals.append(frame);
        // Once true it stays true, so one rehearsal on a visible panel shows even after later
        // hidden ones.
        rehearsedWhileVisible = rehearsedWhileVisible || visible;
    }
    // A key pressed while the panel has the keyboard; answers whether it was used up.
    bool press(std::uint32_t keyCode, bool shift = false) { return onKey && onKey(keyCode, shift); }

    bool held = false;
    QSizeF fitting { 380, 400 };
    QList<QRectF> frames;
    bool visible = false;
    bool key = false;
    bool editing = false;
    int keyTaken = 0;
    int keyGivenBack = 0;
    int layouts = 0;
    QList<QRectF> rehearsals;
    bool rehearsedWhileVisible = false;
};
