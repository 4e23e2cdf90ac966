#pragma once

#include "Platform/Clock.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/CaptureLoop.h"
#include "StashwellApp/ChooserSession.h"
#include "StashwellApp/ClipChooserMode.h"
#include "StashwellApp/ClipPresentation.h"
#include "StashwellApp/ClipWindows.h"
#include "StashwellApp/DesktopPresence.h"
#include "StashwellApp/FamilyLink.h"
#include "StashwellApp/HoldWheel.h"
#include "StashwellApp/PasteFlow.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellApp/PasteTargets.h"
#include "StashwellApp/ReactionsLink.h"
#include "StashwellApp/StatusMenu.h"
#include "StashwellCore/ClipSnapshot.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ClipAppModel;
class ClipShortcut;
class FamilyUpdater;
class PasteDispatcher;
class QMenu;

namespace Platform {
class SerialQueue;
} // namespace Platform

namespace Stashwell {

// The clipboard program's central object. It makes the collaborators that own their state (the
// capture loop, the chooser session, the hold's wheel, the family link, the paste targets and
// flow, the reactions link, the windows and the status menu), hands each only what it asks of the
// others, and runs the launch sequence and the stop at quit.
// Main thread only.
class AppController : public QObject {
    Q_OBJECT
public:
    AppController(AppServices services, AppOptions options = {}, QObject* parent = nullptr);
    ~AppController() override;

    // The launch sequence; then copies are captured as they come until `stop`.
    void start();
    void stop();

    // ---- Status menu ----
    void menuOpen() { m_chooserSession->openChooser(); }
    void togglePause();
    void quit() { onQuit(); }
    QMenu* statusMenu() const { return m_menu ? m_menu->menu() : nullptr; }
    // Called when the program is asked to quit (the menu's Quit).
    std::function<void()> onQuit = [] {};

    // ---- Capture ----
    // Capture runs while the user wants it, the desktop is usable and this is not the demo.
    void syncCaptureGate();
    // Everything the program follows, looked at once: readiness, the shared hold timings and a
    // copy not yet captured. Run at launch; afterwards each part runs on its own news.
    void tick();
    CaptureLoop& capture() const { return *m_capture; }
    const DesktopPresence& presence() const { return m_presence; }
    // Whether the program could take the family's hold now: accessibility trusted, awake, the
    // session on screen, the screen unlocked.
    bool readyForHold() const;

    // ---- Chooser ----
    ChooserSession& chooserSession() const { return *m_chooserSession; }

    // ---- Paste ----
    PasteFlow& pasteFlow() const { return *m_pasteFlow; }
    PasteTargets& pasteTargets() const { return *m_targets; }

    // ---- Windows ----
    ClipWindows& windows() const { return *m_windows; }

    // ---- Reactions ----
    ReactionsLink& reactions() const { return *m_reactions; }

    // ---- The wheel ----
    HoldWheel& holdWheel() const { return *m_holdWheel; }

    // ---- The family ----
    FamilyLink& familyLink() const { return *m_familyLink; }

    // ---- State, for the views and tests ----
    ClipAppModel& model() const { return *m_model; }
    ClipShortcut& shortcut() const { return *m_shortcut; }
    PasteDispatcher& paste() const { return *m_paste; }
    bool isDemo() const { return m_options.demo; }
    // Whether an update may not interrupt now: a hold, a wheel, a chooser or the reactions panel
    // on screen, a paste under way.
    bool isBusy() const;
    FamilyUpdater* updater() const { return m_menu ? m_menu->updater() : nullptr; }
    const std::optional<PasteTarget>& target() const { return m_targets->current(); }

private:
    // launch
    void applyLoginDefault();
    void setupMenu();
    void observePower();

    // capture
    void accessTrustChanged(bool trusted);
    // Tells the family whether the hold and the reactions may come here now.
    void refreshReadiness();
    void leaveUsableState();

    // Whether a press may arm: the hold is this program's, the desktop usable, no chooser or
    // reactions panel in the way.
    bool canArm() const;
    // Readies at start, off the main thread, what the first chooser would otherwise wait for.
    void warmFirstOpen();

    // reactions
    void setupReactions();

    AppServices m_services;
    AppOptions m_options;

    std::unique_ptr<ClipAppModel> m_model;
    std::unique_ptr<ClipShortcut> m_shortcut;
    std::unique_ptr<PasteDispatcher> m_paste;
    std::unique_ptr<CaptureLoop> m_capture;
    // Questions to the desktop that may block (the login item) are asked here rather than on
    // the main thread.
    std::unique_ptr<Platform::SerialQueue> m_desktopWorker;
    // Where other programs' interfaces are asked (the paste target's field, the hold's checks):
    // one queue, as the accessibility library serves one thread at a time.
    std::shared_ptr<Platform::SerialQueue> m_accessibilityQueue;
    // Reads clips of the history (a detail's, a copy's) off the main thread; made at the first.
    std::unique_ptr<Platform::SerialQueue> m_clipReader;
    Platform::SerialQueue& clipReader();
    std::unique_ptr<PasteTargets> m_targets;
    std::unique_ptr<PasteFlow> m_pasteFlow;
    std::unique_ptr<ChooserSession> m_chooserSession;

    std::unique_ptr<StatusMenu> m_menu;

    std::unique_ptr<ClipWindows> m_windows;

    DesktopPresence m_presence;

    std::unique_ptr<ReactionsLink> m_reactions;
    std::unique_ptr<HoldWheel> m_holdWheel;

    std::unique_ptr<FamilyLink> m_familyLink;
    // The desktop has answered whether this program is trusted; the welcome waits for it.
    bool m_trustAnswered = false;
    bool m_welcomeAwaitsTrust = false;

    bool m_started = false;
    bool m_stopped = false;
};

} // namespace Stashwell
