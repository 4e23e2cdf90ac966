#pragma once

#include "Snaprill/RunIntent.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Family {
class FirstWindowTurn;
class TovrenFamilyRuntime;
} // namespace Family

namespace Platform {
class Accessibility;
class Clock;
class CueSounds;
class DisplayPreferences;
class EventMonitor;
class HotKeyCenter;
class InputState;
class LoginItems;
class Notifier;
class PanelIcon;
class PanelWindows;
class Pasteboard;
class PeerIdentity;
class Permissions;
class ScreenCapture;
class SleepMonitor;
class TypedSettings;
class StatusArea;
class Updater;
class Workspace;
} // namespace Platform

class FamilyUpdater;

namespace Snaprill {

class AppWindows;
class FolderDialogs;
class Model;
class MouseEngine;
class RecordingShortcutService;

// Everything of the desktop the screenshot program works through. The program hands in the
// Linux implementations, tests hand in fakes; the delegate owns none of them.
struct AppServices {
    Platform::Clock& clock;
    // The program's own settings and the family's shared ones.
    Platform::TypedSettings& defaults;
    Platform::TypedSettings& familyDefaults;
    Platform::Notifier& notifier;
    std::shared_ptr<Platform::LoginItems> loginItems;
    Platform::Permissions& permissions;
    Platform::Accessibility& accessibility;
    Platform::Workspace& workspace;
    const Platform::PeerIdentity& peers;
    Platform::Pasteboard& pasteboard;
    Platform::HotKeyCenter& hotKeys;
    Platform::SleepMonitor& sleep;
    Platform::CueSounds& cueSounds;
    Platform::PanelWindows& panels;
    Platform::DisplayPreferences* display;
    Platform::EventMonitor& events;
    Platform::InputState& input;
    Platform::ScreenCapture& screens;
    FolderDialogs* dialogs = nullptr;
    // Looks for updates; without one, or without a feed, "Check for Updates…" is not shown.
    Platform::Updater* updater = nullptr;
    // Whether the panel icon is seen; without one nothing is said about it.
    Platform::StatusArea* statusArea = nullptr;
};

// The screenshot program's life: owns the model, the mouse engine, the capture shortcut, the
// family link and the status item; decides whether capture may run (the run intent), tells the
// family whether the program is ready for the mouse hold, runs the engine while the family lets
// it own the hold, and follows sleep, the login session and the screens. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = "dev.larkwen.snaprill";
    static constexpr const char* kCaptureRequestedKey = "captureRequested";
    static constexpr const char* kSettingsIntroducedKey = "settingsIntroduced";

    // `familyFolder` replaces the family's per-user folder (tests).
    explicit AppDelegate(
        AppServices services, std::optional<QString> familyFolder = std::nullopt, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The windows the menu opens, made over this delegate's model; set before launching. Without
    // them the menu leaves out their items.
    void setWindows(AppWindows* windows) { m_windows = windows; }
    // Whether the settings shown at a new user's first start wait for another program's window.
    bool settingsWaitTheirTurn() const;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // The status menu's actions.
    void toggle();
    void showSettings();
    void showDiagnostics();
    void quitApp();

    void pause();
    void suspend(RunIntent::Suspension suspension);
    void resume(RunIntent::Suspension suspension);
    void reconcileRunIntent();
    void updateStatus();

    Model& model() const { return *m_model; }
    MouseEngine& engine() const { return *m_engine; }
    Family::TovrenFamilyRuntime& family() const { return *m_family; }
    RecordingShortcutService& captureShortcutService() const { return *m_captureShortcutService; }
    const RunIntent& runIntent() const { return m_runIntent; }
    bool familyOwnsInput() const { return m_familyOwnsInput; }
    bool hasParkedRelease() const { return static_cast<bool>(m_releaseFamilyLease); }
    QMenu* statusMenu() const { return m_statusMenu; }
    // Whether an update may not interrupt now: a hold, a selection or a capture under way.
    bool isBusy() const;
    FamilyUpdater* updater() const { return m_updater.get(); }
    QAction* toggleItem() const { return m_toggleItem; }
    // What the status item says about capture: "Snaprill — Ready" or "Snaprill — Paused".
    QString statusToolTip() const;

    // Called when the program is asked to quit (the menu's Quit).
    std::function<void()> onQuit = [] {};

private:
    bool grant(std::optional<QPointF> anchor);
    void revoke(std::function<void()> done);
    void inputIdle();
    void shortcutPressed();
    void shortcutChanged();
    void buildStatusMenu();
    void configureUpdates(QAction* item);
    // Says how the program is reached when no status area shows its icon.
    void sayUnseen();
    void observe();
    // The model's access changed: the family hears at once whether the program is ready, and
    // capture starts or waits accordingly.
    void accessChanged();

    AppServices m_services;
    std::optional<QString> m_familyFolder;
    AppWindows* m_windows = nullptr;
    std::unique_ptr<RecordingShortcutService> m_captureShortcutService;
    std::unique_ptr<Family::TovrenFamilyRuntime> m_family;
    // A new user's first look at the settings waits for the family's other first windows.
    std::unique_ptr<Family::FirstWindowTurn> m_firstWindowTurn;
    bool m_familyOwnsInput = false;
    std::function<void()> m_releaseFamilyLease;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<MouseEngine> m_engine;
    std::unique_ptr<Platform::PanelIcon> m_status;
    QPointer<QMenu> m_statusMenu;
    QPointer<QAction> m_toggleItem;
    RunIntent m_runIntent;
    std::unique_ptr<FamilyUpdater> m_updater;
    bool m_terminated = false;
};

} // namespace Snaprill
