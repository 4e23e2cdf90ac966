/*
 * Drives two windows: the reactions card, where most calls are handed on to a QuickPanelWindow,
 * and a small fixed-size dialog for the GIF connection that is built here on demand. Both views
 * are made in the card's engine and get their models from the ReactionRoot, which has to outlive
 * this object. The dialog stays in memory between showings until hideSetup discards it, so
 * showSetup either builds it or just raises the one it has.
 */
#include "StashwellUI/QuickReactionsPanel.h"

#include "Family/PanelShape.h"
#include "Platform/PanelWindows.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellUI/ReactionEmojiImages.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace StashwellUI {

namespace {
Q_LOGGING_CATEGORY(lcReactionsPanel, "dev.larkwen.stashwell.reactions", QtInfoMsg)

// The card's corner radius; the window is cut to it without a compositing manager.
constexpr qreal kRadius = 22;
} // namespace

QuickReactionsPanel::QuickReactionsPanel(ReactionRoot& root, Platform::PanelWindows& panels,
    Platform::DisplayPreferences* preferences, QObject* parent)
    : QObject(parent)
    // A held panel lets the pointer through to the wheel's hold and never takes the keyboard.
    , m_panel(panels, preferences, QStringLiteral("Reactions"), Platform::PanelInput::PassThrough)
    , m_root(root)
{
    m_panel.engine().addImageProvider(
        QString::fromLatin1(ReactionEmojiImages::kName), new ReactionEmojiImages());
    if (!m_panel.load(QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ReactionsPanelContent.qml")),
            { { QStringLiteral("reactions"), QVariant::fromValue(&root) } })) {
        qCWarning(lcReactionsPanel) << "The reactions panel could not be made:" << m_panel.errors();
        return;
    }
    // The size is read each time the shape is computed, so a resize needs only updateShape and no
    // new shape. After a failed load this line is not reached, and updateShape then does nothing.
    m_panel.setShape(
        [this] { return Family::PanelShape::roundedRect(QRectF(QPointF(0, 0), window()->size()), kRadius); });
}

QuickReactionsPanel::~QuickReactionsPanel()
{
    delete m_setupContent;
    m_setupWindow.reset();
}

void QuickReactionsPanel::setHeld(bool held)
{
    m_panel.setHeld(held);
}

void QuickReactionsPanel::setFrame(const QRectF& frame)
{
    // Rounded to whole pixels, so frame() can differ from the given rectangle by a fraction. The
    // shape is updated last because it is computed from the window's new size.
    const QRect outer = frame.toRect();
    window()->setGeometry(outer);
    if (content())
        content()->setSize(outer.size());
    m_panel.updateShape();
}

QRectF QuickReactionsPanel::frame() const
{
    return QRectF(window()->geometry());
}

void QuickReactionsPanel::orderFront()
{
    m_panel.orderFront();
}

void QuickReactionsPanel::orderOut()
{
    m_panel.orderOut();
}

bool QuickReactionsPanel::isVisible() const
{
    return m_panel.isVisible();
}

void QuickReactionsPanel::makeKey()
{
    m_panel.makeKey();
}

void QuickReactionsPanel::resignKey()
{
    m_panel.resignKey();
}

bool QuickReactionsPanel::isKey() const
{
    return m_panel.isKey();
}

void QuickReactionsPanel::showSetup()
{
    if (!m_setupWindow) {
        QQmlComponent component(
            &m_panel.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Stashwell/UI/ReactionKeySetupView.qml")));
        if (!component.isReady()) {
            qCWarning(lcReactionsPanel)
                << "The GIF connection window could not be made:" << component.errorString();
            return;
        }
        // The model goes in as an initial property, so the view's bindings see it from their first
        // evaluation.
        QObject* made = component.createWithInitialProperties(
            { { QStringLiteral("setup"), QVariant::fromValue(m_root.keySetup()) } });
        // Null both when creation failed and when the root object is no visual item; in the second
        // case the object still has to be deleted.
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
        // This sets only the visual parent, not the owner, which is why the item is deleted by
        // hand.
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
    // Hiding comes first, while the view still exists, so that the visibility handler can run its
    // "disappear".
    m_setupWindow->hide();
    // The next showing is a new window with fresh state.
    delete m_setupContent;
    m_setupContent = nullptr;
    m_setupWindow.reset();
}

} // namespace StashwellUI
