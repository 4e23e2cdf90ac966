#pragma once

#include "StashwellApp/ChooserPanel.h"
#include "StashwellUI/QuickPanelWindow.h"

#include <QObject>
#include <QPointF>
#include <optional>

class QQuickItem;
class QQuickWindow;
class ChooserRoot;

namespace Platform {
class DisplayPreferences;
class PanelWindows;
} // namespace Platform

namespace StashwellUI {

// The chooser's floating panel: a frameless Qt Quick window, kept above other windows and on
// every workspace, that shows ChooserPanelContent over the controller's ChooserRoot. It is made
// once and shown for every opening. A latched panel takes the keyboard and gives it back to the
// window that had it; a held one never takes it. Without a compositing manager the window is cut
// to the chooser's rounded shape, so no dark box shows around it.
class QuickChooserPanel final : public QObject, public ChooserPanel {
    Q_OBJECT
public:
    // `preferences` may be null (no Reduce Motion and friends).
    QuickChooserPanel(ChooserRoot& root, Platform::PanelWindows& panels,
        Platform::DisplayPreferences* preferences = nullptr, QObject* parent = nullptr);
    ~QuickChooserPanel() override;

    // The reason the content could not be made, or empty.
    QString errors() const { return m_panel.errors(); }
    QQuickWindow* window() const { return m_panel.window(); }
    QQuickItem* content() const { return m_panel.content(); }
    // The room around the chooser inside the window, for its shadow.
    qreal margin() const;

    void setHeld(bool held) override;
    QSizeF fittingSize() override;
    void setFrame(const QRectF& frame) override;
    QRectF frame() const override;
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override;
    void makeKey() override;
    void resignKey() override;
    bool isKey() const override;
    void layoutNow() override;
    bool isEditingText() const override;
    void rehearse(const QRectF& frame) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRegion shape() const;
    // The pointer is at `global` (the screen) and `local` (the window); only a real move counts.
    void pointerAt(QPointF global, QPointF local);

    QuickPanelWindow m_panel;
    bool m_held = false;
    // Where the pointer was last seen, on the screen: a report from the same place is no move.
    std::optional<QPointF> m_lastPointer;
};

} // namespace StashwellUI
