/*
 * Turns an audio file into text, either in one recognition or as a chain of recognitions whose
 * texts are joined with spaces. The main thread opens the file, plans the pieces and starts each
 * one; model loading, reading and recognition happen in jobs on m_queue. Each recognition is an
 * operation that the engine, the time limit or a cancel may end, and its completion comes back to
 * the main thread, where the next piece starts. Only one operation is current, so starting another
 * cancels the one before it.
 */
#include "Quillvox/Services/Speech/SpeechFileTranscriber.h"

#include "Platform/AudioFiles.h"
#include "Platform/MainThread.h"
#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/Recording/MonoAudio.h"
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"
#include "Quillvox/Services/Speech/SpeechRecognitionOperation.h"
#include "Quillvox/Services/Speech/SpeechTranscriptSlice.h"

#include <QStringList>
#include <cmath>
#include <limits>

// State of one transcription, kept alive by the callbacks that share it. `texts` grows in file
// order because a piece starts only after the one before it has ended.
struct SpeechFileTranscriber::Run {
    QString path;
    QLocale locale;
    QList<SpeechSegmentPlan::Chunk> chunks;
    qsizetype next = 0;
    QStringList texts;
    Completion completion;
};

namespace {

// The words of a final result with their places in its text.
QList<SpeechTranscriptSlice::Word> placeWords(const QString& text, const QList<Platform::SpeechWord>& words)
{
    QList<SpeechTranscriptSlice::Word> placed;
    qsizetype at = 0;
    for (const auto& word : words) {
        // Searching on from the end of the previous word keeps repeats apart: in "the cat the" the
        // words land at 0, 4 and 8.
        const qsizetype position = text.indexOf(word.text, at, Qt::CaseInsensitive);
        // One word that is not found discards them all, so the list is either empty or matches
        // `words` index for index, which the caller relies on.
        if (position < 0)
            return {};
        placed.append({ position, word.text.size(), word.start + word.duration / 2 });
        at = position + word.text.size();
    }
    return placed;
}

} // namespace

