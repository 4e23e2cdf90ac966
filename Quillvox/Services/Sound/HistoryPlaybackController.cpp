/*
 * Plays one recording at a time through a QAudioSink that pulls its samples from a
 * RecordingAudioStream. toggle() pauses or resumes the loaded recording, or unloads it through
 * stop() and starts another. The end of a recording is found by polling: a repeating timer queues
 * tick(), which calls stop() once the sink has nothing left to play. Sink, stream and identifier
 * are set together and cleared together, so a held sink implies a held stream.
 */
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"

#include "Quillvox/Services/Recording/RecordingAudioStream.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPointer>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcPlayback, "com.larkwen.quillvox.playback", QtInfoMsg)

namespace {
constexpr double kWatchInterval = 1.0 / 30.0;
}

HistoryPlaybackController::HistoryPlaybackController(
    Platform::Clock& clock, Platform::AudioFiles& files, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_files(files)
{
}

HistoryPlaybackController::~HistoryPlaybackController()
{
    // No more watches are queued once the timer is gone. The members then go in reverse order, the
    // sink before the stream it reads from.
    m_timer.reset();
    if (m_player)
        m_player->stop();
}

StoreError HistoryPlaybackController::playbackError()
{
    return { QStringLiteral("Quillvox.Playback"), 1, QStringLiteral("The recording could not be played.") };
}

std::optional<StoreError> HistoryPlaybackController::toggle(const QUuid& id, const QString& path)
{
    if (m_player && m_thoughtID == id) {
        if (m_isPlaying) {
            m_player->suspend();
            setPlaying(false);
        } else {
            // A resume can fail, so the sink's own error and state decide; after a failure
            // m_isPlaying stays false and the next toggle tries again.
            m_player->resume();
            setPlaying(m_player->error() == QAudio::NoError && m_player->state() != QAudio::StoppedState
                && m_player->state() != QAudio::SuspendedState);
        }
        return std::nullopt;
    }

    stop();
    auto stream = RecordingAudioStream::open(m_files, path);
    if (!stream)
        return playbackError();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(stream->format()))
        return playbackError();
    // Sink and stream stay local until playback has started, so a failure leaves the controller
    // idle, as stop() left it.
    auto player = std::make_unique<QAudioSink>(output, stream->format());
    player->start(stream.get());
    if (player->error() != QAudio::NoError || player->state() == QAudio::StoppedState) {
        player->stop();
        return playbackError();
    }

    qCDebug(lcPlayback).noquote() << "Playing the recording of thought" << id.toString(QUuid::WithoutBraces)
                                  << "on" << output.description();
    m_stream = std::move(stream);
    m_player = std::move(player);
    m_thoughtID = id;
    emit thoughtIDChanged();
    setPlaying(true);
    QPointer<HistoryPlaybackController> self(this);
    m_timer = m_clock.repeating(Platform::Clock::fromSeconds(kWatchInterval), [self] {
        // A later turn of the loop, as the watch must never run inside a player callback.
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->tick();
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

void HistoryPlaybackController::stop()
{
    m_timer.reset();
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    m_stream.reset();
    if (m_thoughtID) {
        m_thoughtID.reset();
        emit thoughtIDChanged();
    }
    setPlaying(false);
}

bool HistoryPlaybackController::playerIsPlaying() const
{
    if (!m_player || m_player->state() == QAudio::StoppedState)
        return false;
    // The sink also idles on a short underrun; only an idle sink with the whole file read has
    // reached the end.
    return m_player->state() == QAudio::ActiveState || !m_stream->atEnd();
}

void HistoryPlaybackController::tick()
{
    // A paused recording is skipped: paused near its end, with the file read but sound still
    // buffered, it would otherwise count as finished and be unloaded.
    if (m_player && m_isPlaying && !playerIsPlaying())
        stop();
}

void HistoryPlaybackController::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

} // namespace Quillvox
