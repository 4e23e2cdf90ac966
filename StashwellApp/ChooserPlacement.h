#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

// Where the chooser panel goes on its screen. The arithmetic works in bottom-left screen
// coordinates (y grows upward, a rectangle's y is its low edge), as the placement rules are
// written; callers convert with Platform::ScreenSpace where a window is moved.
namespace ChooserPlacement {

constexpr qreal kWidth = 380;
constexpr qreal kMinimumHeight = 220;
constexpr qreal kMaximumHeight = 630;
// Kept free inside the visible frame on every side.
constexpr qreal kMargin = 12;
// Between the wheel's rim and a held chooser.
constexpr qreal kWheelGap = 16;
// A held chooser above or below the wheel needs at least this much height.
constexpr qreal kLeastRoom = 180;
// An above or below placement starts this share of the wheel's radius right of its centre.
constexpr qreal kSideShift = 0.3;
// The square on the wheel's centre that joins the held chooser's selection area.
constexpr qreal kWheelSquare = 48;

// The frame of a new panel for `anchor` on the screen whose visible frame is `visible`.
// Latched: centred on the anchor. Held: beside the wheel of `wheelDiameter` centred on the
// anchor, right of it, else above or below it where there is more room; nothing when there is
// room nowhere. Always kept `kMargin` inside the visible frame.
std::optional<QRectF> panelFrame(
    QPointF anchor, const QRectF& visible, qreal fittingHeight, bool held, qreal wheelDiameter);

// A held chooser that becomes latched grows to its content's height: its x, width and bottom
// edge stay, and it moves down only when it would pass the top margin.
QRectF latchedFrame(const QRectF& frame, const QRectF& visible, qreal fittingHeight);

// An open panel whose content changed height (another list, a search, a cleared history) is
// given the content's height again, within the same limits as a new panel. A latched panel keeps
// its top edge, so the search field and the header stay under the user's eyes and pointer; a
// held one keeps its middle beside the wheel. Both stay inside the visible frame.
QRectF fittedFrame(const QRectF& frame, const QRectF& visible, qreal fittingHeight, bool held);

} // namespace ChooserPlacement
