#pragma once

#include "Family/ClipboardEvent.h"
#include "Family/FamilyWheelPolicy.h"
#include "Platform/Clock.h"
#include "Platform/Generation.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/CaptureGate.h"
#include "StashwellApp/ChooserActions.h"
#include "StashwellApp/ClipChooserMode.h"
#include "StashwellApp/ClipPresentation.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellApp/SelectionSession.h"
#include "StashwellCore/ClipSnapshot.h"
#include "StashwellCore/ReactionGIFProvider.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

class ChooserPanel;
class ClipWheelPanel;
class FamilyUpdater;
class MouseGestureMonitor;
class SystemHoldExclusions;
class ChooserRoot;
class ClipAppModel;
class DetailRoot;
class SettingsRoot;
class ShortcutRecorder;
class WelcomeRoot;
class QWindow;

namespace Family {
struct ClipboardEvent;
}
class ClipShortcut;
class ClipStore;
class PasteDispatcher;
class ReactionController;
class ReactionRoot;
class ReactionStore;
class ReactionsPanel;
class ReactionsShortcut;
class ReactionsShortcutRoot;
struct ReactionEmoji;
struct ReactionGIF;

namespace Family {
class FirstWindowTurn;
class TovrenFamilyRuntime;
} // namespace Family

namespace Platform {
class SerialQueue;
class Timer;
class TypedSettings;
} // namespace Platform

namespace Stashwell {

// The clipboard program's central object: it owns the model, the shortcut, the paste dispatcher,
// the capture worker and gate, the status item and the chooser, runs the launch sequence, the
// capture of each copy as the clipboard announces it and the chooser's opening, keys and pastes,
// and stops it all at quit.
// Main thread only, except the capture jobs on their worker.
class AppController : public QObject, public ChooserActions {
    Q_OBJECT
public:
    static constexpr const char* kWelcomeCompleteKey = "welcomeComplete";
    static constexpr const char* kShortcutKeyKey = "shortcutKey";
    static constexpr const char* kShortcutModifiersKey = "shortcutModifiers";
    static constexpr const char* kShortcutLabelKey = "shortcutLabel";
    // The wheel's size until the shared settings say otherwise.
    static constexpr qreal kDefaultWheelDiameter = 210;
    // Where the user left the persistent reactions panel, by screen: a map of screen name to
    // "{{x, y}, {width, height}}" (global top-left).
    static constexpr const char* kReactionFramesKey = "reactionFloatingFrames";

    AppController(AppServices services, AppOptions options = {}, QObject* parent = nullptr);
    ~AppController() override;

    // The launch sequence; then copies are captured as they come until `stop`.
    void start();
    void stop();

    // ---- Status menu ----
    void menuOpen() { openChooser(); }
    void togglePause();
    void quit() { onQuit(); }
    QMenu* statusMenu() const { return m_statusMenu; }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    // Called when the program is asked to quit (the menu's Quit).
    std::function<void()> onQuit = [] {};

    // ---- Capture ----
    void syncCaptureGate();
    // Everything the program follows, looked at once: readiness, the shared hold timings and a
    // copy not yet captured. Run at launch; afterwards each part runs on its own news.
    void tick();
    // Starts a capture job when the clipboard changed since the last change handled and capture
    // may run now; nothing when a job is already busy (its end looks again).
    void captureIfChanged();
    const CaptureGate& captureGate() const { return *m_captureGate; }
    bool captureBusy() const { return m_captureBusy; }
    std::optional<qint64> lastChange() const { return m_lastChange; }
    bool isSleeping() const { return m_sleeping; }
    bool isSessionActive() const { return m_sessionActive; }
    bool isScreenLocked() const { return m_screenLocked; }
    // Whether the program could take the family's hold now: accessibility trusted, awake, the
    // session on screen, the screen unlocked.
    bool readyForHold() const;

    // ---- Chooser ----
    void openChooser();
    // A held session begins at `anchor` (global top-left): this program's wheel or one that
    // another program's wheel forwards. Its chooser shows with `exposeHeld`.
    void beginHeldSession(const QUuid& session, QPointF anchor);
    void showPanel(QPointF anchor, bool held);
    void exposeHeld(QPointF pointer);
    void latch();
    void reconcileChooserGeometry();
    void dismiss() override;
    // Every key press while a panel of the program has the keyboard; answers whether it was used.
    bool handleKey(std::uint32_t keyCode, bool shift);

