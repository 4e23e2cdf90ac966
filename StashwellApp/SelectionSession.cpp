/*
 * Decides which row a held pointer rests on and which one its release yields. The constructor
 * blocks rows already under the starting point, move lifts those blocks and sets the selection,
 * and updateGeometry swaps the frames in mid-session. release checks the selection against the
 * current frames once more, then clears it.
 */
#include "StashwellApp/SelectionSession.h"

#include "Platform/ScreenSpace.h"

#include <cmath>

using Platform::ScreenSpace::containsHalfOpen;

SelectionSession::SelectionSession(
    QUuid id, QPointF anchor, QPointF exposurePoint, QHash<QString, QRectF> rows, QRectF envelope)
    : id(id)
    , anchor(anchor)
    , rows(std::move(rows))
    , envelope(envelope)
    , previous(exposurePoint)
{
    for (auto it = this->rows.constBegin(); it != this->rows.constEnd(); ++it) {
        if (containsHalfOpen(it.value(), exposurePoint))
            blockedUntilExit.insert(it.key());
    }
}

void SelectionSession::move(QPointF point)
{
    // A non-finite point drops the selection but leaves previous alone, so returning to that same
    // point selects nothing until the pointer moves elsewhere.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
        selected.reset();
        return;
    }
    // Blocks are lifted before the early returns below, so a move out of the envelope also counts
    // as leaving a row.
    for (auto it = blockedUntilExit.begin(); it != blockedUntilExit.end();) {
        const auto frame = rows.constFind(*it);
        if (frame == rows.constEnd() || !containsHalfOpen(*frame, point))
            it = blockedUntilExit.erase(it);
        else
            ++it;
    }
    if (point == previous)
        return;
    previous = point;
    if (!containsHalfOpen(envelope, point)) {
        selected.reset();
        return;
    }
    selected.reset();
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (!blockedUntilExit.contains(it.key()) && containsHalfOpen(it.value(), point)) {
            selected = it.key();
            break;
        }
    }
}

void SelectionSession::updateGeometry(const QHash<QString, QRectF>& newRows, const QRectF& newEnvelope)
{
    if (newRows == rows && newEnvelope == envelope)
        return;
    selected.reset();
    rows = newRows;
    envelope = newEnvelope;
    // An id that survives stays blocked even if its frame moved away; the next finite move settles
    // it.
    for (auto it = blockedUntilExit.begin(); it != blockedUntilExit.end();) {
        if (rows.contains(*it))
            ++it;
        else
            it = blockedUntilExit.erase(it);
    }
}

std::optional<QString> SelectionSession::release(QPointF point)
{
    std::optional<QString> picked;
    if (selected) {
        const auto frame = rows.constFind(*selected);
        if (frame != rows.constEnd() && containsHalfOpen(*frame, point) && containsHalfOpen(envelope, point))
            picked = selected;
    }
    selected.reset();
    return picked;
}