SpeechFileTranscriber::SpeechFileTranscriber(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles,
    Platform::Clock& clock, const QString& modelDirectory, bool onDeviceOnly, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_audioFiles(audioFiles)
    , m_clock(clock)
    , m_modelDirectory(modelDirectory)
    , m_onDeviceOnly(onDeviceOnly)
    , m_queue(QStringLiteral("com.larkwen.quillvox.speech-file"))
{
}

SpeechFileTranscriber::~SpeechFileTranscriber()
{
    // Queued jobs hold a bare `this`, so the queue is drained before the members go; cancelling
    // first lets a running job stop early.
    cancel();
    m_queue.drain();
}

void SpeechFileTranscriber::transcribe(const QString& filePath, const QLocale& locale, Completion completion)
{
    QString error;
    const auto reader = m_audioFiles.openForReading(filePath, &error);
    if (!reader) {
        completion(SpeechFailure::other(error));
        return;
    }
    const auto format = reader->format();
    // Written as a negation so that a NaN rate is refused too.
    if (!(format.sampleRate > 0)) {
        completion(SpeechFailure::of(TranscriptionError::emptyResult));
        return;
    }
    auto run = std::make_shared<Run>();
    run->path = filePath;
    run->locale = locale;
    run->completion = std::move(completion);
    // At 16 kHz this is 720 000 frames; a file of exactly that length still goes as one piece.
    const auto owned = static_cast<qint64>(std::floor(format.sampleRate * SpeechSegmentPlan::kOwnedSeconds));
    if (format.frames <= owned) {
        // One piece: the whole file, nothing cut away.
        recognize(filePath, locale, SpeechSegmentPlan::Chunk { 0, format.frames, 0, 0, 0, format.frames },
            true, [run](SpeechResult<QString> result) { run->completion(result); });
        return;
    }
    // The plan is empty for a rate it refuses, and the run then ends with emptyResult.
    run->chunks = SpeechSegmentPlan::chunks(format.frames, format.sampleRate);
    recognizeNext(run);
}

void SpeechFileTranscriber::recognizeNext(const std::shared_ptr<Run>& run)
{
    if (run->next >= run->chunks.size()) {
        const QString text = run->texts.join(QLatin1Char(' ')).trimmed();
        if (text.isEmpty())
            return run->completion(SpeechFailure::of(TranscriptionError::emptyResult));
        return run->completion(text);
    }
    const auto chunk = run->chunks.at(run->next++);
    QPointer<SpeechFileTranscriber> self(this);
    recognize(run->path, run->locale, chunk, false, [self, run](SpeechResult<QString> result) {
        if (!self)
            return;
        // A failure other than emptyResult ends the run here: the texts of earlier pieces are
        // dropped and later pieces never start.
        if (!result.ok()) {
            // A piece that heard nothing is no failure of the whole recording.
            if (!result.failure().is(TranscriptionError::emptyResult))
                return run->completion(result);
        } else {
            run->texts.append(result.value());
        }
        self->recognizeNext(run);
    });
}

// Swaps the operation under the lock but ends the old one after releasing it, so m_lock is not
// held while the operation takes its own lock. An operation that has already finished ignores the
// cancellation.
void SpeechFileTranscriber::setCurrent(std::shared_ptr<SpeechRecognitionOperation> operation)
{
    std::shared_ptr<SpeechRecognitionOperation> previous;
    {
        std::lock_guard lock(m_lock);
        previous = std::exchange(m_current, std::move(operation));
    }
    if (previous)
        previous->finish(SpeechFailure::cancellation());
}

void SpeechFileTranscriber::cancel()
{
    setCurrent(nullptr);
}

// For a language the engine lacks, `done` is called inside this call; otherwise it is posted once
// the operation ends.
void SpeechFileTranscriber::recognize(const QString& path, const QLocale& locale,
    const SpeechSegmentPlan::Chunk& piece, bool whole, std::function<void(SpeechResult<QString>)> done)
{
    // Every recognition here runs on the device; `m_onDeviceOnly` has nothing to refuse.
    Q_UNUSED(m_onDeviceOnly);
    const QString code = LocalSpeechLanguage::code(locale);
    if (!m_engine.languages().contains(code)) {
        done(SpeechFailure::of(TranscriptionError::unavailable));
        return;
    }

    // The completion has to drop a timer that does not exist yet when it is built, so both reach
    // it through this shared holder.
    auto timeLimit = std::make_shared<std::unique_ptr<Platform::Timer>>();
    auto operation
        = std::make_shared<SpeechRecognitionOperation>(this, [done, timeLimit](SpeechResult<QString> result) {
              timeLimit->reset();
              done(result);
          });
    setCurrent(operation);
    // The timer holds the operation weakly, since a strong pointer would close a ring of
    // operation, completion, holder and timer. The limit counts from here, so waiting in the queue
    // and loading the model use it up too.
    std::weak_ptr<SpeechRecognitionOperation> weak = operation;
    *timeLimit = m_clock.singleShot(Platform::Clock::fromSeconds(kTimeLimitSeconds), [weak] {
        if (auto op = weak.lock())
            op->finish(SpeechFailure::of(TranscriptionError::timedOut));
    });

    // Times count from the start of the audio read. A word centred at 45.0 s of the file falls
    // outside the first piece's [0, 45) but sits at 1.0 s in the second, inside its [1, 46), so it
    // is kept once.
    const double from = whole ? 0 : piece.skipSeconds;
    const double until = whole ? std::numeric_limits<double>::infinity() : piece.endSeconds;
    m_queue.post([this, operation, path, code, piece, whole, from, until] {
        // The operation may have timed out or been cancelled while the job waited.
        if (operation->isFinished())
            return;
        if (!m_engine.isLoaded()) {
            // A true answer from loadModel means that loading failed.
            if (m_engine.loadModel(m_modelDirectory)) {
                operation->finish(SpeechFailure::of(TranscriptionError::unavailable));
                return;
            }
        }
        auto audio
            = MonoAudio::read(m_audioFiles, path, operation->cancelToken(), piece.readStart, piece.readCount);
        if (!audio.ok()) {
            operation->finish(audio.failure());
            return;
        }
        if (audio.value().samples.empty()) {
            operation->finish(SpeechFailure::of(TranscriptionError::unavailable));
            return;
        }
        // Captures locals by reference, so it must not be called after this job returns.
        auto handle = [&](const Platform::SpeechRecognition& result) {
            QString text;
            std::optional<double> start;
            std::optional<double> end;
            const auto placed = placeWords(result.text, result.words);
            if (whole)
                text = result.text.trimmed();
            else
                text = SpeechTranscriptSlice::text(result.text, placed, from, until);
            // The range runs from the first to the last kept word, leaving out the context on
            // either side.
            for (qsizetype i = 0; i < placed.size(); ++i) {
                if (placed[i].midpoint >= from && placed[i].midpoint < until) {
                    const auto& word = result.words[i];
                    if (!start)
                        start = word.start;
                    end = word.start + word.duration;
                }
            }
            const QString sofar = operation->accept(text, start, end, result.isFinal);
            if (result.isFinal) {
                if (sofar.isEmpty())
                    operation->finish(SpeechFailure::of(TranscriptionError::emptyResult));
                else
                    operation->finish(sofar);
            }
        };
        QString error;
        MonoSamples samples(audio.value());
        const auto final = m_engine.recognize(samples, code, operation->cancelToken(), handle, &error);
        // After a cancel or a timeout this failure comes second and is ignored.
        if (!final)
            operation->finish(SpeechFailure::other(error));
        else if (!operation->isFinished())
            handle(*final); // an engine that reported no final result through the handler
    });
}
