#pragma once

#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>

class AudioRecorder;
class CaptureStartupTrace;
class LocalSpeechModelStore;
class LocalSpeechTranscriber;
class RecordingAudioFeedback;
class SpeechLatencyTrace;

namespace Platform {
class AudioFiles;
class Clock;
} // namespace Platform

namespace Quillvox {

class AppModel;
class OverlayCoordinator;
class RecordingCoordinator;
class RecordingFlow;
class ThoughtPlacement;
class ThoughtStore;
struct Thought;

// The dictation program's recording commands and the recording coordinator they drive: the
// coordinator is made at its first use, its steps are handed to the recording flow (the
// triggers, the cues, the discard question) and to the placement of each finished thought, and
// the shortcut, the status menu, the wheel and the panels all give their commands here. Main
// thread only.
class RecordingCommands : public QObject {
public:
    struct Environment {
        Platform::Clock& clock;
        Platform::AudioFiles& audioFiles;
        AppModel& model;
        ThoughtStore& store;
        AudioRecorder& recorder;
        LocalSpeechModelStore& speechModels;
        LocalSpeechTranscriber& transcriber;
        RecordingAudioFeedback& feedback;
        RecordingFlow& flow;
        ThoughtPlacement& placement;
        SpeechLatencyTrace* latency = nullptr;
        CaptureStartupTrace* startupTrace = nullptr;
    };

    struct Actions {
        // The floating panels, made at their first use; none without an overlay host.
        std::function<OverlayCoordinator*()> overlays = [] { return nullptr; };
        // Opens the history inside the Thoughts panel.
        std::function<void()> openHistory = [] {};
    };

    RecordingCommands(Environment environment, Actions actions, QObject* parent = nullptr);
    ~RecordingCommands() override;

    // The recording coordinator, made at its first use.
    RecordingCoordinator& recording();
    // Hands the recording coordinator's steps to the flow and the placement.
    void wire();

    void toggleRecording();
    void beginHeldRecording();
    void heldRecordingReleased();
    void stopRecording();
    void discardCurrentRecording();
    void cancelRecordingWithEscape();

    // A thought the user chose in the panels: into the program they came from.
    void insert(const Thought& thought);
    // Shows a kept thought in the history, or says that it is gone.
    void viewRecoveryNote(const QUuid& id);

private:
    Environment m_env;
    Actions m_actions;
    std::unique_ptr<RecordingCoordinator> m_recording;
};

} // namespace Quillvox
