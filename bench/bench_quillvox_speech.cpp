// Real-time factor of the dictation transcriber: seconds of compute per second of audio, for a
// 10-second recording of read speech, through the same road a dictation takes (store, engine
// worker, recogniser) with the model already loaded.
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/LocalSpeechModelStore.h"
#include "Quillvox/Services/LocalSpeechTranscriber.h"
#include "Quillvox/Services/MonoAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr double kSeconds = 10;
const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// Read speech from the pocketsphinx test recordings, one after another, cut to 10 seconds.
bool makeRecording(Platform::AudioFiles& files, const QString& path)
{
    std::vector<float> samples;
    for (const QString& name :
        QDir(kRecordings).entryList({ QStringLiteral("*.wav") }, QDir::Files, QDir::Name)) {
        auto audio = MonoAudio::read(files, kRecordings + name);
        if (!audio.ok() || audio.value().sampleRate != 16000)
            return false;
        samples.insert(samples.end(), audio.value().samples.begin(), audio.value().samples.end());
        if (samples.size() >= static_cast<std::size_t>(kSeconds * 16000))
            break;
    }
    if (samples.size() < static_cast<std::size_t>(kSeconds * 16000))
        return false;
    samples.resize(static_cast<std::size_t>(kSeconds * 16000));
    auto writer = files.createForWriting(path, 16000, 1);
    return writer && writer->write(samples.data(), static_cast<qint64>(samples.size()));
}

void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void BM_TranscriberRealTimeFactor(benchmark::State& state)
{
    QTemporaryDir dir;
    Platform::PocketSphinxEngine engine;
    Platform::SndfileAudioFiles files;
    const QString recording = dir.filePath(QStringLiteral("ten-seconds.caf"));
    if (!makeRecording(files, recording)) {
        state.SkipWithError("needs pocketsphinx-testdata's recordings");
        return;
    }
    LocalSpeechModelStore store(
        engine, files, LocalSpeechSource::packaged(), dir.filePath(QStringLiteral("models")));
    store.download();
    waitFor([&] { return !store.isDownloading(); });
    if (store.state().kind != LocalSpeechModelState::Kind::ready) {
        state.SkipWithError(qPrintable(QStringLiteral("model not ready: ") + store.message()));
        return;
    }
    LocalSpeechTranscriber transcriber(store);
    double compute = 0;
    for (auto _ : state) {
        std::optional<SpeechResult<QString>> result;
        QElapsedTimer timer;
        timer.start();
        transcriber.transcribe(
            recording, QLocale(QLocale::English), [&](SpeechResult<QString> r) { result = r; });
        waitFor([&] { return result.has_value(); });
        compute += timer.nsecsElapsed() / 1e9;
        if (!result->ok()) {
            state.SkipWithError(qPrintable(result->failure().message()));
            return;
        }
        benchmark::DoNotOptimize(result->value());
    }
    state.counters["real_time_factor"] = compute / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TranscriberRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
