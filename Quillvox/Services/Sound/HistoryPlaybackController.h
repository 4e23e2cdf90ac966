#pragma once

#include "Platform/Clock.h"
#include "Quillvox/Store/StoreError.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class QAudioSink;

namespace Platform {
class AudioFiles;
}

namespace Quillvox {

class RecordingAudioStream;

// The one player of thought recordings: one recording at a time, paused and resumed in place,
// unloaded when it has played to its end (watched 30 times a second) or when stopped.
class HistoryPlaybackController : public QObject {
    Q_OBJECT
    // The null UUID while nothing is loaded.
    Q_PROPERTY(QUuid thoughtID READ loadedThoughtID NOTIFY thoughtIDChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    // Recordings are read through `files`, as the recorder wrote them.
    HistoryPlaybackController(Platform::Clock& clock, Platform::AudioFiles& files, QObject* parent = nullptr);
    ~HistoryPlaybackController() override;

    std::optional<QUuid> thoughtID() const { return m_thoughtID; }
    QUuid loadedThoughtID() const { return m_thoughtID.value_or(QUuid()); }
    bool isPlaying() const { return m_isPlaying; }

    // The loaded thought: pause or resume. Another thought: stop, then play its file from the
    // start. A file that cannot be played gives "The recording could not be played." and leaves
    // the player idle.
    std::optional<StoreError> toggle(const QUuid& id, const QString& path);
    // Stops and unloads; harmless when idle.
    void stop();

    static StoreError playbackError();

signals:
    void thoughtIDChanged();
    void isPlayingChanged();

private:
    void tick();
    bool playerIsPlaying() const;
    void setPlaying(bool playing);

    Platform::Clock& m_clock;
    Platform::AudioFiles& m_files;
    std::optional<QUuid> m_thoughtID;
    bool m_isPlaying = false;
    std::unique_ptr<RecordingAudioStream> m_stream;
    std::unique_ptr<QAudioSink> m_player;
    std::unique_ptr<Platform::Timer> m_timer;
};

} // namespace Quillvox
