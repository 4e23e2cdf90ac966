#pragma once

#include "Quillvox/App/AppServices.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class SystemHoldExclusions;
class CaptureStartupTrace;
class LocalSpeechModelStore;
class LocalSpeechTranscriber;
class PermissionCoordinator;
class RecordingAudioFeedback;
class RecordingShortcutService;
class SelectiveAudioMuteWorker;
class SettingsStore;
class SpeechLatencyTrace;

namespace Platform {
class SerialQueue;
class Timer;
} // namespace Platform

namespace Family {
class TovrenFamilyRuntime;
} // namespace Family

namespace Quillvox {

class AppModel;
class AppWindows;
class FamilyLink;
class HoldWheel;
class RecordingCommands;
class RecordingFlow;
class ThoughtPlacement;
class HistoryPlaybackController;
class OverlayCoordinator;
class StatusMenu;
class StatusMenuCommands;
class ThoughtStore;

// The one object that owns the dictation program's services and wires them together: created
// once after the single-instance check, started at launch and stopped at quit. It turns the
// shortcut, the status menu and the panels' buttons into recordings, and every finished thought
// into text in the program the user dictated into. Main thread only.
class AppCoordinator : public QObject {
    Q_OBJECT
public:
    // The standard-defaults keys the coordinator reads itself.
    static constexpr const char* kWelcomeSeenKey = "hasSeenWelcomeV02";
    static constexpr const char* kHiddenFromScreenKey = "hiddenFromScreen";

    AppCoordinator(AppServices services, AppLocations locations = {}, QObject* parent = nullptr);
    ~AppCoordinator() override;

    void start();
    void stop();

    // --- windows ---
    // Opens the settings window, or brings it forward, minding the program the user came from.
    void openSettings();
    // The settings and first-run windows.
    AppWindows& windows() const { return *m_windows; }

    // --- status menu ---
    // The status icon, its menu and the update check.
    StatusMenu& statusMenu() const { return *m_status; }
    // What the menu's items do beyond recording; the history opens through it too.
    StatusMenuCommands& statusMenuCommands() const { return *m_menuCommands; }

    // --- state, for the views and tests ---
    AppModel& model() const { return *m_model; }
    SettingsStore& settings() const { return *m_settings; }
    PermissionCoordinator& permissions() const { return *m_permissions; }
    ThoughtStore& store() const { return *m_store; }
    LocalSpeechModelStore& speechModels() const { return *m_speechModels; }
    RecordingShortcutService& recordingShortcut() const { return *m_recordingShortcut; }
    HistoryPlaybackController& playback() const { return *m_playback; }
    AudioRecorder& recorder() const { return *m_recorder; }
    // The floating panels, made at their first use; nothing without an overlay host.
    OverlayCoordinator* overlays();
    const std::optional<qint64>& lastExternalApplication() const { return m_lastExternalApplication; }
    // The road from a trigger to a running recording and back.
    RecordingFlow& recordingFlow() const { return *m_recordingFlow; }
    // Where each finished thought's text goes.
    ThoughtPlacement& placement() const { return *m_placement; }
    // The recording commands every trigger gives, and the recording coordinator they drive.
    RecordingCommands& recordingCommands() const { return *m_recordingCommands; }

    // --- the family and the wheel ---
    // The link to the sibling programs and the broker of the mouse hold.
    FamilyLink& familyLink() const { return *m_familyLink; }
    // The mouse-hold wheel.
    HoldWheel& wheel() const { return *m_wheel; }

    // Called when the program is asked to quit from outside (the menu's Quit, a signal).
    std::function<void()> onQuit = [] {};

private:
    // start-up and shut-down
    void openWelcomeInTurn();
    void rememberFrontmostApplication();
    void observeSettings();
    void configureShortcut();
    void applyVisibility();

    void logReceipt();
    void logTransientMessage();
    void tellThroughStatusItem(const QString& text);

    // windows
    void welcomeDone();

    // status menu
    void configureStatusItem();

    // the family and the wheel
    bool historyAvailable() const;

    AppServices m_services;
    AppLocations m_locations;

    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PermissionCoordinator> m_permissions;
    // Where the thoughts are read at start.
    std::unique_ptr<Platform::SerialQueue> m_storeReader;
    std::unique_ptr<ThoughtStore> m_store;
    std::unique_ptr<SelectiveAudioMuteWorker> m_selectiveMute;
    std::unique_ptr<RecordingAudioFeedback> m_audioFeedback;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::unique_ptr<LocalSpeechModelStore> m_speechModels;
    std::unique_ptr<LocalSpeechTranscriber> m_transcriber;
    std::unique_ptr<TextInsertionService> m_insertion;
    std::unique_ptr<RecordingShortcutService> m_recordingShortcut;
    std::unique_ptr<HistoryPlaybackController> m_playback;
    std::unique_ptr<SpeechLatencyTrace> m_latency;
    std::unique_ptr<CaptureStartupTrace> m_startupTrace;

    std::unique_ptr<ThoughtPlacement> m_placement;
    std::unique_ptr<RecordingFlow> m_recordingFlow;
    std::optional<qint64> m_lastExternalApplication;
    // Declared after the flow and the placement its recording coordinator calls: it goes first.
    std::unique_ptr<RecordingCommands> m_recordingCommands;
    std::unique_ptr<OverlayCoordinator> m_overlays;
    bool m_started = false;
    bool m_stopped = false;

    // The settings and welcome windows and the engine they share with the wheel.
    std::unique_ptr<AppWindows> m_windows;

    // The family link and the mouse-hold wheel.
    std::unique_ptr<FamilyLink> m_familyLink;
    std::unique_ptr<SystemHoldExclusions> m_exclusions;
    std::unique_ptr<HoldWheel> m_wheel;
    // What the status menu's items do; it goes after the menu, which calls it.
    std::unique_ptr<StatusMenuCommands> m_menuCommands;
    // The status icon, its menu and the update check.
    std::unique_ptr<StatusMenu> m_status;
};

} // namespace Quillvox
