/*
 * Both requests become jobs on one serial queue, and their answers are posted back to the context
 * object that came with them. A model must be loaded by prepare first: transcribe never loads one,
 * it reads the file to mono samples, runs the recogniser and reports either text or the reason
 * there is none.
 */
#include "Quillvox/Services/LocalSpeechEngine.h"

#include "Platform/AudioFiles.h"
#include "Platform/MainThread.h"
#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/LocalSpeechLanguage.h"
#include "Quillvox/Services/MonoAudio.h"

#include <QPointer>

LocalSpeechEngine::LocalSpeechEngine(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles)
    : m_engine(engine)
    , m_audioFiles(audioFiles)
    , m_queue(QStringLiteral("com.larkwen.quillvox.speech-engine"))
{
}

LocalSpeechEngine::~LocalSpeechEngine()
{
    // Posted jobs use the engine and the audio files through this object, so it must outlive them.
    m_queue.drain();
}

void LocalSpeechEngine::prepare(const QString& directory, QObject* context, Prepared done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, directory, target, done = std::move(done)] {
        std::optional<SpeechFailure> outcome;
        // With a model already loaded the directory is ignored and the answer is success.
        if (!m_engine.isLoaded()) {
            if (auto error = m_engine.loadModel(directory))
                outcome = SpeechFailure::other(*error);
        }
        if (target)
            Platform::postTo(target, [done, outcome] { done(outcome); });
    });
}

void LocalSpeechEngine::transcribe(const QString& path, const QLocale& locale,
    const Platform::CancellationToken& cancel, QObject* context, Transcribed done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, path, locale, cancel, target, done = std::move(done)] {
        auto finish = [&](SpeechResult<QString> result) {
            // The guarded pointer turns null when the context is destroyed, and the answer is then
            // dropped.
            if (target)
                Platform::postTo(target, [done, result] { done(result); });
        };
        if (!m_engine.isLoaded())
            return finish(SpeechFailure::local(LocalSpeechError::needsDownload()));
        if (cancel.isCancelled())
            return finish(SpeechFailure::cancellation());
        auto audio = MonoAudio::read(m_audioFiles, path, cancel);
        if (!audio.ok())
            return finish(audio.failure());
        // Every file is decoded from a fresh start; nothing carries over between recordings.
        const QString code = LocalSpeechLanguage::code(locale);
        // A language the engine does not list is no failure here; the recogniser just runs without
        // a hint.
        const QString hint = m_engine.languages().contains(code) ? code : QString();
        QString error;
        const auto recognition
            = m_engine.recognize(audio.value().samples, audio.value().sampleRate, hint, cancel, {}, &error);
        // Checked before the result, so that a cancelled run is reported as a cancellation whether
        // it came back with text or with an error.
        if (cancel.isCancelled())
            return finish(SpeechFailure::cancellation());
        if (!recognition)
            return finish(SpeechFailure::other(error));
        const QString text = recognition->text.trimmed();
        // Silence or mere whitespace counts as a failure, so a successful answer always carries
        // text.
        if (text.isEmpty())
            return finish(SpeechFailure::local(LocalSpeechError::emptyResult()));
        finish(text);
    });
}
