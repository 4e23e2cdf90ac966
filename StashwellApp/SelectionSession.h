#pragma once

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

// Which row of the held chooser lies under the pointer of a hold, and which one a release picks.
// The rows are frames in global top-left coordinates; the envelope is the area in which a
// selection may exist at all (the chooser and a small square on the wheel's centre). A row that
// lay under the pointer when the chooser appeared is not selected until the pointer has left it
// once, so a chooser popping up under a resting pointer picks nothing by itself.
struct SelectionSession {
    QUuid id;
    // The wheel's anchor when the session was made; carried along.
    QPointF anchor;
    QHash<QString, QRectF> rows;
    QRectF envelope;
    std::optional<QString> selected;
    // Always a subset of the ids of `rows`.
    QSet<QString> blockedUntilExit;
    QPointF previous;

    SelectionSession(
        QUuid id, QPointF anchor, QPointF exposurePoint, QHash<QString, QRectF> rows, QRectF envelope);

    void move(QPointF point);
    // New frames clear the selection; a pointer resting where it was selects again only once it
    // moves.
    void updateGeometry(const QHash<QString, QRectF>& rows, const QRectF& envelope);
    // The row picked by a release at `point`: the selected one, when it is still under the point.
    std::optional<QString> release(QPointF point);
};
