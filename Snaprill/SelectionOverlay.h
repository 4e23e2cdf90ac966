#pragma once

#include "Snaprill/PanelWindow.h"
#include "Snaprill/SelectionLayout.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

namespace Snaprill {

// One screen's share of the selection.
class SelectionView final : public PanelWindow {
    Q_OBJECT
public:
    SelectionView(Platform::PanelWindows& panels, const QRectF& screenFrame);

    QPointF start;
    QPointF end;
    bool showsDimensions = false;
    SelectionLayout layout() const;
    const QRectF& frame() const { return m_frame; }

protected:
    void paintPanel(QPainter& painter) override;
    QRegion panelShape() const override;
    void paintOpaqueBase(QPainter& painter) override { layout().paintOpaqueBase(painter); }

private:
    QRectF m_frame;
};

// While a selection is drawn: every screen dimmed, the selection cut out of the dimming and
// outlined, and its size next to the pointer. One click-through window per screen. The windows
// are made and mapped parked before the first selection (prepareAhead(), once the program holds
// the mouse; else prepare(), as a hold starts) and kept so between selections: making and mapping
// a full-screen window costs the X server far longer than a hold may wait, presenting a mapped
// one costs a frame. They are made anew only when the screens have changed;
// screens that come or go during a selection are not followed (a screen change cancels the
// selection). Main thread.
class SelectionOverlay : public QObject {
    Q_OBJECT
public:
    // `screens`: the screens' frames in global top-left coordinates, by default the desktop's.
    explicit SelectionOverlay(Platform::PanelWindows& panels, std::function<QList<QRectF>()> screens = {},
        QObject* parent = nullptr);
    ~SelectionOverlay() override;

    // Makes the windows for the screens as they are now, unless they are made already.
    void prepare();
    // In later turns, a piece a turn: makes the windows with the images their frames are drawn
    // into, maps them parked and reads the size's font, none of which the first selection then
    // waits for.
    void prepareAhead();
    // Starts a selection anchored at `anchor` (global top-left coordinates).
    void show(QPointF anchor);
    // Moves the selection's free corner to the pointer.
    void update(QPointF pointer);
    void hide();

    bool isShown() const { return m_shown; }
    const std::vector<std::unique_ptr<SelectionView>>& views() const { return m_views; }

private:
    Platform::PanelWindows& m_panels;
    std::function<QList<QRectF>()> m_screens;
    std::vector<std::unique_ptr<SelectionView>> m_views;
    bool m_shown = false;
};

} // namespace Snaprill
