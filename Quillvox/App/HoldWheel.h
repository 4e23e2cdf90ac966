#pragma once

#include "Family/FamilyWheelAction.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class MouseGestureMonitor;
class PermissionCoordinator;
class QQmlEngine;
class SettingsStore;
class SystemHoldExclusions;
struct FamilyWheelPolicy;

namespace Platform {
class Clock;
class CueSounds;
class EventMonitor;
class PanelWindows;
class TypedSettings;
class Workspace;
} // namespace Platform

namespace Family {
class TovrenFamilyRuntime;
} // namespace Family

namespace Quillvox {

class AppModel;
class GestureOverlayController;

// The dictation program's mouse-hold wheel: the hold settings copied into the monitor, the
// monitor's callbacks driving the wheel overlay, the wheel built at each press from the settings
// and the siblings' readiness, and the chosen petal turned into a recording, the settings, a
// screenshot by the screenshot program or the clipboard program's chooser or reactions. The
// family link says when the hold is the program's; main thread only.
class HoldWheel : public QObject {
public:
    struct Environment {
        Platform::EventMonitor& events;
        Platform::Workspace& workspace;
        Platform::Clock& clock;
        Platform::PanelWindows& panels;
        QQmlEngine& engine;
        Platform::CueSounds& cueSounds;
        Platform::TypedSettings& familyDefaults;
        AppModel& model;
        SettingsStore& settings;
        PermissionCoordinator& permissions;
        SystemHoldExclusions& exclusions;
        // Where the chooser, the reactions and the screenshot are asked for.
        Family::TovrenFamilyRuntime& family;
    };

    // Which siblings offer their petals now.
    struct Siblings {
        bool clipboard = false;
        bool reactions = false;
        bool screenshot = false;
    };

    // What the wheel asks of the family link and what its petals do in the program.
    struct Actions {
        // The family granted the hold to this program.
        std::function<bool()> ownsHold = [] { return false; };
        // An older screenshot program that does not speak the family's protocol runs.
        std::function<bool()> legacyScreenshotProgram = [] { return false; };
        // The user's session is on screen.
        std::function<bool()> sessionActive = [] { return false; };
        std::function<Siblings()> siblings = [] { return Siblings {}; };
        // Whether the recents petal has thoughts to show.
        std::function<bool()> recentsAvailable = [] { return false; };
        // Whether Escape now cancels a recording under way (and no question about it is open).
        std::function<bool()> escapeCancelsRecording = [] { return false; };
        std::function<void()> cancelRecordingWithEscape = [] {};
        std::function<void()> toggleRecording = [] {};
        std::function<void()> stopRecording = [] {};
        std::function<void()> openHistory = [] {};
        std::function<void()> openSettings = [] {};
        // After each configuration of the monitor: the family hears whether the program is ready.
        std::function<void()> configured = [] {};
    };

    HoldWheel(Environment environment, Actions actions, QObject* parent = nullptr);
    ~HoldWheel() override;

    // Copies the hold settings into the monitor and wires its callbacks to the overlay; starts
    // watching when the hold is the program's.
    void configure();
    // Configures again now, or after the gesture under way.
    void reconfigureWhenFree();
    bool reconfigurePending() const { return m_reconfigurePending; }
    // Hands the mouse monitor's thread what a press is now decided by; called at every change of
    // what that depends on (the hold, trust, readiness, the yield setting, the screens).
    void refreshPressDecision();
    // Starts watching the mouse for the hold the family granted; false when the system refuses.
    bool startWatching();
    // The family took the hold back: the wheel closes, and `done` runs once the monitor has let
    // the input go (after the gesture under way). A later call replaces an earlier one's `done`.
    void giveBack(std::function<void()> done);
    void stop();
    // Follows the hold settings, which reach the monitor between gestures, and the screens.
    void watchSettings();
    // The siblings' petals changed: the next press builds its wheel with the new set.
    void siblingPetalsChanged();

    // In the middle of a hold or a wheel, or of a chooser the wheel opened.
    bool isBusy() const;
    // The wheel one press opens now, from the settings and what the siblings offer.
    FamilyWheelPolicy policy() const;
    GestureOverlayController& overlay() const { return *m_overlay; }
    MouseGestureMonitor& monitor() const { return *m_monitor; }
    const std::optional<QUuid>& clipboardGesture() const { return m_clipboardGesture; }
    FamilyWheelAction lastGestureAction() const { return m_lastGestureAction; }

private:
    // The clipboard program's answers to the chooser and reactions the wheel asked for.
    void reactionsRejected(QUuid session);
    void chooserBounds(QUuid session, QRectF bounds);
    void chooserCancelled(QUuid session);
    void familyDisconnected();
    void disarmed();
    bool beginClipboardGesture(QPointF centre, bool reactionPreview);
    void commit(FamilyWheelAction action, QPointF point);
    void requestReactions(QPointF point);
    bool isFrontmost(qint64 pid) const;

    Environment m_env;
    Actions m_actions;
    std::unique_ptr<MouseGestureMonitor> m_monitor;
    std::unique_ptr<GestureOverlayController> m_overlay;
    int m_reactionGestureGeneration = 0;
    struct ReactionRequest {
        QUuid session;
        qint32 targetPID = 0;
    };
    std::optional<ReactionRequest> m_pendingReactionRequest;
    std::optional<QUuid> m_clipboardGesture;
    std::function<void()> m_releaseHold;
    qint32 m_clipboardTargetPID = 0;
    FamilyWheelAction m_lastGestureAction = FamilyWheelAction::voice;
    bool m_reconfigurePending = false;
};

} // namespace Quillvox
