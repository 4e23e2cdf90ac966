#include "StashwellUI/QuickChooserPanel.h"

#include "Family/PanelShape.h"
#include "Platform/PanelWindows.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserRoot.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace StashwellUI {

namespace {

Q_LOGGING_CATEGORY(lcPanel, "dev.larkwen.stashwell.chooser", QtInfoMsg)

// The chooser's own corner radius; the window is cut to it without a compositing manager.
constexpr qreal kRadius = 22;
// No key of the table: passed on by every rule.
constexpr std::uint32_t kOtherKey = 0xFFFFFFFF;

std::uint32_t keyCode(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Escape:
        return ChooserKeys::kEscape;
    case Qt::Key_Down:
        return ChooserKeys::kDown;
    case Qt::Key_Up:
        return ChooserKeys::kUp;
    case Qt::Key_Return:
        return ChooserKeys::kReturn;
    case Qt::Key_Space:
        return ChooserKeys::kSpace;
    default:
        return kOtherKey;
    }
}

} // namespace

QuickChooserPanel::QuickChooserPanel(ChooserRoot& root, Platform::PanelWindows& panels,
    Platform::DisplayPreferences* preferences, QObject* parent)
    : QObject(parent)
    , m_panel(panels, preferences, QStringLiteral("Stashwell"), Platform::PanelInput::Clicks)
{
    if (!m_panel.load(QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ChooserPanelContent.qml")),
            { { QStringLiteral("chooser"), QVariant::fromValue(&root) } })) {
        qCWarning(lcPanel) << "The chooser could not be made:" << m_panel.errors();
        return;
    }
    // No field keeps the caret while another window has the keys.
    m_panel.onResign = [this] { QMetaObject::invokeMethod(m_panel.content(), "appear"); };
    m_panel.window()->installEventFilter(this);
    m_panel.setShape([this] { return shape(); });
    if (QQuickItem* view = qvariant_cast<QQuickItem*>(content()->property("view"))) {
        // The list changed length or the status took another line: the controller sizes the
        // panel to it again.
        connect(view, &QQuickItem::implicitHeightChanged, this, [this] {
            if (isVisible() && onFittingSizeChanged)
                onFittingSizeChanged();
        });
        // The window's cut follows the chooser's drawn shape.
        connect(view, &QQuickItem::heightChanged, this, [this] { m_panel.updateShape(); });
    }
}

QuickChooserPanel::~QuickChooserPanel()
{
    m_panel.window()->removeEventFilter(this);
}

qreal QuickChooserPanel::margin() const
{
    return content() ? content()->property("margin").toReal() : 0;
}

QRegion QuickChooserPanel::shape() const
{
    QQuickItem* view = content() ? qvariant_cast<QQuickItem*>(content()->property("view")) : nullptr;
    if (!view)
        return {};
    return Family::PanelShape::roundedRect(QRectF(view->position(), view->size()), kRadius);
}

void QuickChooserPanel::setHeld(bool held)
{
    // A held chooser never takes the keyboard; the hold of the wheel picks its rows.
    m_held = held;
    m_panel.setHeld(held);
    // The pointer rests where it is: a latched chooser selects by the pointer once it moves.
    m_lastPointer = QCursor::pos();
}

QSizeF QuickChooserPanel::fittingSize()
{
    if (!content())
        return {};
    return QSizeF(content()->implicitWidth() - 2 * margin(), content()->implicitHeight() - 2 * margin());
}

void QuickChooserPanel::setFrame(const QRectF& frame)
{
    const qreal m = margin();
    const QRect outer = frame.adjusted(-m, -m, m, m).toRect();
    window()->setGeometry(outer);
    if (content()) {
        content()->setSize(outer.size());
        content()->setProperty("frameHeight", frame.height());
    }
    m_panel.updateShape();
}

QRectF QuickChooserPanel::frame() const
{
    const qreal m = margin();
    return QRectF(window()->geometry()).adjusted(m, m, -m, -m);
}

void QuickChooserPanel::orderFront()
{
    m_lastPointer = QCursor::pos();
    m_panel.orderFront();
}

void QuickChooserPanel::orderOut()
{
    m_panel.orderOut();
}

bool QuickChooserPanel::isVisible() const
{
    return m_panel.isVisible();
}

void QuickChooserPanel::makeKey()
{
    m_panel.makeKey();
}

void QuickChooserPanel::resignKey()
{
    m_panel.resignKey();
}

bool QuickChooserPanel::isKey() const
{
    // Asked for, or given by the window manager after a click or when another of the program's
    // windows closed: either way the keys come here.
    return m_panel.isKey() || (!m_held && isVisible() && window()->isActive());
}

void QuickChooserPanel::layoutNow()
{
    if (content())
        QMetaObject::invokeMethod(content(), "layoutNow");
}

void QuickChooserPanel::rehearse(const QRectF& frame)
{
    if (!content() || isVisible())
        return;
    // Laid out at the opening's size, the list makes its rows' views now. It is not drawn: a
    // hidden window drawn into an image gets its native window before the panel's own set-up, and
    // a held chooser made from it no longer learnt where its rows were.
    setFrame(frame);
    layoutNow();
}

bool QuickChooserPanel::isEditingText() const
{
    QQuickItem* focus = window()->activeFocusItem();
    return focus && focus->inherits("QQuickTextInput");
}

void QuickChooserPanel::pointerAt(QPointF global, QPointF local)
{
    if (m_lastPointer && *m_lastPointer == global)
        return;
    m_lastPointer = global;
    if (content())
        QMetaObject::invokeMethod(
            content(), "pointerMovedTo", Q_ARG(QVariant, local.x()), Q_ARG(QVariant, local.y()));
}

bool QuickChooserPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (onKey) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (onKey(keyCode(*key), key->modifiers().testFlag(Qt::ShiftModifier)))
                return true;
        }
        break;
    case QEvent::MouseMove: {
        // Only the window system's own pointer moves: the scene's replayed hover after the rows
        // moved under a resting pointer never comes through here.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton)
            pointerAt(mouse->globalPosition(), mouse->position());
        break;
    }
    case QEvent::Leave: {
        // Also sent when the window shrinks or moves away from a resting pointer.
        const QPointF global = QCursor::pos();
        if (!window()->geometry().contains(global.toPoint()))
            pointerAt(global, QPointF(-1, -1));
        break;
    }
    case QEvent::MouseButtonPress:
        // A click on the latched chooser gives it the keys again, wherever they had gone.
        if (!m_held && !isKey())
            makeKey();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace StashwellUI
