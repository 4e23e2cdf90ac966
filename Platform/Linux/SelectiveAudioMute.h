#pragma once

#include "Platform/Linux/MuteRecord.h"
#include "Platform/SelectiveAudioMuting.h"

#include <QHash>
#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

// Selective muting over PulseAudio (PipeWire serves the same interface): every playback stream
// of another process is muted, streams that appear while muting runs too, and at the end exactly
// the streams it muted are unmuted — a stream the user had muted stays muted.
//
// A mute of a stream outlives our process, so every stream is written to the mute record before
// it is muted (a stream that cannot be recorded is not muted); restoreAfterCrash() at the next
// start gives back what a killed run left muted, the whole output muted by the fallback too.
class SelectiveAudioMute final : public SelectiveAudioMuting {
public:
    // The record shared with the whole-output mute, or a record of its own at `recordPath`.
    explicit SelectiveAudioMute(std::shared_ptr<MuteRecord> record);
    explicit SelectiveAudioMute(const QString& recordPath);
    ~SelectiveAudioMute() override;

    std::optional<SelectiveAudioMuteFailure> start(qint64 excludedProcess) override;
    void stop() override;
    bool isActive() const { return m_active; }

    // Unmutes the streams and outputs that an earlier run's record lists and that are still
    // muted (streams only while they are the same stream of the same process), then forgets
    // them. Answers how many got their sound back. Without a server the record waits.
    int restoreAfterCrash() override;

    // For tests: called after each step of muting a stream, "recorded" once the record names
    // it and "muted" once it is muted, on the thread that took the step.
    std::function<void(const char* step)> afterStep;

    struct Pulse;

private:
    friend struct Pulse;
    // Writes the streams to the record before any of them is muted; false when the record
    // could not be written, and then they must not be muted.
    bool recordAhead(const QList<MuteRecord::Stream>& streams);
    // A stream is muted: it is ours to give back.
    void noteMuted(const MuteRecord::Stream& stream);

    std::shared_ptr<MuteRecord> m_record;
    std::unique_ptr<Pulse> m_pulse;
    bool m_active = false;
    qint64 m_excluded = 0;
    std::mutex m_lock; // guards m_muted: the server's thread adds streams that appear
    QHash<quint32, qint64> m_muted; // stream index → its process
};

} // namespace Platform
