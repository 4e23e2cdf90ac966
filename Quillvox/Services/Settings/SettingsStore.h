#pragma once

#include "Family/RecordingShortcut.h"
#include "Quillvox/Services/Settings/SettingsEnums.h"
#include "Quillvox/Services/System/LoginItemBackend.h"
#include "Quillvox/Services/System/LoginItemController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace Platform {
class Clock;
class Notifier;
class Timer;
class TypedSettings;
class SettingsSaveStatus;
} // namespace Platform

// The dictation program's settings. Each is a property: reading gives the value in memory;
// setting it notifies observers and writes it through to its key at once. The hold and wheel
// settings shared with the sibling programs live in the family suite; a change there is
// announced once, 0.12 s after the last of a burst, and a change announced by anyone is
// re-read from the suite. Main thread only.
class SettingsStore : public QObject {
    Q_OBJECT
    // Program settings.
    Q_PROPERTY(bool muteWhileRecording READ muteWhileRecording WRITE setMuteWhileRecording NOTIFY
            muteWhileRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool showInDock READ showInDock WRITE setShowInDock NOTIFY showInDockChanged)
    Q_PROPERTY(bool showInMenuBar READ showInMenuBar WRITE setShowInMenuBar NOTIFY showInMenuBarChanged)
    Q_PROPERTY(int triggerButton READ triggerButton WRITE setTriggerButton NOTIFY triggerButtonChanged)
    Q_PROPERTY(double holdDuration READ holdDuration WRITE setHoldDuration NOTIFY holdDurationChanged)
    Q_PROPERTY(
        int retainAudioDays READ retainAudioDays WRITE setRetainAudioDays NOTIFY retainAudioDaysChanged)
    Q_PROPERTY(bool pasteOnStop READ pasteOnStop WRITE setPasteOnStop NOTIFY pasteOnStopChanged)
    Q_PROPERTY(LiveWordsMode liveWords READ liveWords WRITE setLiveWords NOTIFY liveWordsChanged)
    Q_PROPERTY(double outboxArchiveAfter READ outboxArchiveAfter WRITE setOutboxArchiveAfter NOTIFY
            outboxArchiveAfterChanged)
    Q_PROPERTY(
        int visibleThoughts READ visibleThoughts WRITE setVisibleThoughts NOTIFY visibleThoughtsChanged)
    Q_PROPERTY(bool copyOnStop READ copyOnStop WRITE setCopyOnStop NOTIFY copyOnStopChanged)
    Q_PROPERTY(
        bool showIdleRecorder READ showIdleRecorder WRITE setShowIdleRecorder NOTIFY showIdleRecorderChanged)
    Q_PROPERTY(bool neverShowThoughtsButton READ neverShowThoughtsButton WRITE setNeverShowThoughtsButton
            NOTIFY neverShowThoughtsButtonChanged)
    Q_PROPERTY(bool alwaysShowThoughtsButton READ alwaysShowThoughtsButton WRITE setAlwaysShowThoughtsButton
            NOTIFY alwaysShowThoughtsButtonChanged)
    Q_PROPERTY(
        QString thoughtsButtonVisibility READ thoughtsButtonVisibility NOTIFY thoughtsButtonVisibilityChanged)
    // Shared with the family.
    Q_PROPERTY(
        CenterRelease centerRelease READ centerRelease WRITE setCenterRelease NOTIFY centerReleaseChanged)
    Q_PROPERTY(HoldAction preferredAction READ preferredAction WRITE setPreferredAction NOTIFY
            preferredActionChanged)
    Q_PROPERTY(double holdSpeed READ holdSpeed WRITE setHoldSpeed NOTIFY holdSpeedChanged)
    Q_PROPERTY(double ringDelay READ ringDelay WRITE setRingDelay NOTIFY ringDelayChanged)
    Q_PROPERTY(double ringFill READ ringFill WRITE setRingFill NOTIFY ringFillChanged)
    Q_PROPERTY(HoldSound sound READ sound WRITE setSound NOTIFY soundChanged)
    Q_PROPERTY(double wheelSize READ wheelSize WRITE setWheelSize NOTIFY wheelSizeChanged)
    Q_PROPERTY(double glassBlur READ glassBlur WRITE setGlassBlur NOTIFY glassBlurChanged)
    Q_PROPERTY(double stillnessTolerance READ stillnessTolerance WRITE setStillnessTolerance NOTIFY
            stillnessToleranceChanged)
    Q_PROPERTY(double deadZone READ deadZone WRITE setDeadZone NOTIFY deadZoneChanged)
    Q_PROPERTY(HoldReach reach READ reach WRITE setReach NOTIFY reachChanged)
    Q_PROPERTY(double reachDistance READ reachDistance WRITE setReachDistance NOTIFY reachDistanceChanged)
    Q_PROPERTY(bool yieldToSystemHolds READ yieldToSystemHolds WRITE setYieldToSystemHolds NOTIFY
            yieldToSystemHoldsChanged)
    // Not stored.
    Q_PROPERTY(QString shortcutError READ shortcutErrorText NOTIFY shortcutErrorChanged)
    // Says that a change could not be saved to its file, while it is so; otherwise empty.
    Q_PROPERTY(QString settingsStatus READ settingsStatus NOTIFY settingsStatusChanged)
    Q_PROPERTY(bool isCapturingShortcut READ isCapturingShortcut WRITE setIsCapturingShortcut NOTIFY
            isCapturingShortcutChanged)
    Q_PROPERTY(LoginItemController* loginItem READ loginItem CONSTANT)

public:
    // Where the settings live and what the store talks to.
    struct Environment {
        // The program's own defaults.
        Platform::TypedSettings& defaults;
        // The program's standard defaults: the "flow." keys always live there, even when
        // `defaults` is another domain. In the program it is the same domain.
        Platform::TypedSettings& standardDefaults;
        // The family suite; without it the shared keys live in `defaults`.
        Platform::TypedSettings* familyDefaults = nullptr;
        Platform::Notifier& notifier;
        Platform::Clock& clock;
        // The open-at-login controller to use; when none is given the store makes one over
        // `loginBackend` (and without that, one that reports open at login unavailable).
        LoginItemController* loginItem = nullptr;
        std::optional<LoginItemBackend> loginBackend = std::nullopt;
    };

