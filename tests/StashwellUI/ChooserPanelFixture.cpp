/*
 * Puts a chooser panel on the test display and lets tests find its items and read its pixels.
 * SetUp creates the root; show must come before the other helpers, since it creates the panel they
 * go through and waits until the window is exposed. Item positions are turned into window
 * positions, and those into image pixels.
 */
#include "ChooserPanelFixture.h"

#include <QDir>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules are found only if their plugins are imported into the program.
Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Stashwell_UIPlugin)

ChooserPanelFixture::~ChooserPanelFixture()
{
    // The panel was built on the root, so it goes first.
    panel.reset();
    root.reset();
}

void ChooserPanelFixture::SetUp()
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    // The software renderer draws the same pixels on every machine, as the program does.
    static const bool software = [] {
        // Qt takes this choice only before the first Quick window is set up, so it is made once
        // per process.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
    model->setShortcutLabel(QStringLiteral("Super+Shift+V"));
    root = std::make_unique<ChooserRoot>(*model, actions);
}

void ChooserPanelFixture::show(bool held)
{
    // Later calls reuse the panel and only change its mode, size and contents.
    if (!panel) {
        panel = std::make_unique<StashwellUI::QuickChooserPanel>(*root, panels);
        ASSERT_TRUE(panel->errors().isEmpty()) << panel->errors().toStdString();
    }
    model->setMode(held ? ClipChooserMode::held : ClipChooserMode::latched);
    model->refresh();
    panel->setHeld(held);
    const QSizeF size = panel->fittingSize();
    panel->setFrame(QRectF(QPointF(120, 80), size));
    panel->orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
    panel->layoutNow();
    TestSupport::drainEvents();
}

QQuickItem* ChooserPanelFixture::view() const
{
    return qvariant_cast<QQuickItem*>(panel->content()->property("view"));
}

QQuickItem* ChooserPanelFixture::viewPart(const char* name) const
{
    return qvariant_cast<QQuickItem*>(view()->property(name));
}

QQuickItem* ChooserPanelFixture::row(const QString& id) const
{
    auto* list = viewPart("list");
    // An id without a row gives -1.
    const int index = root->rows()->indexOf(id);
    if (!list || index < 0)
        return nullptr;
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

QImage ChooserPanelFixture::grab()
{
    TestSupport::drainEvents();
    return panel->window()->grabWindow();
}

QString ChooserPanelFixture::saveScreenshot(const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    grab().save(path);
    return path;
}

QPointF ChooserPanelFixture::windowPoint(QQuickItem* item, QPointF local) const
{
    return item->mapToScene(local);
}

QColor ChooserPanelFixture::pixelAt(const QImage& image, QQuickItem* item, QPointF local) const
{
    const qreal dpr = image.devicePixelRatio();
    // The image is in device pixels: at a ratio of 2, window point (10, 20) is pixel (20, 40).
    return image.pixelColor((windowPoint(item, local) * dpr).toPoint());
}
