#pragma once

#include "Quillvox/Services/Speech/TranscriptionService.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

namespace QuillvoxTesting {

// A transcriber a test answers by hand: each call waits until the test finishes it.
class FakeTranscriber final : public TranscriptionService {
public:
    struct Call {
        QString path;
        QLocale locale;
        Completion completion;
    };

    void transcribe(const QString& filePath, const QLocale& locale, Completion completion) override
    {
        calls.append(Call { filePath, locale, std::move(completion) });
    }
    void cancel() override { ++cancels; }

    // Answers the oldest unanswered call.
    void answer(SpeechResult<QString> result)
    {
        ASSERT_LT(answered, calls.size());
        auto completion = calls[answered++].completion;
        completion(std::move(result));
    }
    int waiting() const { return static_cast<int>(calls.size()) - answered; }

    QList<Call> calls;
    int answered = 0;
    int cancels = 0;
};

} // namespace QuillvoxTesting
