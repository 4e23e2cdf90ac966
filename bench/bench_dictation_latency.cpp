// How long a dictation keeps its user waiting, measured on the built program: from the press of
// the shortcut until the microphone runs, and from the release of the shortcut until the words
// are in the focused field of another program, for a dictation of 5 and one of 30 seconds. Also
// what the program holds in memory: idle with its speech model loaded, after its first
// dictation and after all of them, and the word error rate of the text pasted against the script
// spoken: the audio comes in real time here, so a stream that falls behind and reads less
// carefully shows in it, which a benchmark feeding audio as fast as it can does not. Runs on the
// test desktop (scripts/bench starts it there) with synthesised speech played into the microphone.
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/X11Desktop.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"
#include "tests/Dictation/QuillvoxProcessFixture.h"
#include "tests/Dictation/SpokenPhraseFixture.h"
#include "tests/PlatformLinux/EditorFixture.h"
#include "tests/support/WordDistance.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// Everything one run of the benchmark shares: the program, the editor and the speech.
struct Desk {
    QTemporaryDir dir;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    EditorUnderTest editor;
    // By the length of the dictation in seconds: the file played and its length.
    std::map<int, QString> wavs;
    std::map<int, QString> scripts;
    std::map<int, double> wavSeconds;
    std::optional<ProcessMemory> idle;
    std::optional<ProcessMemory> afterFirst;
    std::optional<ProcessMemory> afterAll;
    int dictations = 0;

    std::optional<QString> prepare()
    {
        if (auto missing = QuillvoxUnderTest::missingProgram())
            return missing;
        if (auto missing = missingSpeechTools())
            return missing;
        quillvox = std::make_unique<QuillvoxUnderTest>(dir.filePath(QStringLiteral("user")));
        if (auto failed = quillvox->installSpeechModel())
            return failed;
        quillvox->writeSettings(/*pasteOnStop=*/true, /*copyOnStop=*/false);
        for (const auto& [seconds, phrase] :
            { std::pair { 5, &SpokenPhrase::second() }, std::pair { 30, &SpokenPhrase::passage() } }) {
            const QString wav = dir.filePath(QStringLiteral("speech-%1.wav").arg(seconds));
            if (auto failed = phrase->synthesise(wav))
                return failed;
            Platform::SndfileAudioFiles files;
            if (auto reader = files.openForReading(wav))
                wavSeconds[seconds] = double(reader->format().frames) / reader->format().sampleRate;
            wavs[seconds] = wav;
            scripts[seconds] = phrase->text;
        }
        if (auto failed = quillvox->start())
            return failed;
        // The model loads in the background after the start; idle means once it has.
        idle = quillvox->settledMemory(2000, 60000);
        return editor.start(workspace);
    }

    bool fieldIsEmptyAndFocused()
    {
        if (editor.ask("set ") != "set")
            return false;
        return QTest::qWaitFor(
            [&] {
                const auto target = TextInsertionService::captureTarget(accessibility, workspace);
                return target && target->pid == editor.pid() && target->value == QString();
            },
            10000);
    }
};

// One program and one editor for all repetitions, as a user's session has. Ended in main, while
// the application object still exists.
std::unique_ptr<Desk> theDesk;
std::optional<QString> deskFailure;

Desk* desk(QString* failure)
{
    if (!theDesk && !deskFailure) {
        theDesk = std::make_unique<Desk>();
        deskFailure = theDesk->prepare();
    }
    if (deskFailure) {
        *failure = *deskFailure;
        return nullptr;
    }
    return theDesk.get();
}

std::map<int, std::vector<double>> releaseToText;
// By the length of the dictation: word errors of the pasted text and words of the script, summed
// over the runs.
std::map<int, std::pair<int, int>> wordErrors;
std::vector<double> pressToAudio;
// The first dictation after the program started, which has no estimate of the sound from an
// earlier one: the length of its recording and its time from release to text.
std::optional<std::pair<int, double>> firstDictation;

