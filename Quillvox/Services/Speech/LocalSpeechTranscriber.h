#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/Speech/TranscriptionService.h"

#include <QObject>
#include <QPointer>

class LocalSpeechModelStore;

// The transcriber every dictation's final text comes from: on-device, one recording at a time,
// through the speech model store. Main thread.
class LocalSpeechTranscriber final : public QObject, public TranscriptionService {
    Q_OBJECT
public:
    explicit LocalSpeechTranscriber(LocalSpeechModelStore& models, QObject* parent = nullptr);

    LocalSpeechModelStore& models() const { return *m_models; }
    bool isBusy() const { return m_active; }

    // Fails at once with `busy` while a transcription runs (that one goes on), and with
    // `unsupportedLanguage` before any model work.
    void transcribe(const QString& filePath, const QLocale& locale, Completion completion) override;
    // The running transcription ends with a cancellation, even if its text is already on the
    // way. The transcriber stays busy until that call has reported.
    void cancel() override;
    void prewarmIfInstalled();

private:
    QPointer<LocalSpeechModelStore> m_models;
    bool m_active = false;
    Platform::Generation m_generation;
    Platform::CancellationToken m_cancel;
};
