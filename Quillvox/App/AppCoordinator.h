#pragma once

#include "Platform/Generation.h"
#include "Quillvox/App/AppServices.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"

#include <QHash>
#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QQuickView;
class QSystemTrayIcon;

class AudioRecorder;
class FamilyUpdater;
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
class HistoryPlaybackController;
class OverlayCoordinator;
class StatusMenu;
class RecordingCoordinator;
class ThoughtStore;
struct Thought;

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
    static constexpr double kDiscardPromptAfter = 30;

    AppCoordinator(AppServices services, AppLocations locations = {}, QObject* parent = nullptr);
    ~AppCoordinator() override;

    void start();
    void stop();

    // --- recording triggers ---
    void toggleRecording();
    void beginHeldRecording();
    void heldRecordingReleased();
    void stopRecording();
    void discardCurrentRecording();
    void cancelRecordingWithEscape();
    // Microphone and speech-recognition access; `done` runs on the main thread.
    void ensureRecordingPermissions(std::function<void(bool granted)> done);

    // --- placing thoughts ---
    void insert(const Thought& thought);
    void performInsertion(const Thought& thought);
    void viewRecoveryNote(const QUuid& id);

    // --- windows ---
    // Opens the settings window, or brings it forward.
    void openSettings();
    // Opens the first-run window (permissions and the speech model), or brings it forward.
    void openWelcome();
    // Whether the first-run window waits for another program's first window to close.
    bool welcomeWaitsItsTurn() const;
    // Fits the settings window inside its screen.
    void clampSettingsWindow();
    QQuickView* settingsWindow() const;
    QQuickView* welcomeWindow() const;

    // --- status menu ---
    void togglePill();
    void togglePaused();
    void toggleLaunchAtLogin();
    void openHistory();
    // The recent thoughts: shows the Thoughts panel in its recent mode, or minimises it.
    void showFlow();
    void quit();
    // Whether an update may not interrupt now: a hold or wheel, a chooser it opened, a recording
    // or a transcription is under way.
    bool isBusy() const;
    static QString versionLine(const QString& shortVersion, const QString& buildVersion);
    // The program's version ("0.3.0" when the build names none).
    static QString shortVersion();
    // Refreshes titles and enabled states, as each opening of the menu does.
    void refreshMenu();
    QMenu* statusMenu() const;
    QSystemTrayIcon* statusItem() const;
    // The discard prompt while it is on screen.
    QMessageBox* discardPrompt() const { return m_discardPrompt.data(); }

    // --- state, for the views and tests ---
    AppModel& model() const { return *m_model; }
    SettingsStore& settings() const { return *m_settings; }
    PermissionCoordinator& permissions() const { return *m_permissions; }
    ThoughtStore& store() const { return *m_store; }
    RecordingCoordinator& recording();
    LocalSpeechModelStore& speechModels() const { return *m_speechModels; }
    RecordingShortcutService& recordingShortcut() const { return *m_recordingShortcut; }
    HistoryPlaybackController& playback() const { return *m_playback; }
    AudioRecorder& recorder() const { return *m_recorder; }
    // The floating panels, made at their first use; nothing without an overlay host.
    OverlayCoordinator* overlays();
    // The language dictations are recognised in: the user's when it has a speech model, else
    // English, the language of the one model there is (also for the C locale of a bare session).
    static QLocale dictationLocale(const QLocale& userLocale = QLocale::system());
    bool holdOwnsRecording() const { return m_holdOwnsRecording; }
    bool hasPendingRecordingStart() const { return m_pendingRecordingStart.has_value(); }
    const std::optional<qint64>& lastExternalApplication() const { return m_lastExternalApplication; }
    // The field the recording under way is to be pasted into, as far as it has been found.
    std::optional<TextInsertionService::Target> capturePasteTarget() const
    {
        return m_capturePasteTarget ? m_capturePasteTarget->target() : std::nullopt;
    }
    QList<QUuid> pasteTargetIDs() const { return m_pasteTargets.keys(); }
    QList<QUuid> clipboardAtStopIDs() const { return m_clipboardAtStop.keys(); }

    // --- the family and the wheel ---
    // The link to the sibling programs and the broker of the mouse hold.
    FamilyLink& familyLink() const { return *m_familyLink; }
    // The mouse-hold wheel.
    HoldWheel& wheel() const { return *m_wheel; }
    FamilyUpdater* appUpdater() const;

    // Called when the program is asked to quit from outside (the menu's Quit, a signal).
    std::function<void()> onQuit = [] {};