    // The shared setting names, each stored under "family." + name in the suite.
    static const QStringList& sharedKeys();

    explicit SettingsStore(Environment environment, QObject* parent = nullptr);
    ~SettingsStore() override;

    bool muteWhileRecording() const { return m_muteWhileRecording; }
    bool isPaused() const { return m_isPaused; }
    bool showInDock() const { return m_showInDock; }
    bool showInMenuBar() const { return m_showInMenuBar; }
    const std::optional<RecordingShortcut>& recordingShortcut() const { return m_recordingShortcut; }
    int triggerButton() const { return m_triggerButton; }
    double holdDuration() const { return m_holdDuration; }
    int retainAudioDays() const { return m_retainAudioDays; }
    bool pasteOnStop() const { return m_pasteOnStop; }
    LiveWordsMode liveWords() const { return m_liveWords; }
    double outboxArchiveAfter() const { return m_outboxArchiveAfter; }
    int visibleThoughts() const { return m_visibleThoughts; }
    bool copyOnStop() const { return m_copyOnStop; }
    bool showIdleRecorder() const { return m_showIdleRecorder; }
    bool neverShowThoughtsButton() const { return m_neverShowThoughtsButton; }
    bool alwaysShowThoughtsButton() const { return m_alwaysShowThoughtsButton; }
    // "never", "always" or "smart".
    QString thoughtsButtonVisibility() const;
    CenterRelease centerRelease() const { return m_centerRelease; }
    HoldAction preferredAction() const { return m_preferredAction; }
    double holdSpeed() const { return m_holdSpeed; }
    double ringDelay() const { return m_ringDelay; }
    double ringFill() const { return m_ringFill; }
    HoldSound sound() const { return m_sound; }
    double wheelSize() const { return m_wheelSize; }
    double glassBlur() const { return m_glassBlur; }
    double stillnessTolerance() const { return m_stillnessTolerance; }
    double deadZone() const { return m_deadZone; }
    HoldReach reach() const { return m_reach; }
    double reachDistance() const { return m_reachDistance; }
    bool yieldToSystemHolds() const { return m_yieldToSystemHolds; }
    const std::optional<QString>& shortcutError() const { return m_shortcutError; }
    QString shortcutErrorText() const { return m_shortcutError.value_or(QString()); }
    QString settingsStatus() const;
    bool isCapturingShortcut() const { return m_isCapturingShortcut; }
    LoginItemController* loginItem() const { return m_loginItem; }

