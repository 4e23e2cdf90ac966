#pragma once

#include "Platform/Clock.h"
#include "Platform/Generation.h"
#include "StashwellApp/AppServices.h"
#include "StashwellApp/CaptureGate.h"
#include "StashwellApp/ChooserActions.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellApp/SelectionSession.h"
#include "StashwellCore/ClipSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

class ChooserPanel;
class ChooserRoot;
class ClipAppModel;
class ClipShortcut;
class PasteDispatcher;

namespace Platform {
class SerialQueue;
class Timer;
} // namespace Platform

namespace Stashwell {

// The clipboard program's central object: it owns the model, the shortcut, the paste dispatcher,
// the capture worker and gate, the status item and the chooser, runs the launch sequence, the
// 0.5 s capture tick and the chooser's opening, keys and pastes, and stops it all at quit.
// Main thread only, except the capture jobs on their worker.
class AppController : public QObject, public ChooserActions {
    Q_OBJECT
public:
    static constexpr const char* kWelcomeCompleteKey = "welcomeComplete";
    static constexpr const char* kShortcutKeyKey = "shortcutKey";
    static constexpr const char* kShortcutModifiersKey = "shortcutModifiers";
    static constexpr const char* kShortcutLabelKey = "shortcutLabel";
    static constexpr Platform::Duration kTickInterval = std::chrono::milliseconds(500);
    // The wheel's size until the shared settings say otherwise.
    static constexpr qreal kDefaultWheelDiameter = 210;

    AppController(AppServices services, AppOptions options = {}, QObject* parent = nullptr);
    ~AppController() override;

    // The launch sequence; then the tick runs until `stop`.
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
    void tick();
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

    // ---- Windows of later steps ----
    void showDetail(const QString& id, bool editing) override;
    void showSettings() override;
    bool canShowDetail() const override { return false; }
    bool canShowSettings() const override { return false; }

    // ---- State, for the views and tests ----
    ClipAppModel& model() const { return *m_model; }
    ChooserRoot& chooserRoot() const { return *m_chooserRoot; }
    ClipShortcut& shortcut() const { return *m_shortcut; }
    PasteDispatcher& paste() const { return *m_paste; }
    Platform::SerialQueue& worker() const { return *m_worker; }
    bool isDemo() const { return m_options.demo; }
    // The chooser's window while it is open, else nothing.
    ChooserPanel* chooser() const { return m_chooser; }
    bool isHeld() const { return m_held; }
    bool isBrowsing() const { return m_browsing; }
    const std::optional<PasteTarget>& target() const { return m_target; }
    QPointF anchor() const { return m_anchor; }
    const std::optional<SelectionSession>& session() const { return m_session; }
    const std::optional<QUuid>& sessionID() const { return m_sessionID; }
    const std::optional<QRectF>& chooserBody() const { return m_chooserBody; }
    QUuid chooserGeneration() const { return m_chooserGeneration; }
    Platform::Generation::Token clipSelectionGeneration() const { return m_clipSelection.current(); }

    // The wheel's size and where its drawn centre lies from the anchor; the wheel sets them.
    qreal wheelDiameter = kDefaultWheelDiameter;
    QPointF visualCenterOffset;
    // A forwarded session's chooser frame goes to its owner through this (the family runtime).
    std::function<void(const QUuid& session, const QRectF& bounds)> clipboardPrepared
        = [](const QUuid&, const QRectF&) {};
    // Whether the held chooser serves another program's session.
    bool remoteSession = false;

private:
    struct CaptureResult;
    struct Selection;

    // launch
    void applyLoginDefault();
    void setupMenu();
    ChooserPanel* ensurePanel();
    void observePower();
    void loadDemo();
    static QString demoFolder();
    void retitlePauseItem();
    void shortcutLabelChanged();

    // capture
    void refreshAccessTrust();
    void captureFinished(std::uint64_t generation, qint64 changeCount, const CaptureResult& result);
    void leaveUsableState();

    // chooser
    void closeHeldChooser();
    std::optional<ScreenArea> screenAt(QPointF point) const;
    qreal firstScreenHeight() const;

    // paste
    std::optional<PasteTarget> refreshedTarget(const std::optional<PasteTarget>& stored);
    void runSelection(const std::shared_ptr<Selection>& selection);
    void selectionFailed(const std::shared_ptr<Selection>& selection);
    void pasteFinished(const std::shared_ptr<Selection>& selection, const QString& outcome);
    void reopenFor(const std::optional<PasteTarget>& destination);

    AppServices m_services;
    AppOptions m_options;

    std::unique_ptr<ClipAppModel> m_model;
    std::unique_ptr<ClipShortcut> m_shortcut;
    std::unique_ptr<PasteDispatcher> m_paste;
    std::unique_ptr<Platform::SerialQueue> m_worker;
    // Questions to the desktop that may block (accessibility trust, the login item) are asked
    // here rather than on the main thread; one trust question at a time.
    std::unique_ptr<Platform::SerialQueue> m_desktopWorker;
    bool m_accessAsking = false;
    std::unique_ptr<ChooserRoot> m_chooserRoot;
    std::unique_ptr<ChooserPanel> m_panel;
    std::unique_ptr<Platform::Timer> m_timer;
    std::unique_ptr<Platform::Timer> m_deferredLayout;

    QSystemTrayIcon* m_statusItem = nullptr;
    QMenu* m_statusMenu = nullptr;
    QAction* m_openItem = nullptr;
    QAction* m_pauseItem = nullptr;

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

    // capture
    std::shared_ptr<CaptureGate> m_captureGate;
    bool m_captureBusy = false;
    std::optional<qint64> m_lastChange;

    bool m_started = false;
    bool m_stopped = false;
};

} // namespace Stashwell