    // ---- Paste ----
    void choose(const QString& id, bool plain) override;
    // Puts a clip on the pasteboard for pasting, each item marked as this program's own write;
    // answers why it could not.
    std::optional<QString> write(const ClipSnapshot& snapshot, bool plain);

    // ---- Windows ----
    // `inTurn`: at start, after the family's other first windows (one at a time).
    void showWelcome(bool inTurn = false);
    // Whether the welcome waits for another program's first window to close.
    bool welcomeWaitsItsTurn() const;
    void showSettings() override;
    // Opens the shortcut window, whose recorder hands an accepted combination to
    // `recordShortcut`.
    void shortcutInfo();
    void recordShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label);
    // Asks first; clears the unsaved clips only when the user confirms.
    void clearHistory();
    void updateRetention(int days);
    // Records the user's choice and changes the login item off the main thread; a failure puts
    // the switch back to what the desktop reports.
    void setOpenAtLogin(bool enabled);
    void requestAccess();
    void showDetail(const QString& id, bool editing) override;
    // How the detail window's Copy ended: the clip went to the pasteboard, the pasteboard
    // refused it (the status line says why), the clip could not be read (nothing changes), or it
    // was dropped unwritten: a newer Copy took its place, or the controller went away.
    enum class DetailCopy { copied, refused, unreadable, dropped };
    // The detail window's Copy: the clip is read and checked on the detail worker, so that a clip
    // of many megabytes never holds up the main thread, and written to the pasteboard on the
    // main thread. `answered` runs exactly once, on the main thread, whatever happens to the
    // window meanwhile.
    void copyFromDetail(const QUuid& id, std::function<void(DetailCopy)> answered);
    void showWheelSettings();
    bool canShowDetail() const override { return bool(m_services.makeWindow); }
    bool canShowSettings() const override { return bool(m_services.makeWindow); }
    QWindow* welcomeWindow() const { return m_welcome.get(); }
    QWindow* settingsWindow() const { return m_settings.get(); }
    // The latest of the shortcut, detail and shared wheel windows.
    QWindow* detailWindow() const { return m_detail.get(); }
    QObject* detailRoot() const { return m_detailRoot.get(); }
    SettingsRoot* settingsRoot() const { return m_settingsRoot.get(); }
    WelcomeRoot* welcomeRoot() const { return m_welcomeRoot.get(); }

    // ---- Reactions ----
    // The shortcut and the menu: closes a visible panel, else opens a persistent one at the
    // pointer for the program in front.
    void toggleReactions();
    // Opens a new panel at `point` (global top-left) that pastes into `destination`. A held
    // preview stands beside a wheel: the pointer passes through it, it never takes the keyboard
    // and leaves the wheel on screen; `configurePreview` runs once the model is open and held,
    // before the panel is placed and shown.
    void showReactions(QPointF point, const std::optional<PasteTarget>& destination, bool persistent,
        bool heldPreview = false, const std::function<void()>& configurePreview = {});
    void dismissReactions();
    void clampReactionsToDisplay();
    // The "Reactions Shortcut" window: records, replaces or removes the reactions shortcut. One
    // window at most; asked again while it is open, it only comes to the front.
    void reactionsShortcutInfo();
    QWindow* reactionsShortcutWindow() const { return m_reactionsShortcutWindow.get(); }
    ReactionsShortcutRoot* reactionsShortcutRoot() const { return m_reactionsShortcutRoot.get(); }
    // Whether reactions are offered now (the setting on, awake, the session on screen and
    // unlocked); announced through `announceReactions` at every call.
    void syncReactionAvailability();
    // ---- Held reactions preview ----
    // One step of a hold on a wheel's reactions petal, from this program's wheel (a session of
    // its own, set in `localReactionSession`) or from another program's wheel through the family
    // link. Points are global top-left. Main thread only.
    //   prepare (point: the wheel's centre, targetPID: the program that was in front): shows the
    //     panel held beside the wheel for that program. With reactions switched off or no
    //     program to paste into, the session is refused through `cancelClipboard` instead.
    //     While the preview runs, every report of the panel's item frames sends the panel's
    //     bounds through `clipboardPrepared` (not for the local session).
    //   move (point: the pointer): the item under the pointer is highlighted, or none.
    //   release (point: the pointer): the highlighted item is chosen when the release point is
    //     still on it (then pasted as any choice is); otherwise a release on the left half of the
    //     wheel's disc keeps the panel open as an ordinary panel with the keyboard, and anywhere
    //     else closes it.
    //   cancel: closes the panel.
    // Steps of any other session than the one being previewed change nothing.
    void receiveReactionPreview(const Family::ClipboardEvent& event);
    const std::optional<QUuid>& reactionPreviewSession() const { return m_reactionPreviewSession; }
    // The session of a preview this program's own wheel started; its frames go to nobody.
    std::optional<QUuid> localReactionSession;
    // A forwarded session is refused (its owner's wheel hears of it through the family link).
    std::function<void(const QUuid& session)> cancelClipboard = [](const QUuid&) {};

