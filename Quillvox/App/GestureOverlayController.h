#pragma once

#include "Family/FamilyWheelPolicy.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;

namespace Platform {
class Clock;
class CueSounds;
class PanelWindows;
class TypedSettings;
} // namespace Platform

namespace Family {
class FamilyWheelPanel;
class WheelPresentation;
class WheelRingState;
class WheelSoundFeedback;
} // namespace Family

namespace Quillvox {

// The dictation program's side of the mouse hold on screen: one click-through panel at the press
// point that shows the hold ring while the press arms, then the wheel; it keeps the wheel's
// selection as the pointer moves, hands the clipboard and reactions petals to the clipboard
// program's chooser, and reports what was chosen. It decides nothing about what an action does
// and talks to no other program: the coordinator drives it from the hold monitor and the family
// link, and answers its callbacks. Main thread.
//
// Pointer positions, the press point, the chooser's frame and the wheel centre handed to the
// callbacks are global top-left coordinates; the panel is placed in bottom-left screen space, a
// point converting by keeping x and replacing y with H − y (H the first screen's height).
class GestureOverlayController final : public QObject {
    Q_OBJECT
public:
    using Policy = FamilyWheelPolicy;
    using Selection = FamilyWheelPolicy::Selection;

    // A screen in bottom-left space.
    struct Screen {
        QRectF frame;
        QRectF visibleFrame;
    };

    GestureOverlayController(Platform::PanelWindows& panels, QQmlEngine& engine, Platform::CueSounds& sounds,
        Platform::TypedSettings& familySuite, Platform::Clock& clock, QObject* parent = nullptr);
    ~GestureOverlayController() override;

    // The desktop's screens, the first one first (bottom-left space), and the height of the first
    // screen; by default the running application's. Tests script them.
    std::function<QList<Screen>()> screens;
    std::function<double()> firstScreenHeight;

    // Asks the coordinator to open a chooser session: (wheel centre, pointer, reactions petal) →
    // whether one was opened.
    std::function<bool(QPointF, QPointF, bool)> onClipBegin = [](QPointF, QPointF, bool) { return false; };
    std::function<void(QPointF)> onClipMove = [](QPointF) {};
    std::function<void(QPointF)> onClipEnd = [](QPointF) {};
    std::function<void()> onClipCancel = [] {};
    // The gesture ended with this action; the point is the press point, not the release point.
    std::function<void(FamilyWheelAction, QPointF)> onCommit = [](FamilyWheelAction, QPointF) {};

    // Builds the wheel's view for `policy` once the program has started, unless one is built.
    void prepareAhead(const Policy& policy);
    void begin(QPointF at, const Policy& policy);
    void showRing(double progress);
    void arm();
    void move(QPointF to);
    void release(QPointF at);
    void commit();
    void cancel();
    // The clipboard program reported the chooser's frame (top-left) for the open session.
    void updateChooserBounds(const QRectF& bounds);
    // The clipboard program ended the open session from its side.
    void chooserClosed();

    Family::WheelRingState& ringState();
    Family::FamilyWheelPanel& panel() const { return *m_panel; }
    Family::WheelSoundFeedback& sounds() const { return *m_sounds; }
    Family::WheelPresentation* presentation() const { return m_presentation.get(); }

    QPointF anchor() const { return m_anchor; }
    const std::optional<Policy>& policy() const { return m_policy; }
    Selection selection() const { return m_selection; }
    bool didArm() const { return m_didArm; }
    FamilyWheelAction previewAction() const { return m_previewAction; }
    bool choosingClipboard() const { return m_choosingClipboard; }
    const std::optional<QRectF>& chooserBounds() const { return m_chooserBounds; }
    QPointF lastPointer() const { return m_lastPointer; }

private:
    // Builds the view of the wheel presented now in a later turn, once its description is read.
    void prepareWhenWarm();
    void place(double size);
    void updateVisualCenter();
    void render();
    void endSession();
    void holdSession(QPointF pointer);
    QPointF drawnCentre() const;
    double diameter() const;

    std::unique_ptr<Family::WheelSoundFeedback> m_sounds;
    std::unique_ptr<Family::FamilyWheelPanel> m_panel;
    std::unique_ptr<Family::WheelPresentation> m_presentation;
    Platform::Clock& m_clock;
    QPointF m_anchor;
    std::optional<Policy> m_policy;
    Selection m_selection { FamilyWheelAction::cancel, Policy::Region::center };
    bool m_didArm = false;
    FamilyWheelAction m_previewAction = FamilyWheelAction::clipboard;
    bool m_choosingClipboard = false;
    std::optional<QRectF> m_chooserBounds;
    QPointF m_lastPointer;
};

} // namespace Quillvox
