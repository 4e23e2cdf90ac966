#pragma once

#include "Platform/Fake/FakeDisplayPreferences.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>
#include <memory>

// Loads one QML snippet into a window of its own on the test display, with the clay modules
// imported and a scriptable display environment, and offers the small steps the view tests take:
// find an item, press and drag on it, type at it, grab the window.
// The depth of the X window that shows `window` now: 32 with an alpha channel, 24 without.
int windowDepth(const QWindow& window);

class ViewHarness {
public:
    ViewHarness();
    ~ViewHarness();

    // The snippet's root item, or nullptr with the component's errors in `errors()`.
    QQuickItem* load(
        const QString& qml, QSize windowSize = QSize(360, 200), const QVariantMap& properties = {});
    QString errors() const { return m_errors; }

    QQuickItem* root() const { return m_root; }
    QQuickWindow& window() { return *m_window; }
    Platform::FakeDisplayPreferences& display() { return m_display; }

    // An item by objectName, or a property holding an item, of the root.
    QQuickItem* item(const char* rootProperty) const;
    QPointF centreOf(QQuickItem* item) const;
    QPointF pointIn(QQuickItem* item, QPointF local) const;

    void click(QPointF windowPoint);
    void press(QPointF windowPoint);
    void move(QPointF windowPoint);
    void release(QPointF windowPoint);
    void key(Qt::Key key);
    // Lets the window's items take keyboard focus without asking the window manager, which
    // the test windows never take focus from (see the constructor).
    void focusWindow();

    // Every item drawn inside `item` (delegates of repeaters are not its QObject children).
    static QList<QQuickItem*> descendants(QQuickItem* item);
    // The title of the marked option of a segmented row; empty when none is marked.
    static QString selectedSegment(QQuickItem* row);
    // Scrolls the root's `scroller` (a ScrollView) until `item` is on screen.
    void scrollTo(QQuickItem* item);

    QImage grab();
    // Writes the window's picture for reviewers; answers the file written.
    QString saveScreenshot(const QString& name);
    QColor pixelAt(const QImage& image, QPointF windowPoint) const;

private:
    Platform::FakeDisplayPreferences m_display;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_root = nullptr;
    QString m_errors;
};

// Skips the test when no display can show the window.
#define VIEWS_REQUIRE_DISPLAY() TOVREN_REQUIRE(TestSupport::missingDisplay())
