/*
 * Serialises work on one speech recogniser through a worker queue and turns recordings into text.
 * prepare() loads the model and restores the saved normalisation estimate; transcribe() then
 * answers from a kept stream transcript or decodes the file, and saves the estimate afterwards.
 * Both post their answer back to the thread of the caller's context object. The stored estimate
 * and the kept transcripts have no lock, so the methods that touch them must run in jobs on the
 * queue.
 */
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"

#include "Platform/MainThread.h"
#include "Platform/PrivateFiles.h"
#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/Recording/MonoAudio.h"
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

// With the threshold at QtInfoMsg, the qCDebug lines below stay silent unless a logging rule
// enables them.
Q_LOGGING_CATEGORY(lcSpeechWorker, "com.larkwen.quillvox.speech", QtInfoMsg)

namespace {
// Transcripts of streams whose recordings have not been transcribed yet: a recording is
// transcribed right after its capture, so a handful is plenty.
constexpr std::size_t kKeptTranscripts = 4;
// A few dozen numbers of the noise estimate.
constexpr qint64 kMaximumEstimateBytes = 1024 * 1024;
} // namespace

LocalSpeechEngine::LocalSpeechEngine(
    Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles, QString estimateFile)
    : m_engine(engine)
    , m_audioFiles(audioFiles)
    , m_estimateFile(std::move(estimateFile))
    , m_queue(QStringLiteral("com.larkwen.quillvox.speech-engine"))
{
}

LocalSpeechEngine::~LocalSpeechEngine()
{
    // Jobs capture `this`, so those already posted must finish while the members still exist.
    m_queue.drain();
}

QList<QString> LocalSpeechEngine::languages() const
{
    return m_engine.languages();
}

void LocalSpeechEngine::post(std::function<void()> job)
{
    m_queue.post(std::move(job));
}

std::optional<QString> LocalSpeechEngine::loadOnWorker(const QString& directory)
{
    // A loaded model wins over `directory`, which is then not looked at: asking for another folder
    // also returns success. The estimate below is therefore restored only by the call that does
    // the loading.
    if (m_engine.isLoaded())
        return std::nullopt;
    if (auto error = m_engine.loadModel(directory))
        return error;
    // The estimate the last run ended with, so that the first recording need not learn it.
    if (!m_estimateFile.isEmpty()) {
        const QFileInfo file(m_estimateFile);
        // The name filter limits the clean-up to leftovers of this one file; temporaries of other
        // files in the folder stay.
        Platform::removeAtomicWriteTemporaries(
            file.path(), 0, [name = file.fileName()](const QString& target) { return target == name; });
    }
    if (const auto stored = m_estimateFile.isEmpty()
            ? std::nullopt
            : Platform::readWholeFile(m_estimateFile, kMaximumEstimateBytes)) {
        std::vector<float> estimate;
        // Text that is not a JSON array gives an empty array here, so the loop does not run and
        // the engine keeps its own starting estimate.
        for (const auto& value : QJsonDocument::fromJson(*stored).array()) {
            // Anything but a number becomes NaN and discards the whole list: [0.5, "x", 1.2]
            // restores nothing, since dropping one value would shift those after it.
            const double number = value.toDouble(std::nan(""));
            if (!std::isfinite(number)) {
                estimate.clear();
                break;
            }
            estimate.push_back(static_cast<float>(number));
        }
        if (!estimate.empty()) {
            m_engine.setNormalisation(estimate);
            // Read back from the engine, so that storeNormalisation() compares two values from the
            // same source and skips the write when nothing has changed.
            m_storedNormalisation = m_engine.normalisation();
        }
    }
    return std::nullopt;
}

void LocalSpeechEngine::storeNormalisation()
{
    const std::vector<float> estimate = m_engine.normalisation();
    if (estimate.empty() || estimate == m_storedNormalisation || m_estimateFile.isEmpty())
        return;
    // Floats widen to double exactly and are narrowed again on loading. m_storedNormalisation
    // changes only after a successful write, so a failed one is tried again after the next
    // recording.
    QJsonArray values;
    for (const float value : estimate)
        values.append(double(value));
    // Only a head start for the next run: a failed write loses nothing else.
    if (!Platform::writeFileAtomically(m_estimateFile, QJsonDocument(values).toJson(QJsonDocument::Compact)))
        m_storedNormalisation = estimate;
}