private:
    // start-up and shut-down
    void openWelcomeInTurn();
    void prepareCapture(std::function<void(std::optional<QString>)> done);
    void rememberFrontmostApplication();
    bool isActive() const;
    void observeSettings();
    void configureShortcut();
    void applyVisibility();

    // the road of one dictation
    void beginRecordingStart();
    void captureStarted();
    void captureStopped();
    void closeDiscardPrompt();
    void thoughtSaved(const Thought& thought);
    void thoughtDiscarded(const QUuid& id);
    void thoughtReady(const Thought& thought);
    // Where a dictation's text goes: the field focused when its capture started and the one
    // focused at its stop, which wins. Each is found off the main thread; a placement whose
    // reads are still out waits for them.
    struct PasteTarget {
        std::optional<TextInsertionService::Target> atStart;
        std::optional<TextInsertionService::Target> atStop;
        int reading = 0;
        std::function<void()> whenRead;
        std::optional<TextInsertionService::Target> target() const { return atStop ? atStop : atStart; }
    };
    void readPasteTarget(const std::shared_ptr<PasteTarget>& into, bool atStop);
    void finishThought(const Thought& thought, const std::optional<TextInsertionService::Target>& target,
        const std::optional<qint64>& stamp, bool justRead);
    void placeAutomatically(
        const Thought& thought, const TextInsertionService::Target& target, bool justRead);
    void cancelFinishingTask();
    // Marks or clears a thought as being placed into another program.
    void setAutoPlacing(const QUuid& id, bool placing);
    void askToDiscard();
    void logReceipt();
    void logTransientMessage();
    void tellThroughStatusItem(const QString& text);

    // windows
    void welcomeDone();

    // status menu
    void configureStatusItem();
    void updateStatusIcon();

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

    // The start in progress (permissions, then the recording coordinator's start).
    std::optional<Platform::CancellationToken> m_pendingRecordingStart;
    std::shared_ptr<PasteTarget> m_capturePasteTarget;
    QHash<QUuid, std::shared_ptr<PasteTarget>> m_pasteTargets;
    QHash<QUuid, qint64> m_clipboardAtStop;
    std::unique_ptr<Platform::Timer> m_finishingTask;
    // The short waits of manual placements for their program to come to the front.
    std::vector<std::unique_ptr<Platform::Timer>> m_insertionDelays;
    bool m_holdOwnsRecording = false;
    bool m_cancellationPromptOpen = false;
    // Counts the starts and ends of capture, so that an answer to the discard question is acted
    // on only while the recording it was asked about still runs.
    quint64 m_captureSerial = 0;
    std::optional<qint64> m_lastExternalApplication;
    std::unique_ptr<RecordingCoordinator> m_recording;
    std::unique_ptr<OverlayCoordinator> m_overlays;
    bool m_started = false;
    bool m_stopped = false;

    QPointer<QMessageBox> m_discardPrompt;

    // The settings and welcome windows and the engine they share with the wheel.
    std::unique_ptr<AppWindows> m_windows;

    // The family link and the mouse-hold wheel.
    std::unique_ptr<FamilyLink> m_familyLink;
    std::unique_ptr<SystemHoldExclusions> m_exclusions;
    std::unique_ptr<HoldWheel> m_wheel;
    // The status icon, its menu and the update check.
    std::unique_ptr<StatusMenu> m_status;
};

} // namespace Quillvox