    // Every mouse press of the session while a panel shows, wherever it lands (the press watch
    // tells it, whichever program holds the pointer); the pointer's place decides. A press outside
    // a persistent panel makes the program clicked the panel's destination once it has come to the
    // front; outside a transient or held panel it closes the panel.
    void reactionPointerPressed();
    // Another window became the active one: a persistent panel pastes into its program from now
    // on (a choice on its way is dropped); a transient or held panel closes.
    void reactionsActivationChanged();
    ReactionController* reactionController() const { return m_reactionController.get(); }
    ReactionsShortcut* reactionsShortcut() const { return m_reactionsShortcut.get(); }
    ReactionsPanel* reactionPanel() const { return m_reactionPanel; }
    ReactionRoot* reactionRoot() const { return m_reactionRoot.get(); }
    const std::optional<PasteTarget>& reactionDestination() const { return m_reactionDestination; }
    bool reactionsAvailable() const { return m_reactionWasEnabled; }

    // ---- The family and the wheel ----
    // The family link, when the program takes part (not in the demo, not without its ports).
    Family::TovrenFamilyRuntime* family() const { return m_family.get(); }
    MouseGestureMonitor* holdMonitor() const { return m_monitor.get(); }
    ClipWheelPanel* wheelPanel() const { return m_wheel.get(); }
    bool ownsInput() const { return m_ownsInput; }
    bool shotReady() const { return m_shotReady; }
    bool revokeParked() const { return bool(m_pendingRevoke); }
    // A step of a chooser session that another program's wheel forwards through the broker.
    void receive(const Family::ClipboardEvent& event);
    // The wheel's configuration, made afresh at every press and every wheel.
    FamilyWheelPolicy wheelPolicy() const;
    const std::optional<FamilyWheelPolicy>& policy() const { return m_policy; }
    FamilyWheelPolicy::Selection selection() const { return m_selection; }
    // The gesture's steps, as the hold monitor calls them.
    void prepareWheelView();
    void showProgress(double progress);
    void beginWheel();
    void move(QPointF pointer);
    void release();
    // The shared suite's wheel size, or the default when it names none that can be drawn.
    qreal sharedWheelDiameter() const;

    // ---- State, for the views and tests ----
    ClipAppModel& model() const { return *m_model; }
    ChooserRoot& chooserRoot() const { return *m_chooserRoot; }
    ClipShortcut& shortcut() const { return *m_shortcut; }
    PasteDispatcher& paste() const { return *m_paste; }
    Platform::SerialQueue& worker() const { return *m_worker; }
    bool isDemo() const { return m_options.demo; }
    // The chooser's window while it is open, else nothing.
    ChooserPanel* chooser() const { return m_chooser; }
    // Whether an update may not interrupt now: a hold, a wheel, a chooser or the reactions panel
    // on screen, a paste under way.
    bool isBusy() const;
    FamilyUpdater* updater() const { return m_updater.get(); }
    bool isHeld() const { return m_held; }
    bool isBrowsing() const { return m_browsing; }
    const std::optional<PasteTarget>& target() const { return m_target; }
    QPointF anchor() const { return m_anchor; }
    const std::optional<SelectionSession>& session() const { return m_session; }
    const std::optional<QUuid>& sessionID() const { return m_sessionID; }
    const std::optional<QRectF>& chooserBody() const { return m_chooserBody; }
    QUuid chooserGeneration() const { return m_chooserGeneration; }
    Platform::Generation::Token clipSelectionGeneration() const { return m_clipSelection.current(); }
    // How a choice in the chooser ended: the paste was sent, it reached no field (the status line
    // says why), the clip could not be read, or it was dropped unpasted (a newer choice or a
    // dismissal took its place, or the controller went away).
    enum class ChoiceOutcome { pasted, refused, unreadable, dropped };
    // Told exactly once for every choice the chooser acts on.
    std::function<void(const QString& rowID, ChoiceOutcome)> choiceAnswered
        = [](const QString&, ChoiceOutcome) {};
    // Whether a chosen clip is being read off the main thread now (tests wait for it).
    bool readingChoice() const { return m_choiceReads->load() > 0; }

