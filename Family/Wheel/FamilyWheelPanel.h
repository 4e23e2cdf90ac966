#pragma once

#include "Family/Wheel/WheelRingState.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QRegion>
#include <atomic>
#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;

namespace Platform {
class PanelWindows;
class SerialQueue;
} // namespace Platform

namespace Family {

class PanelShape;
class PanelSurface;
class WheelPresentation;
class WheelRingView;

// The one window a wheel program shows a hold gesture in: first the ring at the press point,
// then the wheel around it. It lets every click through, never takes the focus and sits above
// every other window, the desktop's own panels included. With a compositing manager it is
// translucent around what it draws; without one it is cut to the ring, or to the wheel's disc,
// cog and tooltip, so no dark square shows around them.
//
// The wheel's view is built when the first press is withheld, during the ring's delay, and only
// swapped in when the hold completes; its owner keeps it for the holds after, telling it each
// hold's wheel. Between holds it is kept mapped and cut to nothing. Frames are in bottom-left
// screen space (y grows upward from the bottom of the first screen), in points. Main thread.
class FamilyWheelPanel : public QQuickWindow {
    Q_OBJECT
public:
    static constexpr double kRingSide = 70;

    FamilyWheelPanel(Platform::PanelWindows& panels, QQmlEngine& engine, const QColor& ringColor);
    ~FamilyWheelPanel() override;

    WheelRingState& ringState() { return m_ringState; }

    // The ring is the content (its view is made on first use and kept).
    void showRing();
    bool showsRing() const { return m_content == Content::ring; }
    // Reads the wheel's view description once, ahead of the first press, so that no press waits
    // for it; prepareWheel() does it too when nothing has.
    void warmUp();
    // Runs `job` in a later turn of the event loop, once the wheel's view description has been
    // read (at once should it be read), so that building the view then never reads it here and
    // now; dropped with `context`.
    void whenWarm(QObject* context, std::function<void()> job);
    // Builds the view of a wheel over `presentation`, sized and laid out but not shown; replaces
    // one prepared earlier. Answers whether the view could be made. Before the window is first
    // shown, the ring and the wheel are then drawn once off screen, in a later turn, once the
    // wheel's shadows are made: the first hold finds their items' images made (made in its own
    // first frames, they took it a frame's time or more of the main thread under load).
    bool prepareWheel(WheelPresentation& presentation);
    bool hasPreparedWheel() const { return m_wheel != nullptr; }
    // The prepared wheel is the content; nothing happens without one.
    void showWheel();
    bool showsWheel() const { return m_content == Content::wheel; }
    // Forgets the wheel's view (before its presentation goes).
    void dropWheel();
    QQuickItem* wheelView() const { return m_wheel; }
    QQuickItem* ringView() const;

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    // The side of the square the window keeps around any frame it is given (the wheel's, once
    // known), so that a hold's frames only move it.
    void reserve(double side);
    bool isOnScreen() const { return isVisible() && !m_parked; }
    // Once shown, the window stays mapped: ordered out, it draws nothing, is cut to nothing
    // without a compositor and lets everything through; ordered front again, it is raised and
    // shows its next frame. Mapping a window costs round trips to the X server on this thread,
    // at every hold, while the hold waits.
    void orderFront();
    void orderOut();

    // The drawn area in window coordinates: what the window is cut to without a compositor.
    QRegion drawnShape() const;
    bool isMasked() const;

private slots:
    void updateShape();

private:
    enum class Content { none, ring, wheel };

    void setContent(Content content);
    void showContent();
    void layoutContent();
    void makeShadowsAhead(QQuickItem& view);
    // Makes the ring's view on first use; its track as the compositing manager's presence asks.
    void makeRing();
    void drawAheadLater();
    void drawAhead();

    QPointer<Platform::PanelWindows> m_panels;
    QQmlEngine& m_engine;
    QColor m_ringColor;
    WheelRingState m_ringState;
    QPointer<WheelRingView> m_ring;
    QPointer<QQuickItem> m_wheel;
    QPointer<WheelPresentation> m_presentation;
    std::unique_ptr<QQmlComponent> m_wheelComponent;
    std::unique_ptr<PanelSurface> m_surface;
    std::unique_ptr<PanelShape> m_shape;
    Content m_content = Content::none;
    QRectF m_frame;
    QRect m_frameRect; // m_frame as window-system geometry, top-left
    QRect m_windowRect; // the window's, around it
    int m_reservedSide = 0;
    bool m_parked = false;
    // The frame drawn ahead is under way: every view shows.
    bool m_drawingAhead = false;
    // Made on first use; joined with the panel, once the shadow under way is made.
    std::unique_ptr<Platform::SerialQueue> m_shadowMaker;
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Family
