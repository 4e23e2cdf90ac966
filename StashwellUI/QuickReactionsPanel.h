#pragma once

#include "StashwellApp/ReactionsPanel.h"
#include "StashwellUI/QuickPanelWindow.h"

#include <QObject>
#include <memory>

class QQuickItem;
class QQuickWindow;
class ReactionRoot;

namespace Platform {
class DisplayPreferences;
class PanelWindows;
} // namespace Platform

namespace StashwellUI {

// The reactions panel's window: a frameless Qt Quick window, kept above other windows and on
// every workspace, showing ReactionsPanelContent over the controller's ReactionRoot. Made once;
// every showing starts the view afresh. It takes the keyboard and gives it back to the window
// that had it. Without a compositing manager the window is cut to the card's rounded shape.
class QuickReactionsPanel final : public QObject, public ReactionsPanel {
    Q_OBJECT
public:
    // `preferences` may be null (no Reduce Motion and friends).
    QuickReactionsPanel(ReactionRoot& root, Platform::PanelWindows& panels,
        Platform::DisplayPreferences* preferences = nullptr, QObject* parent = nullptr);
    ~QuickReactionsPanel() override;

    // The reason the content could not be made, or empty.
    QString errors() const { return m_panel.errors(); }
    QQuickWindow* window() const { return m_panel.window(); }
    QQuickItem* content() const { return m_panel.content(); }

    void setHeld(bool held) override;
    void setFrame(const QRectF& frame) override;
    QRectF frame() const override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    void makeKey() override;
    void resignKey() override;
    bool isKey() const override;
    void showSetup() override;
    void hideSetup() override;
    // The "GIF Connection" window once it has been shown.
    QQuickWindow* setupWindow() const { return m_setupWindow.get(); }
    QQuickItem* setupContent() const { return m_setupContent; }

private:
    QuickPanelWindow m_panel;
    ReactionRoot& m_root;
    std::unique_ptr<QQuickWindow> m_setupWindow;
    QQuickItem* m_setupContent = nullptr;
};

} // namespace StashwellUI
