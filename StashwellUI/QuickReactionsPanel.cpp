#include "StashwellUI/QuickReactionsPanel.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/PanelShape.h"
#include "Platform/PanelWindows.h"
#include "StashwellApp/ReactionRoot.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>

namespace StashwellUI {

namespace {
Q_LOGGING_CATEGORY(lcReactionsPanel, "dev.larkwen.stashwell.reactions", QtInfoMsg)

// The card's corner radius; the window is cut to it without a compositing manager.
constexpr qreal kRadius = 22;
} // namespace

QuickReactionsPanel::QuickReactionsPanel(ReactionRoot& root, Platform::PanelWindows& panels,
    Platform::DisplayPreferences* preferences, QObject* parent)
    : QObject(parent)
    , m_panels(panels)
    , m_engine(std::make_unique<QQmlEngine>())
    , m_window(std::make_unique<QQuickWindow>())
    , m_root(root)
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (preferences)
        Family::ClayEnvironment::install(*m_engine, *preferences);
    Family::ClayEnvironment::installPanels(*m_engine, panels);

    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setTitle(QStringLiteral("Reactions"));
    m_panels.preparePanel(*m_window, Platform::PanelInput::Keys, Platform::PanelLayer::Floating);

    QQmlComponent component(
        m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ReactionsPanelContent.qml")));
    if (!component.isReady()) {
        m_errors = component.errorString();
        qCWarning(lcReactionsPanel) << "The reactions panel could not be made:" << m_errors;
        return;
    }
    QObject* made = component.createWithInitialProperties(
        { { QStringLiteral("reactions"), QVariant::fromValue(&root) } });
    m_content = qobject_cast<QQuickItem*>(made);
    if (!m_content) {
        m_errors = component.errorString();
        qCWarning(lcReactionsPanel) << "The reactions panel could not be made:" << m_errors;
        delete made;
        return;
    }
    m_content->setParentItem(m_window->contentItem());
    // Once the user has taken the keyboard elsewhere, it is no longer ours to hand back.
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window->isActive())
            m_hadFocus = true;
        else if (m_hadFocus && m_keyRequested) {
            m_keyRequested = false;
            m_hadFocus = false;
            m_focusBefore = 0;
        }
    });
    m_shape = std::make_unique<Family::PanelShape>(panels, *m_window,
        [this] { return Family::PanelShape::roundedRect(QRectF(QPointF(0, 0), m_window->size()), kRadius); });
}

QuickReactionsPanel::~QuickReactionsPanel()
{
    delete m_setupContent;
    m_setupWindow.reset();
    m_shape.reset();
    delete m_content;
    m_window.reset();
    m_engine.reset();
}

void QuickReactionsPanel::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // A held panel lets the pointer through to the wheel's hold and never takes the keyboard.
    m_panels.preparePanel(*m_window, held ? Platform::PanelInput::PassThrough : Platform::PanelInput::Keys,
        Platform::PanelLayer::Floating);
}

void QuickReactionsPanel::setFrame(const QRectF& frame)
{
    const QRect window = frame.toRect();
    m_window->setGeometry(window);
    if (m_content)
        m_content->setSize(window.size());
    if (m_shape)
        m_shape->update();
}

QRectF QuickReactionsPanel::frame() const
{
    return QRectF(m_window->geometry());
}

void QuickReactionsPanel::orderFront()
{
    if (m_content)
        QMetaObject::invokeMethod(m_content, "appear");
    m_window->show();
    m_window->raise();
}

void QuickReactionsPanel::orderOut()
{
    resignKey();
    m_window->hide();
}

bool QuickReactionsPanel::isVisible() const
{
    return m_window->isVisible();
}

void QuickReactionsPanel::makeKey()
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

void QuickReactionsPanel::resignKey()
{
    if (!m_keyRequested)
        return;
    m_keyRequested = false;
    m_hadFocus = false;
    m_panels.giveFocusBack(m_focusBefore);
    m_focusBefore = 0;
}

bool QuickReactionsPanel::isKey() const
{
    return m_keyRequested && m_window->isVisible();
}

void QuickReactionsPanel::showSetup()
{
    if (!m_setupWindow) {
        QQmlComponent component(
            m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ReactionKeySetupView.qml")));
        if (!component.isReady()) {
            qCWarning(lcReactionsPanel)
                << "The GIF connection window could not be made:" << component.errorString();
            return;
        }
        QObject* made = component.createWithInitialProperties(
            { { QStringLiteral("setup"), QVariant::fromValue(m_root.keySetup()) } });
        auto* content = qobject_cast<QQuickItem*>(made);
        if (!content) {
            delete made;
            return;
        }
        m_setupWindow = std::make_unique<QQuickWindow>();
        m_setupWindow->setTitle(QStringLiteral("GIF Connection"));
        m_setupWindow->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        m_setupWindow->resize(420, 300);
        m_setupWindow->setMinimumSize(QSize(420, 300));
        m_setupWindow->setMaximumSize(QSize(420, 300));
        m_setupWindow->setColor(QColor(0xEF, 0xEC, 0xE8));
        m_setupContent = content;
        m_setupContent->setParentItem(m_setupWindow->contentItem());
        // Hidden by its close button or by the model: the typed key does not stay in the field.
        connect(m_setupWindow.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible && m_setupContent)
                QMetaObject::invokeMethod(m_setupContent, "disappear");
        });
        m_root.keySetup()->reset();
    }
    m_setupWindow->show();
    m_setupWindow->raise();
    m_setupWindow->requestActivate();
}

void QuickReactionsPanel::hideSetup()
{
    if (!m_setupWindow)
        return;
    m_setupWindow->hide();
    // The next showing is a new window with fresh state.
    delete m_setupContent;
    m_setupContent = nullptr;
    m_setupWindow.reset();
}

} // namespace StashwellUI
