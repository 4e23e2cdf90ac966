#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QCursor;

// The mouse bridge laid over a region of an overlay view (the pill, the transcript bubble, the
// recall capsule, the Thoughts header and corners): it tells a click from a drag, reports each
// drag step as a translation since the press, shows the region's cursor and, where the region
// may hide the overlays, a one-item context menu. The first press on a panel that is not active
// acts at once: the panels never take the focus, so there is nothing to click through first.
//
// Translations are measured from the press, where it happened, to the pointer's global position
// when each later event is handled (not the event's own position), so that a panel moving under
// the pointer during a drag does not shift them. Width grows to the right, height downward.
class InteractionView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString cursorKind READ cursorKind WRITE setCursorKind NOTIFY cursorKindChanged)
    Q_PROPERTY(bool hideEnabled READ hideEnabled WRITE setHideEnabled NOTIFY hideEnabledChanged)
    Q_PROPERTY(QString help READ help NOTIFY labelChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged)

public:
    // A press becomes a drag once the pointer has moved this far from it.
    static constexpr double kDragThreshold = 4;
    static constexpr const char* kHideTitle = "Hide Pill";

    explicit InteractionView(QQuickItem* parent = nullptr);

    // The accessibility help that goes with a label.
    static QString helpFor(const QString& label);
    // The cursor of a kind: "nwse" and "nesw" are the drawn double arrows of the Thoughts
    // panel's corners; anything else is the pointing hand.
    static QCursor cursorFor(const QString& kind);
    // The translation from the press at `start` to the pointer at `now` (global, y downward).
    static QSizeF translation(QPointF start, QPointF now);

    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    const QString& cursorKind() const { return m_cursorKind; }
    void setCursorKind(const QString& kind);
    bool hideEnabled() const { return m_hideEnabled; }
    void setHideEnabled(bool enabled);
    QString help() const { return helpFor(m_label); }
    bool dragging() const { return m_dragging; }
    bool hovered() const { return m_hovered; }
    // The desktop's tooltip, shown after the pointer rests over the region; a window of its
    // own, so that it is not cut by the small panel.
    const QString& toolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);

    // The context menu's action, as its item runs it.
    Q_INVOKABLE void hidePillFromMenu();

signals:
    void labelChanged();
    void cursorKindChanged();
    void hideEnabledChanged();
    void draggingChanged();
    void hoveredChanged();
    void toolTipChanged();
    void clicked();
    void dragged(qreal width, qreal height, bool ended);
    void hideRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void showMenu();
    // Ends the press in progress; a drag reports its end. Answers whether it was a drag.
    bool endPress();
    void setDragging(bool dragging);
    void setHovered(bool hovered);
    void showToolTip();

    QString m_label;
    QString m_cursorKind = QStringLiteral("hand");
    bool m_hideEnabled = false;
    std::optional<QPointF> m_start;
    bool m_dragging = false;
    bool m_hovered = false;
    QString m_toolTip;
    QTimer m_toolTipDelay;
};
