#pragma once

#include "Family/FamilyWheelPolicy.h"

#include <QRectF>
#include <QString>

// The panel the program's own hold shows its ring and then its wheel in, with the gesture's
// sounds: the program's Qt Quick panel, or a fake in tests. It lets every click through and
// never takes the keyboard. Frames are in global top-left logical coordinates.
class ClipWheelPanel {
public:
    virtual ~ClipWheelPanel() = default;

    // Builds the view of the coming wheel at the press, so that opening it is only a swap;
    // replaces one built earlier. Not shown.
    virtual void prepare(const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection) = 0;
    // The ring, filled to `progress` (0…1), in `frame`.
    virtual void showRing(const QRectF& frame, double progress) = 0;
    virtual bool showsRing() const = 0;
    // The wheel (the prepared one, or one built now) in `frame`, showing these values.
    virtual void showWheel(const QRectF& frame, const FamilyWheelPolicy& policy,
        FamilyWheelPolicy::Selection selection, bool chooserVisible)
        = 0;
    // Tells the shown wheel what changed; each value is passed on only when it differs.
    virtual void update(
        const FamilyWheelPolicy& policy, FamilyWheelPolicy::Selection selection, bool chooserVisible)
        = 0;
    virtual bool showsWheel() const = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    virtual QRectF frame() const = 0;
    virtual double devicePixelRatio() const = 0;
    // "arm", "move", "center" or "cancel", at the family's volume unless sounds are off.
    virtual void play(const QString& sound) = 0;
};
