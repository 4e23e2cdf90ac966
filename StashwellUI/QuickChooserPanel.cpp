#include "StashwellUI/QuickChooserPanel.h"

#include "Family/PanelShape.h"
#include "Platform/PanelWindows.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserRoot.h"

#include <QKeyEvent>
#include <QLoggingCategory>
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
    m_panel.setHeld(held);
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
        // The chooser keeps its own height; the window's is what the placement gave it.
        QQuickItem* view = qvariant_cast<QQuickItem*>(content()->property("view"));
        if (view)
            view->setHeight(frame.height());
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
    return m_panel.isKey();
}

void QuickChooserPanel::layoutNow()
{
    if (content())
        QMetaObject::invokeMethod(content(), "layoutNow");
}

bool QuickChooserPanel::isEditingText() const
{
    QQuickItem* focus = window()->activeFocusItem();
    return focus && focus->inherits("QQuickTextInput");
}

bool QuickChooserPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::KeyPress && onKey) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (onKey(keyCode(*key), key->modifiers().testFlag(Qt::ShiftModifier)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace StashwellUI