    // The wheel's size and where its drawn centre lies from the anchor; the wheel sets them.
    qreal wheelDiameter = kDefaultWheelDiameter;
    QPointF visualCenterOffset;
    // A forwarded session's chooser frame goes to its owner through this (the family runtime).
    std::function<void(const QUuid& session, const QRectF& bounds)> clipboardPrepared
        = [](const QUuid&, const QRectF&) {};
    // Reactions availability for the family: told at every check, whether or not it changed.
    std::function<void(bool available)> announceReactions = [](bool) {};
    // Whether the held chooser serves another program's session.
    bool remoteSession = false;

private:
    struct CaptureResult;
    struct Selection;

    // The stored shortcut's key code or mask, or `fallback` when it cannot name one.
    static std::uint32_t storedCode(
        Platform::TypedSettings& defaults, const char* key, std::uint32_t fallback);

    // launch
    void applyLoginDefault();
    void setupFamily();
    void setupMonitor();
    void readHoldTimings();
    void setupMenu();
    void configureUpdates();
    ChooserPanel* ensurePanel();
    void observePower();
    void loadDemo();
    static QString demoFolder();
    void updateStatusIcon();
    void retitlePauseItem();
    void shortcutLabelChanged();

    // windows
    std::unique_ptr<QWindow> makeWindow(const WindowRequest& request);
    // The shortcut, detail or shared wheel window takes the one slot; the one there goes.
    // `stayOnTop`: it floats above ordinary windows, as the chooser does.
    QWindow* showInDetailSlot(
        const WindowRequest& request, std::unique_ptr<QObject> root, bool stayOnTop = false);
    void fitSettingsWindow();
    void closeDetail(QObject* root);
    void detailSave(QObject* root, const QString& text);
    struct DetailContent;
    static DetailContent readDetail(const ClipStore& store, const QUuid& id, bool image);
    void openDetail(ClipPresentation item, bool editing, const DetailContent& content);
    void detailStoreAction(QObject* root, const std::function<void(ClipStore&)>& action);

    // capture
    void accessTrustChanged(bool trusted);
    // Tells the family whether the hold and the reactions may come here now.
    void refreshReadiness();
    void captureFinished(std::uint64_t generation, qint64 changeCount, const CaptureResult& result);
    void leaveUsableState();

    // family and wheel
    bool grant();
    void revoke(std::function<void()> done);
    void giveInputBack();
    bool canArm() const;
    // Hands the mouse monitor's thread what a press is now decided by. Called wherever canArm()'s
    // answer or the exclusions' facts change, since nothing looks at them again at rest.
    void pressDecisionChanged();
    // Takes the paste target of a press, the shortcut or another program's wheel: the program
    // (`pid`, or the one in front) at once, its focused field off the main thread.
    void captureTarget(std::optional<qint64> pid = std::nullopt);
    // Reads the focused field of `target`'s program on the accessibility queue (at once where the
    // ports answer without waiting); `join` runs on the main thread with the answer.
    void readFocusThen(PasteTarget target, std::function<void(PasteTarget)> join);
    // Readies at start, off the main thread, what the first chooser would otherwise wait for.
    void warmFirstOpen();
    void disarmed();
    void renderWheel();
    void closeWheel();
    void playRegionSound(FamilyWheelPolicy::Region before);
    FamilyWheelPolicy::Selection choiceAt(QPointF pointer) const;

