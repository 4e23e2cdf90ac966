#pragma once

#include "Platform/Generation.h"

#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class CaptureStartupTrace;
class LocalSpeechModelStore;
class PermissionCoordinator;
class RecordingAudioFeedback;
class SettingsStore;

namespace Quillvox {

class AppModel;
class HistoryPlaybackController;
class RecordingCoordinator;

// The road from a press of the shortcut, a petal or a button to a running recording and back:
// the permissions asked first, the sound of other programs muted and the speech model readied,
// the held shortcut that stops at its release, Escape and its question before a long recording
// is thrown away, and the cues at the start and the stop. Main thread only.
class RecordingFlow : public QObject {
public:
    static constexpr double kDiscardPromptAfter = 30;

    struct Environment {
        AppModel& model;
        SettingsStore& settings;
        PermissionCoordinator& permissions;
        RecordingAudioFeedback& feedback;
        LocalSpeechModelStore& speechModels;
        HistoryPlaybackController& playback;
        CaptureStartupTrace& startupTrace;
    };

    struct Actions {
        // The recording coordinator, made at its first use.
        std::function<RecordingCoordinator&()> recording;
        // Shows the pill, which opens before the microphone runs.
        std::function<void()> showPill = [] {};
        // A stop was asked for: where the text is to go is looked for now.
        std::function<void()> stopping = [] {};
        // The recording under way is thrown away.
        std::function<void()> discarding = [] {};
    };

    RecordingFlow(Environment environment, Actions actions, QObject* parent = nullptr);
    ~RecordingFlow() override;

    // The language dictations are recognised in: the user's when it has a speech model, else
    // English, the language of the one model there is (also for the C locale of a bare session).
    static QLocale dictationLocale(const QLocale& userLocale = QLocale::system());

    void toggle();
    void beginHeld();
    // The held shortcut went up (or can no longer, as the machine sleeps).
    void heldReleased();
    void stop();
    void discard();
    void cancelWithEscape();
    // Whether Escape now cancels a recording under way (and no question about it is open).
    bool escapeCancels() const;
    // Microphone and speech-recognition access; `done` runs on the main thread.
    void ensurePermissions(std::function<void(bool granted)> done);
    // Readies the capture: other programs' sound, the language and the speech model; `done`
    // gets the reason the recording cannot start, if any.
    void prepareCapture(std::function<void(std::optional<QString>)> done);
    void captureStarted();
    void captureStopped();
    // The program stops: a start still asking for permissions never runs.
    void cancelPendingStart();

    bool holdOwnsRecording() const { return m_holdOwnsRecording; }
    bool hasPendingStart() const { return m_pendingStart.has_value(); }
    // The discard question while it is on screen.
    QMessageBox* discardPrompt() const { return m_discardPrompt.data(); }

private:
    void beginStart();
    void askToDiscard();
    void closeDiscardPrompt();

    Environment m_env;
    Actions m_actions;
    // The start in progress (permissions, then the recording coordinator's start).
    std::optional<Platform::CancellationToken> m_pendingStart;
    bool m_holdOwnsRecording = false;
    bool m_promptOpen = false;
    // Counts the starts and ends of capture, so that an answer to the discard question is acted
    // on only while the recording it was asked about still runs.
    quint64 m_captureSerial = 0;
    QPointer<QMessageBox> m_discardPrompt;
};

} // namespace Quillvox
