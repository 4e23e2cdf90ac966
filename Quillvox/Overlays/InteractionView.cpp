#include "Quillvox/Overlays/InteractionView.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QToolTip>
#include <QTransform>
#include <cmath>

InteractionView::InteractionView(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    setCursor(cursorFor(m_cursorKind));
    m_toolTipDelay.setSingleShot(true);
    m_toolTipDelay.setInterval(700);
    connect(&m_toolTipDelay, &QTimer::timeout, this, &InteractionView::showToolTip);
}

QString InteractionView::helpFor(const QString& label)
{
    if (label == QStringLiteral("Start dictation"))
        return QStringLiteral("Click to dictate. Drag to move the recorder.");
    if (label.startsWith(QStringLiteral("Resize")))
        return QStringLiteral("Drag a corner to resize Thoughts.");
    if (label.startsWith(QStringLiteral("Move")))
        return QStringLiteral("Drag to move.");
    if (label == QStringLiteral("Finish dictation"))
        return QStringLiteral("Click to finish. Drag to move the recorder.");
    // The recall capsule ("Thoughts") says what a click does.
    return QStringLiteral("Click to show or hide Thoughts.");
}

QCursor InteractionView::cursorFor(const QString& kind)
{
    const bool nwse = kind == QStringLiteral("nwse");
    if (!nwse && kind != QStringLiteral("nesw"))
        return QCursor(Qt::PointingHandCursor);
    // A black double arrow with a white outline, 20 × 20 with its hot spot in the middle.
    QPainterPath path;
    path.moveTo(4, 4);
    path.lineTo(16, 16);
    path.moveTo(4, 9);
    path.lineTo(4, 4);
    path.lineTo(9, 4);
    path.moveTo(11, 16);
    path.lineTo(16, 16);
    path.lineTo(16, 11);
    // The other diagonal is the same arrow upside down.
    if (!nwse)
        path = QTransform(1, 0, 0, -1, 0, 20).map(path);
    QPixmap image(20, 20);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [colour, width] :
        { std::pair { QColor(Qt::white), 3.0 }, std::pair { QColor(Qt::black), 1.3 } }) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
        painter.drawPath(path);
    }
    painter.end();
    return QCursor(image, 10, 10);
}

QSizeF InteractionView::translation(QPointF start, QPointF now)
{
    return QSizeF(now.x() - start.x(), now.y() - start.y());
}

void InteractionView::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged();
}

void InteractionView::setCursorKind(const QString& kind)
{
    if (kind == m_cursorKind)
        return;
    m_cursorKind = kind;
    if (!m_dragging)
        setCursor(cursorFor(kind));
    emit cursorKindChanged();
}

void InteractionView::setHideEnabled(bool enabled)
{
    if (enabled == m_hideEnabled)
        return;
    m_hideEnabled = enabled;
    emit hideEnabledChanged();
}

void InteractionView::setToolTip(const QString& text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    // A tooltip on screen follows the new text at once (the pill's changes with a click).
    if (QToolTip::isVisible() && m_hovered && !m_toolTipDelay.isActive())
        showToolTip();
    emit toolTipChanged();
}

void InteractionView::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered && !m_toolTip.isEmpty()) {
        m_toolTipDelay.start();
    } else {
        m_toolTipDelay.stop();
        QToolTip::hideText();
    }
    emit hoveredChanged();
}

void InteractionView::showToolTip()
{
    if (m_hovered && !m_dragging && !m_toolTip.isEmpty())
        QToolTip::showText(QCursor::pos(), m_toolTip);
}

void InteractionView::hoverEnterEvent(QHoverEvent* event)
{
    event->accept();
    setHovered(true);
}

void InteractionView::hoverLeaveEvent(QHoverEvent* event)
{
    event->accept();
    setHovered(false);
}

void InteractionView::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    // The closed hand while the drag runs, once per drag.
    setCursor(dragging ? QCursor(Qt::ClosedHandCursor) : cursorFor(m_cursorKind));
    emit draggingChanged();
}

void InteractionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (!m_hideEnabled) {
            event->ignore();
            return;
        }
        event->accept();
        showMenu();
        return;
    }
    event->accept();
    // Where the press happened: the panel has not moved yet, so the event's own place is exact,
    // also when the press is handled after the pointer has gone on.
    m_start = event->globalPosition();
    setDragging(false);
    m_toolTipDelay.stop();
    QToolTip::hideText();
}

void InteractionView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_start)
        return;
    const QSizeF t = translation(*m_start, QCursor::pos());
    if (!m_dragging) {
        if (std::hypot(t.width(), t.height()) < kDragThreshold)
            return;
        setDragging(true);
    }
    emit dragged(t.width(), t.height(), false);
}

void InteractionView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_start || event->button() != Qt::LeftButton)
        return;
    if (endPress())
        return;
    if (QRectF(0, 0, width(), height()).contains(event->position()))
        emit clicked();
}

void InteractionView::mouseUngrabEvent()
{
    // The press went elsewhere (a popup, the window went away): no click; a drag in progress
    // ends where it is, so that its owner saves and clears what it started.
    if (m_start)
        endPress();
}

bool InteractionView::endPress()
{
    const QPointF start = *m_start;
    const bool wasDragging = m_dragging;
    m_start.reset();
    setDragging(false);
    if (wasDragging) {
        const QSizeF t = translation(start, QCursor::pos());
        emit dragged(t.width(), t.height(), true);
    }
    return wasDragging;
}

void InteractionView::showMenu()
{
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* hide = menu->addAction(QString::fromLatin1(kHideTitle));
    QPointer<InteractionView> self(this);
    connect(hide, &QAction::triggered, menu, [self] {
        if (self)
            self->hidePillFromMenu();
    });
    menu->popup(QCursor::pos());
}

void InteractionView::hidePillFromMenu()
{
    if (m_hideEnabled)
        emit hideRequested();
}