    // chooser
    void closeHeldChooser();
    // The open chooser takes its content's new height.
    void fitChooserToContent();
    std::optional<ScreenArea> screenAt(QPointF point) const;
    qreal firstScreenHeight() const;

    // reactions
    void setupReactions();
    ReactionsPanel* ensureReactionsPanel();
    void pasteReaction(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
        const std::optional<ReactionGIF>& gif);
    void reactionPasteFinished(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
        const std::optional<ReactionGIF>& gif, const PasteTarget& destination, const QString& outcome);
    // The reactions' destination becomes `destination` at once; a field not yet asked for is read
    // on the accessibility queue and joins unless another destination was taken meanwhile.
    void setReactionDestination(std::optional<PasteTarget> destination);
    // The program in front, or, while this one is, the field chosen before if it still is one.
    void advanceReactionDestination(const std::optional<PasteTarget>& current);
    void recordReactionsShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& label);
    void closeReactionsShortcutWindow();
    std::optional<QPointF> storedReactionsOrigin(const ScreenArea& screen) const;
    void storeReactionsFrame();
    void reactionPreviewFrames(const QUuid& session, const QHash<QString, QRectF>& frames);
    void releaseReactionPreview(QPointF point);
    // The user turned to another program: a transient or held panel closes (false); a
    // persistent one drops the choice on its way and is to take a new destination (true).
    bool leaveReactionsForAnotherProgram();

    // paste
    std::optional<PasteTarget> refreshedTarget(const std::optional<PasteTarget>& stored);
    // The same, with the program's answers read off the main thread where the ports allow it;
    // `then` runs on the main thread unless this object is gone.
    void refreshTargetThen(
        const std::optional<PasteTarget>& stored, std::function<void(std::optional<PasteTarget>)> then);
    // The rest of a choice, once its destination is known.
    void chooseFor(std::optional<PasteTarget> destination, const QString& id, bool plain,
        const std::shared_ptr<ClipStore>& store, const QUuid& record, ClipChooserMode mode);
    void runSelection(const std::shared_ptr<Selection>& selection);
    void downloadStoredGIF(const std::shared_ptr<Selection>& selection, const ReactionGIF& gif);
    void cancelStoredGIFDownload();
    void pasteSelection(const std::shared_ptr<Selection>& selection);
    void selectionFailed(const std::shared_ptr<Selection>& selection);
    void pasteFinished(const std::shared_ptr<Selection>& selection, const QString& outcome);
    void reopenFor(const std::optional<PasteTarget>& destination);

    AppServices m_services;
    AppOptions m_options;

    std::unique_ptr<ClipAppModel> m_model;
    std::unique_ptr<ClipShortcut> m_shortcut;
    std::unique_ptr<PasteDispatcher> m_paste;
    std::unique_ptr<Platform::SerialQueue> m_worker;
    // Questions to the desktop that may block (the login item) are asked here rather than on
    // the main thread.
    std::unique_ptr<Platform::SerialQueue> m_desktopWorker;
    // Where other programs' interfaces are asked (the paste target's field, the hold's checks):
    // one queue, as the accessibility library serves one thread at a time.
    std::shared_ptr<Platform::SerialQueue> m_accessibilityQueue;
    // The paste target's program and window are known at once; its field joins when the
    // program has answered, unless another target was taken meanwhile.
    quint64 m_targetGeneration = 0;
    quint64 m_chooseGeneration = 0;
    std::unique_ptr<ChooserRoot> m_chooserRoot;
    std::unique_ptr<ChooserPanel> m_panel;
    std::unique_ptr<Platform::Timer> m_deferredLayout;

    QSystemTrayIcon* m_statusItem = nullptr;
    QMenu* m_statusMenu = nullptr;
    QAction* m_openItem = nullptr;
    QAction* m_pauseItem = nullptr;

    // windows: made at their first showing, kept when closed
    std::unique_ptr<WelcomeRoot> m_welcomeRoot;
    std::unique_ptr<QWindow> m_welcome;
    std::unique_ptr<Family::FirstWindowTurn> m_firstWindowTurn;
    std::unique_ptr<SettingsRoot> m_settingsRoot;
    std::unique_ptr<QWindow> m_settings;
    std::unique_ptr<QObject> m_detailRoot;
    std::unique_ptr<QWindow> m_detail;
    // Reads the clip a detail window shows; made at the first one.
    std::unique_ptr<Platform::SerialQueue> m_detailWorker;
    Platform::SerialQueue& detailWorker();
    Platform::Generation m_detailLoad;
    // Shared with the worker, which skips reading a Copy already replaced.
    std::shared_ptr<Platform::Generation> m_detailCopy = std::make_shared<Platform::Generation>();

    // the chooser
    ChooserPanel* m_chooser = nullptr;
    std::optional<PasteTarget> m_target;
    std::optional<SelectionSession> m_session;
    std::optional<QUuid> m_sessionID;
    QPointF m_anchor;
    QPointF m_point;
    QHash<QString, QRectF> m_rowFrames;
    QUuid m_chooserGeneration = QUuid::createUuid();
    bool m_chooserLaidOut = false;
    bool m_chooserPrepared = false;
    QPointF m_exposurePoint;
    std::optional<QRectF> m_chooserBody;
    bool m_held = false;
    bool m_browsing = false;

    // power and session
    bool m_sleeping = false;
    bool m_sessionActive = true;
    bool m_screenLocked = false;

    // paste
    Platform::Generation m_clipSelection;
    Platform::CancellationToken m_clipSelectionTask;
    std::shared_ptr<std::atomic<int>> m_choiceReads = std::make_shared<std::atomic<int>>(0);
    // The download of a GIF chosen from the history, while it runs.
    std::optional<ReactionTask> m_storedGIFDownload;

    // capture
    std::shared_ptr<CaptureGate> m_captureGate;
    bool m_captureBusy = false;
    // A failure to write the history has been said; again only after a copy has been recorded.
    bool m_toldUnwritten = false;
    std::optional<qint64> m_lastChange;

    // reactions
    std::unique_ptr<ReactionStore> m_reactionStore;
    std::unique_ptr<ReactionController> m_reactionController;
    std::unique_ptr<ReactionsShortcut> m_reactionsShortcut;
    std::unique_ptr<ReactionRoot> m_reactionRoot;
    std::unique_ptr<ReactionsPanel> m_reactionWindow;
    QAction* m_reactionsItem = nullptr;
    QAction* m_reactionsShortcutItem = nullptr;
    std::unique_ptr<ReactionsShortcutRoot> m_reactionsShortcutRoot;
    std::unique_ptr<QWindow> m_reactionsShortcutWindow;
    ReactionsPanel* m_reactionPanel = nullptr;
    std::optional<PasteTarget> m_reactionDestination;
    // Moves on whenever the destination is set, so that a read answering late is dropped.
    quint64 m_reactionDestinationGeneration = 0;
    // The field chosen before is being read again; a choice made meanwhile waits for it.
    bool m_reactionDestinationPending = false;
    std::function<void()> m_afterReactionDestination;
    QUuid m_reactionGeneration = QUuid::createUuid();
    bool m_reactionWasEnabled = false;
    std::optional<QUuid> m_reactionPreviewSession;
    QPointF m_reactionPreviewAnchor;
    QHash<QString, QRectF> m_reactionPreviewFrames;

    // the family and the wheel
    std::unique_ptr<Family::TovrenFamilyRuntime> m_family;
    std::unique_ptr<SystemHoldExclusions> m_exclusions;
    std::unique_ptr<MouseGestureMonitor> m_monitor;
    std::unique_ptr<ClipWheelPanel> m_wheel;
    QAction* m_checkForUpdatesItem = nullptr;
    std::unique_ptr<FamilyUpdater> m_updater;
    bool m_ownsInput = false;
    // The desktop has answered whether this program is trusted; the welcome waits for it.
    bool m_trustAnswered = false;
    bool m_welcomeAwaitsTrust = false;
    bool m_shotReady = false;
    // A revoke that came during a gesture, answered when the gesture is over.
    std::function<void()> m_pendingRevoke;
    std::optional<FamilyWheelPolicy> m_policy;
    FamilyWheelPolicy::Selection m_selection { FamilyWheelAction::cancel,
        FamilyWheelPolicy::Region::outside };

    bool m_started = false;
    bool m_stopped = false;
};

} // namespace Stashwell
