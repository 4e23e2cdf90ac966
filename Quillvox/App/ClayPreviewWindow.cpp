/*
 * Builds a window with two wheels for looking at. The constructor sets up its own engine and two
 * presentations with fixed selections, then creates the view from the QML text embedded here; only
 * when that succeeds does it make a window and place the view inside. Showing or hiding the window
 * passes the same state to both presentations.
 */
#include "Quillvox/App/ClayPreviewWindow.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/Wheel/WheelPresentation.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovren_WheelPlugin)

namespace Quillvox {

namespace {

// Both presentations are required properties, so creation fails unless each is passed in. The
// aliases let code outside the QML reach the two wheels.
const char* const kPreview = R"(
import QtQuick
import Quillvox.Design
import Tovren.Wheel

Rectangle {
    id: root
    required property WheelPresentation first
    required property WheelPresentation second
    readonly property alias firstWheel: firstWheel
    readonly property alias secondWheel: secondWheel
    color: ClayColor.claySurface

    Row {
        anchors.centerIn: parent
        spacing: 90
        FamilyWheelView { id: firstWheel; presentation: root.first }
        FamilyWheelView { id: secondWheel; presentation: root.second }
    }
}
)";

} // namespace

FamilyWheelPolicy ClayPreviewWindow::policy()
{
    using Policy = FamilyWheelPolicy;
    return Policy { { FamilyWheelAction::voice, FamilyWheelAction::screenshot, FamilyWheelAction::recents },
        false, std::nullopt,
        Policy::Preferences(210, 20, 35, Policy::Reach::limited(180),
            Policy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        QPointF(0, 0) };
}

ClayPreviewWindow::ClayPreviewWindow(Platform::Clock& clock, Platform::DisplayPreferences* display)
    : m_engine(std::make_unique<QQmlEngine>())
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (display)
        Family::ClayEnvironment::install(*m_engine, *display);
    using Region = FamilyWheelPolicy::Region;
    m_first = std::make_unique<Family::WheelPresentation>(
        policy(), FamilyWheelPolicy::Selection { FamilyWheelAction::voice, Region::center }, clock);
    m_second = std::make_unique<Family::WheelPresentation>(
        policy(), FamilyWheelPolicy::Selection { FamilyWheelAction::recents, Region::east }, clock);

    QQmlComponent component(m_engine.get());
    // The text comes from memory; the URL serves as the base for relative paths and as the name in
    // error messages.
    component.setData(kPreview, QUrl(QStringLiteral("qrc:/quillvox-preview/ClayPreview.qml")));
    QObject* object = component.createWithInitialProperties(
        { { QStringLiteral("first"), QVariant::fromValue(m_first.get()) },
            { QStringLiteral("second"), QVariant::fromValue(m_second.get()) } });
    auto* content = qobject_cast<QQuickItem*>(object);
    if (!content) {
        m_errors = component.errorString();
        // An object that was created but is no visual item has no owner yet, so it is deleted
        // here; for null this does nothing.
        delete object;
        return;
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->setTitle(QString::fromUtf8(kTitle));
    m_window->setGeometry(200, 200, 680, 420);
    // Two parents are needed: the QObject parent deletes the content with the window, and the
    // visual parent puts it into the scene. Without the second nothing would be drawn.
    content->setParent(m_window.get());
    content->setParentItem(m_window->contentItem());
    // A plain QQuickWindow does not size its content. The item gets 680 by 420 here and then
    // follows the width and height signals.
    content->setSize(m_window->size());
    QObject::connect(m_window.get(), &QWindow::widthChanged, content, &QQuickItem::setWidth);
    QObject::connect(m_window.get(), &QWindow::heightChanged, content, &QQuickItem::setHeight);
    // The tooltips come up as in a real gesture, half a second after the wheels show.
    QObject::connect(m_window.get(), &QWindow::visibleChanged, m_window.get(), [this](bool visible) {
        m_first->setShown(visible);
        m_second->setShown(visible);
    });
}

ClayPreviewWindow::~ClayPreviewWindow()
{
    // The views go before the presentations they show.
    m_window.reset();
}

} // namespace Quillvox