QStringList wordsOf(const QString& text)
{
    return text.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_DictationLatency(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    QString failure;
    Desk* d = desk(&failure);
    if (!d) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    for (auto _ : state) {
        if (!d->fieldIsEmptyAndFocused()) {
            state.SkipWithError("the editor's field was not focused");
            return;
        }
        const int from = d->quillvox->lineCount();
        QString error;
        const auto times = d->quillvox->dictate(d->wavs[seconds], &error);
        if (!times) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // Polled as fast as the editor answers, so the figure is not rounded up to a tick. One
        // paste puts the whole text in at once.
        qint64 arrived = 0;
        const qint64 deadline = times->releasedAt + 60000;
        while (QuillvoxUnderTest::nowMs() < deadline) {
            if (!d->editor.value().isEmpty()) {
                arrived = QuillvoxUnderTest::nowMs();
                break;
            }
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        if (!arrived) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the words never reached the field; it holds \"%1\"\n%2")
                               .arg(d->editor.value(), d->quillvox->log())));
            return;
        }
        // The next dictation starts once this one has ended in its receipt.
        d->quillvox->waitForLine(QStringLiteral("Receipt:"), from, 20000);
        const QStringList script = wordsOf(d->scripts[seconds]);
        wordErrors[seconds].first += TestSupport::wordDistance(script, wordsOf(d->editor.value()));
        wordErrors[seconds].second += int(script.size());
        releaseToText[seconds].push_back(double(arrived - times->releasedAt));
        pressToAudio.push_back(double(times->audioAt - times->pressedAt));
        state.SetIterationTime(releaseToText[seconds].back() / 1000.0);
        state.counters["press_to_audio_ms"] = pressToAudio.back();
        state.counters["recording_s"] = double(times->releasedAt - times->pressedAt) / 1000.0;
        const auto memory = d->quillvox->settledMemory(1000, 10000);
        if (d->dictations++ == 0) {
            d->afterFirst = memory;
            firstDictation = std::pair { seconds, releaseToText[seconds].back() };
        }
        d->afterAll = memory;
    }
}
// One dictation per repetition, all in one session of the program; read the medians. The time
// is from the release of the shortcut to the words in the field; the argument is the length of
// the dictation in seconds.
BENCHMARK(BM_DictationLatency)
    ->Arg(5)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [seconds, times] : releaseToText) {
        std::printf("dictation of %d s, %d runs, median shortcut release to text in the field: %.0f ms\n",
            seconds, int(times.size()), median(times));
    }
    for (const auto& [seconds, errors] : wordErrors) {
        if (errors.second > 0) {
            std::printf("dictation of %d s spoken in real time, word error rate of the text in the field: "
                        "%.1f %% (%d errors in %d words)\n",
                seconds, 100.0 * errors.first / errors.second, errors.first, errors.second);
        }
    }
    if (firstDictation) {
        std::printf("first dictation after the start (%d s): shortcut release to text in the field %.0f ms\n",
            firstDictation->first, firstDictation->second);
    }
    if (!pressToAudio.empty())
        std::printf("median shortcut press to audio running: %.0f ms\n", median(pressToAudio));
    if (theDesk) {
        const auto print = [](const char* when, const std::optional<ProcessMemory>& memory) {
            if (memory) {
                std::printf("memory %s: anonymous %.1f MiB, RSS %.1f MiB, PSS %.1f MiB\n", when,
                    double(memory->anonymous) / 1024, double(memory->rss) / 1024, double(memory->pss) / 1024);
            }
        };
        print("idle with the model loaded", theDesk->idle);
        print("after the first dictation", theDesk->afterFirst);
        print("after the last dictation", theDesk->afterAll);
    }
    if (theDesk && theDesk->quillvox && theDesk->quillvox->isRunning()) {
        if (const auto ended = theDesk->quillvox->terminate())
            std::fprintf(stderr, "%s\n", qPrintable(*ended));
    }
    theDesk.reset();
    return 0;
}
