/*
 * Surrounds a recording with cues and muting. prepare() asks the worker for the selective mute and
 * notes the answer in m_selectivelyMuted; started() reads that flag, so it belongs after the
 * callback of prepare(), and without the selective mute it falls back to muting the default
 * output. stopped() goes through restore(), which cancels whatever is still pending and undoes
 * either kind of mute.
 */
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"

#include "Platform/AudioOutputMute.h"
#include "Platform/CueSounds.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Sound/SelectiveAudioMuteWorker.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcRecordingFeedback, "com.larkwen.quillvox.RecordingAudioFeedback", QtInfoMsg)

RecordingAudioFeedback::RecordingAudioFeedback(SelectiveAudioMuteWorker& selective,
    Platform::AudioOutputMute& output, Platform::CueSounds& sounds, Platform::Clock& clock,
    Platform::TypedSettings& familySuite, const QString& cueFolder, QObject* parent)
    : QObject(parent)
    , m_selective(selective)
    , m_output(output)
    , m_clock(clock)
    , m_familySuite(familySuite)
{
    // A cue that is missing or cannot be played stays silent.
    for (const char* name : { kStartCue, kStopCue }) {
        if (auto cue
            = sounds.load(cueFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".wav")))
            m_cues.emplace(QString::fromLatin1(name), std::move(cue));
    }
}

RecordingAudioFeedback::~RecordingAudioFeedback() = default;

void RecordingAudioFeedback::prepare(bool mute, std::function<void(bool cancelled)> done)
{
    // Advancing makes earlier tokens stale even when no mute is wanted, so a late answer to an
    // older call cannot set the flag for this one.
    const auto token = m_preparation.advance();
    m_selectivelyMuted = false;
    if (!mute) {
        done(false);
        return;
    }
    QPointer<RecordingAudioFeedback> self(this);
    m_selective.begin(this, [self, token, done](bool muting) {
        if (!self || !self->m_preparation.isCurrent(token)) {
            done(true);
            return;
        }
        // A mute that could not be set up is no cancellation: done still gets false, and started()
        // mutes the output instead.
        self->m_selectivelyMuted = muting;
        done(false);
    });
}

void RecordingAudioFeedback::started(bool mute, bool sound)
{
    m_muteTask.reset();
    qCDebug(lcRecordingFeedback, "capture-running selective=%d cue=%d", m_selectivelyMuted ? 1 : 0,
        sound ? 1 : 0);
    if (m_selectivelyMuted) {
        if (sound)
            play(QString::fromLatin1(kStartCue));
        return;
    }
    if (sound) {
        // A cue of 0.4 s delays the mute by 0.4 s; a cue that does not play gives null, and the
        // mute below follows at once.
        if (Platform::CueSound* cue = play(QString::fromLatin1(kStartCue))) {
            if (mute) {
                // Muting the whole output now would cut our own cue; wait until it has played.
                QPointer<RecordingAudioFeedback> self(this);
                m_muteTask = m_clock.singleShot(Platform::Clock::fromSeconds(cue->duration()), [self] {
                    if (self)
                        self->muteOutput();
                });
            }
            return;
        }
    }
    if (mute)
        muteOutput();
}

void RecordingAudioFeedback::stopped(bool sound)
{
    // This must precede the stop cue: restore() lifts the output mute that would silence it, and
    // also stops the current cue.
    restore();
    if (sound)
        play(QString::fromLatin1(kStopCue));
}

void RecordingAudioFeedback::restore()
{
    m_preparation.advance();
    m_selectivelyMuted = false;
    // Asked for even when the flag is false, as a begin() may still be unanswered; the worker
    // serves this stop after it.
    m_selective.stop();
    m_muteTask.reset();
    if (m_player) {
        m_player->stop();
        m_player = nullptr;
    }
    if (m_mutedOutput) {
        // A mute the user lifted meanwhile is left lifted.
        if (m_ownedMute) {
            const auto muted = m_output.isMuted(*m_mutedOutput);
            if (muted == true)
                m_output.setMuted(*m_mutedOutput, false);
            else if (muted == false)
                m_output.forget(*m_mutedOutput);
        }
        m_mutedOutput.reset();
        m_ownedMute = false;
    }
}

Platform::CueSound* RecordingAudioFeedback::play(const QString& name)
{
    auto it = m_cues.find(name);
    if (it == m_cues.end())
        return nullptr;
    m_player = it->second.get();
    m_familySuite.sync();
    const double volume = m_familySuite.doubleValue(QString::fromLatin1(kVolumeKey)).value_or(kDefaultVolume);
    return m_player->play(volume) ? m_player : nullptr;
}

void RecordingAudioFeedback::muteOutput()
{
    // One mute at a time: had the default output changed, a second would overwrite the name
    // restore() needs to unmute the first.
    if (m_mutedOutput)
        return;
    const auto output = m_output.defaultOutput();
    if (!output || output->isEmpty())
        return;
    // A mute the user set is neither taken over nor later undone.
    if (m_output.isMuted(*output) != false)
        return;
    // Reached only when the state is known to be unmuted, as an empty optional also differs from
    // false. Ownership is recorded only if muting succeeds.
    if (m_output.setMuted(*output, true)) {
        m_mutedOutput = output;
        m_ownedMute = true;
    }
}