    void setMuteWhileRecording(bool value);
    void setIsPaused(bool value);
    void setShowInDock(bool value);
    void setShowInMenuBar(bool value);
    // Nothing removes the stored shortcut.
    void setRecordingShortcut(const std::optional<RecordingShortcut>& value);
    void setTriggerButton(int value);
    void setHoldDuration(double value);
    void setRetainAudioDays(int value);
    void setPasteOnStop(bool value);
    void setLiveWords(LiveWordsMode value);
    void setOutboxArchiveAfter(double value);
    void setVisibleThoughts(int value);
    void setCopyOnStop(bool value);
    void setShowIdleRecorder(bool value);
    void setNeverShowThoughtsButton(bool value);
    void setAlwaysShowThoughtsButton(bool value);
    void setCenterRelease(CenterRelease value);
    void setPreferredAction(HoldAction value);
    void setHoldSpeed(double value);
    void setRingDelay(double value);
    void setRingFill(double value);
    void setSound(HoldSound value);
    void setWheelSize(double value);
    void setGlassBlur(double value);
    void setStillnessTolerance(double value);
    void setDeadZone(double value);
    void setReach(HoldReach value);
    void setReachDistance(double value);
    void setYieldToSystemHolds(bool value);
    void setShortcutError(const std::optional<QString>& value);
    void setIsCapturingShortcut(bool value);

    // The one way to switch open at login: records that the user chose, then asks the
    // controller. Does nothing while the controller is busy. `finished` runs on the main
    // thread once the controller holds the outcome (at once when nothing was done).
    void setLaunchAtLogin(bool enabled, std::function<void()> finished = {});

signals:
    void muteWhileRecordingChanged();
    void isPausedChanged();
    void showInDockChanged();
    void showInMenuBarChanged();
    void recordingShortcutChanged();
    void triggerButtonChanged();
    void holdDurationChanged();
    void retainAudioDaysChanged();
    void pasteOnStopChanged();
    void liveWordsChanged();
    void outboxArchiveAfterChanged();
    void visibleThoughtsChanged();
    void copyOnStopChanged();
    void showIdleRecorderChanged();
    void neverShowThoughtsButtonChanged();
    void alwaysShowThoughtsButtonChanged();
    void thoughtsButtonVisibilityChanged();
    void centerReleaseChanged();
    void preferredActionChanged();
    void holdSpeedChanged();
    void ringDelayChanged();
    void ringFillChanged();
    void soundChanged();
    void wheelSizeChanged();
    void glassBlurChanged();
    void stillnessToleranceChanged();
    void deadZoneChanged();
    void reachChanged();
    void reachDistanceChanged();
    void yieldToSystemHoldsChanged();
    void shortcutErrorChanged();
    void isCapturingShortcutChanged();
    void settingsStatusChanged();
    // The login-item controller's state changed.
    void loginItemChanged();
    // Any setting changed (each change also has its own signal above).
    void changed();

private:
    template <typename T> bool assign(T& member, const T& value, void (SettingsStore::*signal)());
    // The user's changes are kept; what the start and a reload work out is derived.
    void write(Platform::TypedSettings& settings, const QString& key, const QVariant& value);
    void persistFamily(const QString& name, const QVariant& value);
    void scheduleFamilyBroadcast();
    void reloadFamily();
    void load();
    void runMigrations();

    Platform::TypedSettings& m_defaults;
    Platform::TypedSettings& m_standardDefaults;
    Platform::TypedSettings* m_familyDefaults;
    Platform::Notifier& m_notifier;
    Platform::Clock& m_clock;
    LoginItemController* m_loginItem = nullptr;
    bool m_reloadingFamily = false;
    bool m_deriving = false;
    std::unique_ptr<Platform::Timer> m_familyBroadcast;
    std::unique_ptr<Platform::SettingsSaveStatus> m_saveStatus;

    bool m_muteWhileRecording = true;
    bool m_isPaused = false;
    bool m_showInDock = false;
    bool m_showInMenuBar = true;
    std::optional<RecordingShortcut> m_recordingShortcut;
    int m_triggerButton = 0;
    double m_holdDuration = 0.6;
    int m_retainAudioDays = 30;
    bool m_pasteOnStop = true;
    LiveWordsMode m_liveWords = LiveWordsMode::expand;
    double m_outboxArchiveAfter = 300;
    int m_visibleThoughts = 3;
    bool m_copyOnStop = false;
    bool m_showIdleRecorder = true;
    bool m_neverShowThoughtsButton = false;
    bool m_alwaysShowThoughtsButton = true;
    CenterRelease m_centerRelease = CenterRelease::lastUsed;
    HoldAction m_preferredAction = HoldAction::voice;
    double m_holdSpeed = 1.0;
    double m_ringDelay = 0.2;
    double m_ringFill = 0.4;
    HoldSound m_sound = HoldSound::soft;
    double m_wheelSize = 210;
    double m_glassBlur = 35;
    double m_stillnessTolerance = 8;
    double m_deadZone = 20;
    HoldReach m_reach = HoldReach::limited;
    double m_reachDistance = 180;
    bool m_yieldToSystemHolds = true;
    std::optional<QString> m_shortcutError;
    bool m_isCapturingShortcut = false;
};
