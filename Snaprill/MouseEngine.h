#pragma once

#include "Family/SystemHoldExclusions.h"
#include "Platform/Clock.h"
#include "Platform/EventMonitor.h"
#include "Snaprill/HoldGesture.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class Accessibility;
class CueSounds;
class DisplayPreferences;
class InputState;
class PanelWindows;
class Pasteboard;
class ScreenCapture;
class TypedSettings;
class Workspace;
} // namespace Platform

namespace Snaprill {

class CaptureFeedback;
class CaptureRoad;
class Model;
class SelectionOverlay;

// Turns the session's mouse and key events into screenshots while the family lets this program
// own the mouse hold. A left press held still for the ring delay plus the ring fill becomes a
// selection that follows the pointer and is captured on release; a press that moves first, or
// that other input interrupts, is given back to the program under the pointer exactly as it was;
// a short click is given back as an ordinary click. Besides, an external selection anchored at a
// point (the capture shortcut, a grant from the family with an anchor) spans a rectangle from the
// anchor as the pointer moves, and the next click captures it, or, when it is smaller than 8 × 8
// points, the window under the anchor. Main thread.
class MouseEngine : public QObject {
    Q_OBJECT
public:
    static constexpr double kSelectionLimitSeconds = 30;
    static constexpr double kMinimumHoldSelection = 3;
    static constexpr double kMinimumExternalSelection = 8;
    // How often the pointer is read while an external selection follows it.
    static constexpr int kPointerIntervalMs = 16;

    struct Services {
        Platform::Clock& clock;
        Platform::EventMonitor& events;
        Platform::InputState& input;
        Platform::ScreenCapture& screens;
        Platform::Pasteboard& pasteboard;
        Platform::CueSounds& sounds;
        Platform::TypedSettings& familyDefaults;
        Platform::PanelWindows& panels;
        Platform::DisplayPreferences* display = nullptr;
        Platform::Workspace& workspace;
        Platform::Accessibility& accessibility;
    };

    MouseEngine(Services services, Model& model, QObject* parent = nullptr);
    ~MouseEngine() override;

    // A gesture, an external selection or a capture may have ended.
    std::function<void()> onInputIdle = [] {};
    // An external selection ended (the family is told the screenshot is over).
    std::function<void()> onExternalSelectionFinished = [] {};
    // Whether a hold may start now. Nothing asks it again at rest: when its answer changes, the
    // owner calls armingChanged().
    std::function<bool()> canArm = [] { return true; };
    // A capture ended: the status the delegate shows may have changed.
    std::function<void()> onStatus = [] {};
    // Whether a press at a point lands on one of this program's own windows that take clicks;
    // by default asked of the program's windows.
    std::function<bool(QPointF)> overOwnWindow;

    // Installs the event monitor; false when the system refuses it.
    bool start();
    // Ends all input handling and removes the monitor; with the button down in an external
    // selection the monitor stays until that release, which it swallows. With `preserveReceipt`
    // a receipt on screen stays.
    void stop(bool preserveReceipt);
    // Cancels a hold or a selection without giving the press back.
    void cancel();
    void beginExternalSelection(QPointF anchor);
    // What canArm() answers has changed. The monitor's thread decides each press by what it was
    // last told, so it must hear of the change at once: nothing refreshes it later.
    void armingChanged();

    bool isRunning() const;
    HoldGesture::Phase phase() const { return m_gesture.phase; }
    bool isBusy() const { return m_busy; }
    bool hasExternalSelection() const { return m_externalOrigin.has_value(); }
    // A gesture, an external selection or a capture is under way.
    bool isInputActive() const
    {
        return m_gesture.phase != HoldGesture::Phase::idle || m_externalOrigin.has_value() || m_busy;
    }
    std::uint64_t captureGeneration() const { return m_captureGeneration; }

    // The monitor's handler.
    Platform::EventDisposition handle(const Platform::InputEvent& event);
    // Hands a settled rectangle (global top-left coordinates, whole points) to the capture road.
    void completeCapture(const QRectF& rect, QPointF at, std::optional<quint64> windowID);

    SelectionOverlay& overlay() const { return *m_overlay; }
    CaptureFeedback& feedback() const { return *m_feedback; }

private:
    using Disposition = Platform::EventDisposition;
    Disposition handleExternal(const Platform::InputEvent& event);
    Disposition handleHold(const Platform::InputEvent& event);
    Disposition arm(const Platform::InputEvent& event);
    Disposition release(const Platform::InputEvent& event);
    void holdElapsed();
    void handBack();
    void finishExternal(bool cancelled);
    void followExternalPointer(QPointF pointer);
    bool defaultOverOwnWindow(QPointF point) const;
    void stopTimers();

    // The event monitor, in one place: installing and removing it, giving the held press back,
    // keeping it.
    bool startMonitor();
    void stopMonitor();
    void replayHeldPress();
    bool keepHeldPress();
    void applyHoldRules();
    // Hands what a press is decided by (whether a hold may start, the exclusions) to the
    // monitor's own thread, so that a busy main thread turns no hold into a click.
    void refreshPressDecision();
    SystemHoldExclusions::Facts exclusionFacts() const;

    Services m_services;
    Model& m_model;
    std::unique_ptr<SelectionOverlay> m_overlay;
    std::unique_ptr<CaptureFeedback> m_feedback;
    std::unique_ptr<CaptureRoad> m_road;
    std::unique_ptr<SystemHoldExclusions> m_exclusions;
    HoldGesture m_gesture;
    std::optional<Platform::InputEvent> m_pendingDown;
    std::unique_ptr<Platform::Timer> m_timer;
    std::unique_ptr<Platform::Timer> m_timeout;
    std::unique_ptr<Platform::Timer> m_pointerWatch;
    bool m_busy = false;
    std::uint64_t m_captureGeneration = 0;
    std::optional<QPointF> m_externalOrigin;
    QPointF m_externalPointer;
    QPointF m_externalEnd;
    bool m_externalDown = false;
    bool m_externalCancelled = false;
    bool m_drainingExternalRelease = false;
    bool m_completingExternalCapture = false;
};

} // namespace Snaprill
