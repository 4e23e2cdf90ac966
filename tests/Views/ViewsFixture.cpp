/*
 * Puts one QML snippet in a software-rendered window and turns test steps into synthetic Qt
 * events. load() compiles the snippet, parents its root into the window and waits until it is
 * exposed; the lookup and scrolling helpers work from that root. Positions pass through scene
 * coordinates, which the press, move and release helpers round to whole window points. Pictures
 * are taken after pending events are drained, so that a change just made is in them.
 */
#include "ViewsFixture.h"

#include "Family/Clay/ClayEnvironment.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
#ifdef TOVREN_HAS_QUILLVOX_DESIGN
Q_IMPORT_QML_PLUGIN(Quillvox_DesignPlugin)
#endif
#ifdef TOVREN_HAS_QUILLVOX_OVERLAYS
Q_IMPORT_QML_PLUGIN(Quillvox_OverlaysPlugin)
#endif

ViewHarness::ViewHarness()
{
    // The software renderer draws the same pixels on every machine, GPU or not.
    static const bool software = [] {
        // The graphics API has to be chosen before the first scene graph starts; the static
        // initialiser runs this once per process, however many harnesses follow.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    Family::ClayEnvironment::install(*m_engine, m_display);
    m_window = std::make_unique<QQuickWindow>();
    // Test windows of programs running side by side would otherwise take focus from one another,
    // and a window losing focus cancels the press a test is in the middle of.
    m_window->setFlags(Qt::Window | Qt::WindowDoesNotAcceptFocus);
    m_window->setColor(QColor(0xE6, 0xE1, 0xDA));
}

ViewHarness::~ViewHarness()
{
    // The root goes first, while its engine and window still exist. It has to be deleted by hand
    // because setParentItem() made the window its visual parent, not its owner.
    delete m_root;
    m_window.reset();
    m_engine.reset();
}

QQuickItem* ViewHarness::load(const QString& qml, QSize windowSize, const QVariantMap& properties)
{
    QQmlComponent component(m_engine.get());
    // The text comes from `qml`; the URL is just the base for relative names and the file named in
    // error messages.
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("file:///views-test/Snippet.qml")));
    if (!component.isReady()) {
        m_errors = component.errorString();
        return nullptr;
    }
    // Initial properties are set before creation completes, which is what lets a snippet declare
    // `required` properties.
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        m_errors = component.errorString();
        return nullptr;
    }
    m_root = qobject_cast<QQuickItem*>(object);
    if (!m_root) {
        m_errors = QStringLiteral("the snippet's root is not an item");
        delete object;
        return nullptr;
    }
    m_root->setParentItem(m_window->contentItem());
    m_window->resize(windowSize);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_errors = QStringLiteral("the window was never shown");
        return nullptr;
    }
    TestSupport::drainEvents();
    return m_root;
}

QQuickItem* ViewHarness::item(const char* rootProperty) const
{
    if (!m_root)
        return nullptr;
    // An objectName match anywhere below the root wins over a root property of the same name. A
    // property that is absent or holds no item gives nullptr.
    if (auto* found = m_root->findChild<QQuickItem*>(QString::fromLatin1(rootProperty)))
        return found;
    return qvariant_cast<QQuickItem*>(m_root->property(rootProperty));
}

QPointF ViewHarness::centreOf(QQuickItem* item) const
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

QPointF ViewHarness::pointIn(QQuickItem* item, QPointF local) const
{
    return item->mapToScene(local);
}

void ViewHarness::click(QPointF p)
{
    press(p);
    release(p);
}

void ViewHarness::press(QPointF p)
{
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
}

void ViewHarness::move(QPointF p)
{
    QTest::mouseMove(m_window.get(), p.toPoint());
}

void ViewHarness::release(QPointF p)
{
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, p.toPoint());
}

void ViewHarness::key(Qt::Key key)
{
    QTest::keyClick(m_window.get(), key);
}

void ViewHarness::focusWindow()
{
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(m_window.get(), &focusIn);
}

QImage ViewHarness::grab()
{
    TestSupport::drainEvents();
    return m_window->grabWindow();
}

QList<QQuickItem*> ViewHarness::descendants(QQuickItem* item)
{
    QList<QQuickItem*> all;
    if (!item)
        return all;
    // Each child is followed by its own subtree, parents before children; `item` itself is left
    // out.
    for (QQuickItem* child : item->childItems()) {
        all.append(child);
        all.append(descendants(child));
    }
    return all;
}

QString ViewHarness::selectedSegment(QQuickItem* row)
{
    for (QQuickItem* item : descendants(row)) {
        // An item without a `selected` property yields an invalid variant, which reads as false,
        // so plain items are passed over.
        if (item->property("selected").toBool())
            return item->property("text").toString();
    }
    return QString();
}

void ViewHarness::scrollTo(QQuickItem* item)
{
    auto* scroller = qvariant_cast<QQuickItem*>(m_root->property("scroller"));
    auto* flickable = qvariant_cast<QQuickItem*>(scroller->property("contentItem"));
    auto* content = qvariant_cast<QQuickItem*>(flickable->property("contentItem"));
    const double maxY = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
    // Measured against the moving content, not the viewport, so the result doesn't depend on the
    // current scroll position.
    const double top = item->mapToItem(content, QPointF()).y();
    // Leaves 40 above the item where the range allows. With content 900 high in a view of 200,
    // maxY is 700: a top of 300 scrolls to 260, 20 to 0 and 880 to 700.
    flickable->setProperty("contentY", std::clamp(top - 40, 0.0, maxY));
    TestSupport::drainEvents();
}

QString ViewHarness::saveScreenshot(const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    grab().save(path);
    return path;
}

QColor ViewHarness::pixelAt(const QImage& image, QPointF windowPoint) const
{
    const qreal dpr = image.devicePixelRatio();
    // Image pixels are device pixels: at a ratio of 2, window point (35, 10) reads pixel (70, 20).
    return image.pixelColor((windowPoint * dpr).toPoint());
}

int windowDepth(const QWindow& window)
{
    xcb_connection_t* connection
        = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    auto* reply = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window.winId())), nullptr);
    // A failed request gives no reply and counts as depth 0. The reply is allocated by xcb and
    // freed by the caller; free() accepts null.
    const int depth = reply ? reply->depth : 0;
    std::free(reply);
    return depth;
}
