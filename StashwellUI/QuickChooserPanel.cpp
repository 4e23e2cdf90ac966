#include "StashwellUI/QuickChooserPanel.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/PanelShape.h"
#include "Platform/PanelWindows.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserRoot.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>

namespace StashwellUI {

namespace {

Q_LOGGING_CATEGORY(lcPanel, "dev.larkwen.stashwell.chooser")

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
    , m_panels(panels)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (preferences)
        Family::ClayEnvironment::install(*m_engine, *preferences);
    Family::ClayEnvironment::installPanels(*m_engine, panels);

    // Translucent corners and shadow need a window with an alpha channel.
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setTitle(QStringLiteral("Stashwell"));
    m_panels.preparePanel(*m_window, Platform::PanelInput::Keys, Platform::PanelLayer::Floating);

    QQmlComponent component(
        m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ChooserPanelContent.qml")));
    QObject* made = component.createWithInitialProperties(
        { { QStringLiteral("chooser"), QVariant::fromValue(&root) } });
    m_content = qobject_cast<QQuickItem*>(made);
    if (!m_content) {
        m_errors = component.errorString();
        qCWarning(lcPanel) << "The chooser could not be made:" << m_errors;
        delete made;
        return;
    }
    m_content->setParentItem(m_window->contentItem());
    // Once the user has taken the keyboard elsewhere (a click on another window), it is no longer
    // ours to hand back.
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window->isActive())
            m_hadFocus = true;
        else if (m_hadFocus && m_keyRequested) {
            m_keyRequested = false;
            m_hadFocus = false;
            m_focusBefore = 0;
        }
    });
    m_window->installEventFilter(this);
    m_shape = std::make_unique<Family::PanelShape>(panels, *m_window, [this] { return shape(); });
}

QuickChooserPanel::~QuickChooserPanel()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_shape.reset();
    delete m_content;
    m_window.reset();
    m_engine.reset();
}

qreal QuickChooserPanel::margin() const
{
    return m_content ? m_content->property("margin").toReal() : 0;
}

QRegion QuickChooserPanel::shape() const
{
    QQuickItem* view = m_content ? qvariant_cast<QQuickItem*>(m_content->property("view")) : nullptr;
    if (!view)
        return {};
    return Family::PanelShape::roundedRect(QRectF(view->position(), view->size()), kRadius);
}

void QuickChooserPanel::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // A held chooser never takes the keyboard; the hold of the wheel picks its rows.
    m_panels.preparePanel(*m_window, held ? Platform::PanelInput::Clicks : Platform::PanelInput::Keys,
        Platform::PanelLayer::Floating);
}

QSizeF QuickChooserPanel::fittingSize()
{
    if (!m_content)
        return {};
    return QSizeF(m_content->implicitWidth() - 2 * margin(), m_content->implicitHeight() - 2 * margin());
}

void QuickChooserPanel::setFrame(const QRectF& frame)
{
    const qreal m = margin();
    const QRect window = frame.adjusted(-m, -m, m, m).toRect();
    m_window->setGeometry(window);
    if (m_content) {
        m_content->setSize(window.size());
        // The chooser keeps its own height; the window's is what the placement gave it.
        QQuickItem* view = qvariant_cast<QQuickItem*>(m_content->property("view"));
        if (view)
            view->setHeight(frame.height());
    }
    if (m_shape)
        m_shape->update();
}

QRectF QuickChooserPanel::frame() const
{
    const qreal m = margin();
    return QRectF(m_window->geometry()).adjusted(m, m, -m, -m);
}

void QuickChooserPanel::orderFront()
{
    if (m_content)
        QMetaObject::invokeMethod(m_content, "appear");
    m_window->show();
    m_window->raise();
}

void QuickChooserPanel::orderOut()
{
    resignKey();
    m_window->hide();
}

bool QuickChooserPanel::isVisible() const
{
    return m_window->isVisible();
}

void QuickChooserPanel::makeKey()
{
    if (m_held)
        return;
    if (!m_keyRequested) {
        const quint64 focused = m_panels.focusedWindow();
        if (focused != m_window->winId())
            m_focusBefore = focused;
    }
    m_keyRequested = true;
    m_panels.takeFocus(*m_window);
}

void QuickChooserPanel::resignKey()
{
    if (!m_keyRequested)
        return;
    m_keyRequested = false;
    m_hadFocus = false;
    // No field keeps the caret while another window has the keys.
    if (m_content)
        QMetaObject::invokeMethod(m_content, "appear");
    m_panels.giveFocusBack(m_focusBefore);
    m_focusBefore = 0;
}

bool QuickChooserPanel::isKey() const
{
    return m_keyRequested && m_window->isVisible();
}

void QuickChooserPanel::layoutNow()
{
    if (m_content)
        QMetaObject::invokeMethod(m_content, "layoutNow");
}

bool QuickChooserPanel::isEditingText() const
{
    QQuickItem* focus = m_window->activeFocusItem();
    return focus && focus->inherits("QQuickTextInput");
}

bool QuickChooserPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::KeyPress && onKey) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (onKey(keyCode(*key), key->modifiers().testFlag(Qt::ShiftModifier)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace StashwellUI
