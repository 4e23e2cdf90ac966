#include "StashwellUI/QuickPanelWindow.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace StashwellUI {

QuickPanelWindow::QuickPanelWindow(Platform::PanelWindows& panels, Platform::DisplayPreferences* preferences,
    const QString& title, Platform::PanelInput heldInput, QObject* parent)
    : QObject(parent)
    , m_panels(panels)
    , m_heldInput(heldInput)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (preferences)
        Family::ClayEnvironment::install(*m_engine, *preferences);
    Family::ClayEnvironment::installPanels(*m_engine, panels);

    // Translucent corners and shadow need a window with an alpha channel, which only a
    // compositing manager shows; without one the window is opaque, cut to its shape, and what the
    // view leaves clear is the black its soft edges blend into.
    m_surface = std::make_unique<Family::PanelSurface>(panels, *m_window, [this](bool translucent) {
        m_window->setColor(translucent ? QColor(Qt::transparent) : QColor(Qt::black));
    });
    m_window->setTitle(title);
    m_panels.preparePanel(*m_window, Platform::PanelInput::Keys, Platform::PanelLayer::Floating);
    connect(m_window.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (m_shape)
            m_shape->painted();
    });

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
}

QuickPanelWindow::~QuickPanelWindow()
{
    m_shape.reset();
    m_surface.reset();
    delete m_content;
    m_window.reset();
    m_engine.reset();
}

QQuickItem* QuickPanelWindow::load(const QUrl& url, const QVariantMap& properties)
{
    QQmlComponent component(m_engine.get(), url);
    if (!component.isReady()) {
        m_errors = component.errorString();
        return nullptr;
    }
    QObject* made = component.createWithInitialProperties(properties);
    m_content = qobject_cast<QQuickItem*>(made);
    if (!m_content) {
        m_errors = component.errorString();
        delete made;
        return nullptr;
    }
    m_content->setParentItem(m_window->contentItem());
    return m_content;
}

void QuickPanelWindow::setShape(std::function<QRegion()> shape)
{
    m_shape = std::make_unique<Family::PanelShape>(m_panels, *m_window, std::move(shape));
    // The view draws a change a frame after it reports it: the window shows only what is drawn.
    m_shape->revealPaintedOnly([this] { m_window->update(); });
}

void QuickPanelWindow::updateShape()
{
    if (m_shape)
        m_shape->update();
}

void QuickPanelWindow::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    m_panels.preparePanel(
        *m_window, held ? m_heldInput : Platform::PanelInput::Keys, Platform::PanelLayer::Floating);
}

void QuickPanelWindow::orderFront()
{
    if (m_content)
        QMetaObject::invokeMethod(m_content, "appear");
    m_window->show();
    m_window->raise();
}

void QuickPanelWindow::orderOut()
{
    resignKey();
    m_window->hide();
}

bool QuickPanelWindow::isVisible() const
{
    return m_window->isVisible();
}

void QuickPanelWindow::makeKey()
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

void QuickPanelWindow::resignKey()
{
    if (!m_keyRequested)
        return;
    m_keyRequested = false;
    m_hadFocus = false;
    onResign();
    m_panels.giveFocusBack(m_focusBefore);
    m_focusBefore = 0;
}

bool QuickPanelWindow::isKey() const
{
    return m_keyRequested && m_window->isVisible();
}

} // namespace StashwellUI
