#pragma once

#include "Platform/Clock.h"
#include "Platform/Generation.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Platform {
class AudioOutputMute;
class CueSound;
class CueSounds;
class TypedSettings;
} // namespace Platform
class SelectiveAudioMuteWorker;

// Quiets other sound while the user dictates and marks the start and end of a recording with
// short cues. It prefers muting every other program (our cues stay audible); where that cannot
// be set up it mutes the default output once the start cue has played, and unmutes it when the
// recording ends — only if it muted it, and only if it is still muted. Main thread.
class RecordingAudioFeedback final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultVolume = 0.65;
    static constexpr const char* kVolumeKey = "family.soundVolume";
    static constexpr const char* kStartCue = "record-start";
    static constexpr const char* kStopCue = "record-stop";

    // `familySuite`: the shared settings, read for the cue volume at every cue.
    // `cueFolder`: where "record-start.wav" and "record-stop.wav" are (the program's resources).
    RecordingAudioFeedback(SelectiveAudioMuteWorker& selective, Platform::AudioOutputMute& output,
        Platform::CueSounds& sounds, Platform::Clock& clock, Platform::TypedSettings& familySuite,
        const QString& cueFolder = QStringLiteral(":/Sounds"), QObject* parent = nullptr);
    ~RecordingAudioFeedback() override;

    // Before a capture: starts the selective mute when `mute`. `done` gets true when the
    // preparation was overtaken by a restore or a newer preparation (a cancellation).
    void prepare(bool mute, std::function<void(bool cancelled)> done);
    // The capture's audio runs.
    void started(bool mute, bool sound);
    // The capture ended, whatever way: undoes the muting, then plays the stop cue.
    void stopped(bool sound);
    // Undoes everything set up here; harmless when nothing is.
    void restore();

    bool isSelectivelyMuted() const { return m_selectivelyMuted; }
    bool isMutePending() const { return m_muteTask && m_muteTask->isActive(); }

private:
    Platform::CueSound* play(const QString& name);
    void muteOutput();

    SelectiveAudioMuteWorker& m_selective;
    Platform::AudioOutputMute& m_output;
    Platform::Clock& m_clock;
    Platform::TypedSettings& m_familySuite;
    Platform::Generation m_preparation;
    bool m_selectivelyMuted = false;
    Platform::CueSound* m_player = nullptr;
    std::unique_ptr<Platform::Timer> m_muteTask;
    std::map<QString, std::unique_ptr<Platform::CueSound>> m_cues;
    std::optional<QString> m_mutedOutput;
    bool m_ownedMute = false;
};
