#pragma once

#include "Platform/SelectiveAudioMuting.h"

#include <QSet>
#include <memory>
#include <mutex>

namespace Platform {

// Selective muting over PulseAudio (PipeWire serves the same interface): every playback stream
// of another process is muted, streams that appear while muting runs too, and at the end exactly
// the streams it muted are unmuted — a stream the user had muted stays muted.
//
// A mute of a stream outlives our process, so the streams muted are also written to a small
// record file; restoreAfterCrash() at the next start gives back what a crashed run left muted.
class SelectiveAudioMute final : public SelectiveAudioMuting {
public:
    explicit SelectiveAudioMute(const QString& recordPath);
    ~SelectiveAudioMute() override;

    std::optional<SelectiveAudioMuteFailure> start(qint64 excludedProcess) override;
    void stop() override;
    bool isActive() const { return m_active; }

    // Unmutes the streams that the record file lists and that still exist unchanged, then removes
    // the record. Answers how many streams got their sound back.
    int restoreAfterCrash();

    struct Pulse;

private:
    friend struct Pulse;
    void noteMuted(quint32 index, qint64 pid);
    void writeRecord();

    QString m_recordPath;
    std::unique_ptr<Pulse> m_pulse;
    bool m_active = false;
    qint64 m_excluded = 0;
    std::mutex m_lock; // guards m_muted: the server's thread adds streams that appear
    QHash<quint32, qint64> m_muted; // stream index → its process
};

} // namespace Platform
