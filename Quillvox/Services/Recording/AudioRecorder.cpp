/*
 * Starting is asynchronous: the hardware answers later, and only then does the recorder count as
 * recording. Each start and each cancel advances a generation, and callbacks carry the token of
 * their own start, so what arrives late from an earlier capture is recognised and ignored. The
 * starting flag stays set until the hardware has answered, and until the clean-up is over if the
 * start was cancelled, which keeps a second start from overlapping the first.
 */
#include "Quillvox/Services/Recording/AudioRecorder.h"

#include "Platform/MainThread.h"

#include <QDir>
#include <QPointer>
#include <QUuid>

AudioRecorder::AudioRecorder(Platform::AudioInput& input, Platform::AudioFiles& files, QObject* parent)
    : QObject(parent)
    , m_hardware(input, files)
{
}

void AudioRecorder::start(
    const QString& folder, BeforeStart beforeStart, std::function<void(StartOutcome)> done)
{
    if (m_starting || m_isRecording) {
        done(StartOutcome { std::nullopt, message(AudioRecorderError::alreadyRecording), false });
        return;
    }
    // Set before beforeStart runs, so a start called from within it is refused.
    m_starting = true;
    const auto token = m_generation.advance();
    const QString url = QDir(folder).filePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf"));
    if (beforeStart) {
        if (auto error = beforeStart(url)) {
            m_starting = false;
            done(StartOutcome { std::nullopt, *error, false });
            return;
        }
    }
    m_currentCaptureURL = url;

    QPointer<AudioRecorder> self(this);
    CaptureHardware::Callbacks callbacks;
    callbacks.audio = onAudioBuffer;
    // Levels come from another thread and are posted to this object's own; the token is checked
    // there, when the call runs, because a cancel may have come in between.
    callbacks.level = [self, token](double level) {
        Platform::postTo(self, [self, token, level] {
            if (self && self->m_generation.isCurrent(token) && self->onLevel)
                self->onLevel(level);
        });
    };
    callbacks.failure = [self, token] {
        Platform::postTo(self, [self, token] {
            // A failure that arrives after stop is not announced, since recording has ended by
            // then.
            if (self && self->m_generation.isCurrent(token) && self->m_isRecording && self->onFailure)
                self->onFailure();
        });
    };
    m_hardware.start(url, std::move(callbacks), this, [self, token, url, done](std::optional<QString> error) {
        if (!self)
            return;
        if (error) {
            // After a cancel the token is stale and cancel has already cleared this state.
            if (self->m_generation.isCurrent(token)) {
                self->m_currentCaptureURL.reset();
                self->m_isRecording = false;
            }
            // Cleared before the answer is given, so that the caller may start again from within
            // it.
            self->m_starting = false;
            return done(StartOutcome { std::nullopt, *error, false });
        }
        if (!self->m_generation.isCurrent(token)) {
            // Cancelled while the microphone was starting: the new file goes.
            self->m_hardware.cancelAsync(self, [self, token, done] {
                if (self && self->m_generation.isCurrent(token)) {
                    self->m_currentCaptureURL.reset();
                    self->m_isRecording = false;
                }
                if (self)
                    self->m_starting = false;
                done(StartOutcome { std::nullopt, QStringLiteral("The recording was cancelled."), true });
            });
            return;
        }
        self->m_isRecording = true;
        self->m_starting = false;
        done(StartOutcome { url, QString(), false });
    });
}

std::optional<AudioRecorder::Result> AudioRecorder::stop(QString* error)
{
    // A start still waiting for the hardware also counts as not recording: it gets this error and
    // goes on starting.
    if (!m_isRecording) {
        if (error)
            *error = message(AudioRecorderError::notRecording);
        return std::nullopt;
    }
    // The hardware can have nothing to hand over even here; the recorder still returns to idle,
    // and the caller gets the same error as when nothing was recording.
    const auto result = m_hardware.stop();
    m_isRecording = false;
    m_currentCaptureURL.reset();
    if (onLevel)
        onLevel(0);
    if (!result && error)
        *error = message(AudioRecorderError::notRecording);
    return result;
}

void AudioRecorder::cancel()
{
    m_generation.advance();
    // A start in flight finds the new generation when the hardware answers and cancels itself.
    if (!m_starting)
        m_hardware.cancel();
    // Cleared at once even with a start in flight, whose caller gets its answer only when the
    // hardware replies.
    m_isRecording = false;
    m_currentCaptureURL.reset();
    if (onLevel)
        onLevel(0);
}
