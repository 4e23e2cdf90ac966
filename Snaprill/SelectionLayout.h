#pragma once

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <optional>

class QFont;
class QPainter;

namespace Snaprill {

// What one screen's share of a selection shows, in that screen's window (top-left logical
// coordinates of the window): the selected rectangle, its corner ticks and, on the screen under
// the pointer, the size badge next to the pointer.
struct SelectionLayout {
    static constexpr const char* kHint = "Drag to capture · Esc to cancel";

    struct Badge {
        QString text;
        QRectF frame; // the rounded badge
        QRectF textFrame;
    };

    QSizeF viewSize;
    QRectF selection;
    // Length of each corner tick; 0 when the selection is too small for ticks.
    qreal tickLength = 0;
    std::optional<Badge> badge;

    // `start`, `end`: the anchor and the pointer in global top-left coordinates; `windowFrame`:
    // this screen's window in the same space.
    static SelectionLayout make(const QRectF& windowFrame, QPointF start, QPointF end, bool showsDimensions);
    // The size text: "640 × 480" in whole points, or the hint while the selection is tiny.
    static QString sizeText(const QRectF& selection);
    static QFont badgeFont();

    // Everything drawn except the dimming, for the window's shape without a compositor.
    QRegion drawnRegion() const;
    // Where this layout's pixels differ from the plain dimming: the cut-out selection with its
    // outline and ticks, and the badge. A change of layout repaints the two layouts' areas.
    QRegion changedArea() const;
    // Dims the view (when `dim`), cuts the selection out, outlines it and draws ticks and badge.
    void paint(QPainter& painter, bool dim) const;
    // What lies under the drawn region when it cannot be translucent: the outline's band in the
    // outline's violet, the size badge in its dark grey.
    void paintOpaqueBase(QPainter& painter) const;
};

} // namespace Snaprill