void LocalSpeechEngine::keepStreamTranscript(StreamTranscript transcript)
{
    // Drops an earlier transcript of the same path first, so a path occurs at most once. With four
    // others kept, a fifth pushes out the oldest.
    takeStreamTranscript(transcript.path);
    m_streamTranscripts.push_back(std::move(transcript));
    while (m_streamTranscripts.size() > kKeptTranscripts)
        m_streamTranscripts.pop_front();
}

std::optional<LocalSpeechEngine::StreamTranscript> LocalSpeechEngine::takeStreamTranscript(
    const QString& path)
{
    for (auto it = m_streamTranscripts.begin(); it != m_streamTranscripts.end(); ++it) {
        if (it->path == path) {
            // Moved out before erase() invalidates the iterator. Taking removes the entry, so a
            // second transcription of the same path decodes the file.
            StreamTranscript found = std::move(*it);
            m_streamTranscripts.erase(it);
            return found;
        }
    }
    return std::nullopt;
}

void LocalSpeechEngine::prepare(const QString& directory, QObject* context, Prepared done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, directory, target, done = std::move(done)] {
        std::optional<SpeechFailure> outcome;
        if (auto error = loadOnWorker(directory))
            outcome = SpeechFailure::other(*error);
        if (target)
            Platform::postTo(target, [done, outcome] { done(outcome); });
    });
}

void LocalSpeechEngine::transcribe(const QString& path, const QLocale& locale,
    const Platform::CancellationToken& cancel, QObject* context, Transcribed done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, path, locale, cancel, target, done = std::move(done)] {
        SpeechResult<QString> result = transcribeOnWorker(path, locale, cancel);
        if (target)
            Platform::postTo(target, [done, result] { done(result); });
        // Runs after the result is posted, so the caller does not wait for the disk, and whether
        // or not the transcription succeeded.
        storeNormalisation();
    });
}

SpeechResult<QString> LocalSpeechEngine::transcribeOnWorker(
    const QString& path, const QLocale& locale, const Platform::CancellationToken& cancel)
{
    if (!m_engine.isLoaded())
        return SpeechFailure::local(LocalSpeechError::needsDownload());
    if (cancel.isCancelled())
        return SpeechFailure::cancellation();
    QString error;
    auto audio = MonoAudioSource::open(m_audioFiles, path, &error);
    if (!audio)
        return SpeechFailure::other(error);
    QString text;
    // The stream heard the whole recording as it was made: its text is the recording's.
    const auto streamed = takeStreamTranscript(path);
    // Both conditions must hold: a complete stream of 160000 frames answers for a file of 160000,
    // but a file of 159000 is decoded. The audio is opened before this because its length is
    // needed for the comparison.
    if (streamed && streamed->complete && streamed->frames == audio->frames()) {
        qCDebug(lcSpeechWorker, "transcript of %s from its live stream", qPrintable(path));
        text = streamed->text.trimmed();
    } else {
        qCDebug(lcSpeechWorker, "decoding %s: %s", qPrintable(path),
            !streamed                 ? "no live stream heard it"
                : !streamed->complete ? "its live stream stopped early"
                                      : "its live stream heard another length");
        // Every file is decoded from a fresh start; nothing carries over between recordings.
        const QString code = LocalSpeechLanguage::code(locale);
        // A code the engine does not list is replaced by an empty hint rather than passed on.
        const QString hint = m_engine.languages().contains(code) ? code : QString();
        const auto recognition = m_engine.recognize(*audio, hint, cancel, {}, &error);
        // Checked before the missing result, so that a decode cut short by the user counts as a
        // cancellation and not as an error. A text finished after the cancellation is dropped too.
        if (cancel.isCancelled())
            return SpeechFailure::cancellation();
        if (!recognition)
            return SpeechFailure::other(error);
        text = recognition->text.trimmed();
    }
    // Applies to both routes: a stream or a decode that gave only white space ends as emptyResult,
    // never as an empty success.
    if (text.isEmpty())
        return SpeechFailure::local(LocalSpeechError::emptyResult());
    return text;
}
