#pragma once

#include "Platform/PanelWindows.h"

#include <QObject>
#include <QRegion>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace Family {
class PanelShape;
class PanelSurface;
} // namespace Family
namespace Platform {
class DisplayPreferences;
} // namespace Platform

namespace StashwellUI {

// The frameless floating window that the chooser and the reactions panel each live in: a Qt Quick
// window, translucent over a compositing manager and otherwise opaque, kept above other windows and on every
// workspace, showing one QML view. It takes the keyboard when asked and gives it back to the window the user
// came from; once the user has moved the keyboard elsewhere themselves, nothing is handed back. A held window
// never takes the keyboard. Without a compositing manager the window is cut to `shape`.
class QuickPanelWindow final : public QObject {
    Q_OBJECT
public:
    // `preferences` may be null (no Reduce Motion and friends). `heldInput` is what the pointer
    // may do while the window is held beside a wheel.
    QuickPanelWindow(Platform::PanelWindows& panels, Platform::DisplayPreferences* preferences,
        const QString& title, Platform::PanelInput heldInput, QObject* parent = nullptr);
    ~QuickPanelWindow() override;

    // Makes the view from `url` with `properties`; nothing, with `errors()` set, when it cannot.
    QQuickItem* load(const QUrl& url, const QVariantMap& properties);
    // The drawn area in window coordinates, cut out when no compositing manager runs.
    void setShape(std::function<QRegion()> shape);
    void updateShape();

    QString errors() const { return m_errors; }
    QQmlEngine& engine() const { return *m_engine; }
    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* content() const { return m_content; }

    void setHeld(bool held);
    // Runs the view's "appear" and shows the window above the others.
    void orderFront();
    void orderOut();
    bool isVisible() const;
    void makeKey();
    void resignKey();
    bool isKey() const;

    // Runs when the window hands the keyboard back.
    std::function<void()> onResign = [] {};

private:
    Platform::PanelWindows& m_panels;
    Platform::PanelInput m_heldInput;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_content = nullptr;
    std::unique_ptr<Family::PanelSurface> m_surface;
    std::unique_ptr<Family::PanelShape> m_shape;
    QString m_errors;
    bool m_held = false;
    bool m_keyRequested = false;
    bool m_hadFocus = false;
    quint64 m_focusBefore = 0;
};

} // namespace StashwellUI
