// The dictation transcriber on recorded speech, through the same road a dictation takes (store,
// engine worker, recogniser) with the model already loaded:
// - real-time factor: seconds of compute per second of audio, on 10 seconds of read speech;
// - word error rate of the final text on the recogniser package's transcribed recordings and
//   on the synthesised phrases of the dictation tests, each played at 44.1 kHz as a
//   microphone records: decoded from the file, and the final text of a dictation, which the
//   live stream of the recording makes as it is captured (a fresh install: the first recording
//   of each set starts the stream without an estimate of its normalisation), with the time from
//   the end of the capture to that text; each stream run also decodes its set from the files
//   afterwards, so that the two rates stand side by side;
// - release to text of a 5 s and a 30 s dictation captured in real time, at the machine's load
//   and under stress-ng with twice as many busy processes as cores (the load is printed);
// - resampling a minute of 44.1 kHz audio to the recogniser's 16 kHz;
// - the peak memory a ten-minute recording adds while it is transcribed.
// Runs on the test desktop (scripts/bench), which has espeak-ng and sox.
#include "Platform/AudioResampler.h"
#include "Platform/Linux/PocketSphinxEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Quillvox/Services/Recording/MonoAudio.h"
#include "Quillvox/Services/Speech/LiveSpeechSession.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"
#include "tests/Dictation/SpokenPhraseFixture.h"
#include "tests/support/WordDistance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

// Length of the recording behind the real-time factor. It sets both how many samples are written
// (160,000 at 16 kHz) and what the compute time is divided by, so the two cannot drift apart.
constexpr double kSeconds = 10;
// Samples per second the recordings are converted to before they are streamed or decoded. It also
// becomes the text of sox's -r option, where it prints as 44100.
constexpr double kCaptureRate = 44100;
// File names are appended to this directly, so the closing slash has to stay.
const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// The figures the run prints side by side at its end, by what was measured.
std::map<QString, double> summary;

// The first field of /proc/loadavg, the average over the last minute: "0.52 0.40 0.31 ..." gives
// 0.52. A file that cannot be opened gives -1, which the callers' running maximum, started at 0,
// passes over.
double loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return -1;
    return load.readAll().split(' ').value(0).toDouble();
}

// Keeps this thread's event loop turning until the condition holds, so that callbacks which change
// it can be delivered here. There is no time limit: the condition has to come true in the end, on
// failure as well as on success.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The model, loaded once for every benchmark of the run.
struct Speech {
    // The order of the members matters: the store is built on the engine and the files, the
    // transcriber on the store, and C++ destroys them in reverse, so each goes before what it was
    // built on, and the folder goes last.
    QTemporaryDir dir;
    Platform::PocketSphinxEngine engine;
    Platform::SndfileAudioFiles files;
    std::unique_ptr<LocalSpeechModelStore> store;
    std::unique_ptr<LocalSpeechTranscriber> transcriber;
    // Empty while the model can be used. Otherwise it holds the reason, which the benchmarks check
    // before they transcribe and hand on as their skip message.
    QString failure;

    Speech()
    {
        // Packaged source, own folder: the store puts its copy of the model under this object's
        // temporary directory, so two `Speech` objects share no files.
        store = std::make_unique<LocalSpeechModelStore>(
            engine, files, LocalSpeechSource::packaged(), dir.filePath(QStringLiteral("models")));
        store->download();
        // The download runs on while the event loop turns, so the constructor waits for it to end,
        // whichever way, and then judges the store's state.
        waitFor([&] { return !store->isDownloading(); });
        if (store->state().kind != LocalSpeechModelState::Kind::ready)
            failure = QStringLiteral("model not ready: ") + store->message();
        // Built even when the model is not ready, so the pointer is never null after construction;
        // `failure` is what tells a caller not to use it.
        transcriber = std::make_unique<LocalSpeechTranscriber>(*store);
    }

    // Turns the transcriber's callback into a plain call that returns the result. It turns a
    // nested event loop on the calling thread, so other events of that thread may be handled
    // before it returns.
    SpeechResult<QString> transcribe(const QString& path)
    {
        std::optional<SpeechResult<QString>> result;
        QEventLoop loop;
        transcriber->transcribe(path, QLocale(QLocale::English), [&](SpeechResult<QString> r) {
            result = r;
            loop.quit();
        });
        // The callback may already have run inside the call above. Its `quit` would then have come
        // before the loop started and had no effect, and `exec` would sleep with nothing left to
        // wake it, so the loop is entered only while there is no result.
        if (!result)
            loop.exec(); // sleeps until the text arrives, leaving the processor to the engine
        return *result;
    }
};

// Never destroyed (it would outlive the application object); its folder, a copy of the model and
// the dictations, is removed at the end of the run (see `main`).
Speech* sharedSpeech = nullptr;

// Made on first use: a run filtered to the resampling benchmark loads no model, and the object
// comes into being after `main` has made the application object whose event loop the constructor
// needs.
Speech& speech()
{
    if (!sharedSpeech)
        sharedSpeech = new Speech;
    return *sharedSpeech;
}

// A capture as the microphone delivers it: buffers of 1024 frames at the capture's own pace, the
// stream decoding them as they come (falling behind when the machine is busy).
void captureAtItsPace(LiveSpeechSession& session, const std::vector<float>& samples, double rate)
{
    // The deadlines are counted from this one start, not from the previous buffer, so small
    // oversleeps do not add up. After a slow `append` the next deadlines are already past, and the
    // buffers follow without a wait until the pace is caught up.
    const auto begun = std::chrono::steady_clock::now();
    // A buffer is due when its last frame would have been recorded: at 44.1 kHz the first comes
    // after 1024 / 44100 s, about 23.2 ms, not at 0.
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        std::this_thread::sleep_until(
            begun + std::chrono::microseconds(qint64(1e6 * double(at + 1024) / rate)));
        // The last buffer holds what is left: 220,500 samples make 215 full buffers and one of
        // 340. Without the minimum the read would run past the end of the vector.
        session.append(
            samples.data() + at, qint64(std::min<std::size_t>(1024, samples.size() - at)), 1, rate);
    }
}

// The recording's live stream as a capture feeds it; then its final text, through the
// transcriber as the program asks for it. `releaseMs` is the time from the end of the capture to
// the text.
SpeechResult<QString> streamAndTranscribe(Speech& s, const QString& path, double* releaseMs)
{
    // The whole file is read before the stream starts, so reading it takes nothing from the
    // capture's pace or from the release time. This and a stream that cannot be made are returned
    // as failures, with `*releaseMs` left as the caller set it.
    auto audio = MonoAudio::read(s.files, path);
    if (!audio.ok())
        return audio.failure();
    auto session = LiveSpeechSession::create(
        s.store->engine(), s.store->modelFolder(), QLocale(QLocale::English), {}, {});
    if (!session.ok())
        return session.failure();
    // Ties the stream to the recording's path. The transcriber is asked for the text of the same
    // path below, so both have to name the same file.
    session.value()->recordsInto(path);
    // At the pace it was spoken: the text at the release is what a dictation of it would paste.
    captureAtItsPace(*session.value(), audio.value().samples, audio.value().sampleRate);
    // Started after the last buffer was handed over and before `finish`, so the figure holds both
    // the closing of the stream and the wait for the text, with whatever the stream had fallen
    // behind.
    QElapsedTimer timer;
    timer.start();
    session.value()->finish();
    // Asked for after `finish`, when no more sound will come, and by way of the event loop like
    // the transcription of a plain file.
    auto text = s.transcribe(path);
    *releaseMs = double(timer.nsecsElapsed()) / 1e6;
    return text;
}

// Read speech from the pocketsphinx test recordings, one after another, cut to 10 seconds.
bool makeRecording(Platform::AudioFiles& files, const QString& path)
{
    std::vector<float> samples;
    // Sorted by name, so that from one run to the next the same files are taken in the same order
    // and the factor is measured on the same speech.
    for (const QString& name :
        QDir(kRecordings).entryList({ QStringLiteral("*.wav") }, QDir::Files, QDir::Name)) {
        auto audio = MonoAudio::read(files, kRecordings + name);
        // The samples are joined as they are and written out as 16 kHz. A file at another rate
        // would play too fast or too slow in the result, so it ends the attempt instead.
        if (!audio.ok() || audio.value().sampleRate != 16000)
            return false;
        samples.insert(samples.end(), audio.value().samples.begin(), audio.value().samples.end());
        if (samples.size() >= static_cast<std::size_t>(kSeconds * 16000))
            break;
    }
    // Too little speech is a failure. `resize` would otherwise fill the rest with zeros, and the
    // factor would be measured partly on silence.
    if (samples.size() < static_cast<std::size_t>(kSeconds * 16000))
        return false;
    // Cuts the surplus of the last file, leaving exactly 160,000 samples, even in the middle of a
    // word.
    samples.resize(static_cast<std::size_t>(kSeconds * 16000));
    auto writer = files.createForWriting(path, 16000, 1);
    return writer && writer->write(samples.data(), static_cast<qint64>(samples.size()));
}

void BM_TranscriberRealTimeFactor(benchmark::State& state)
{
    Speech& s = speech();
    const QString recording = s.dir.filePath(QStringLiteral("ten-seconds.caf"));
    // `speech()` has loaded the model by now, and making the recording lies outside the loop too,
    // so neither is part of the time measured. The second test is not run when the model failed.
    if (!s.failure.isEmpty() || !makeRecording(s.files, recording)) {
        state.SkipWithError(
            s.failure.isEmpty() ? "needs pocketsphinx-testdata's recordings" : qPrintable(s.failure));
        return;
    }
    // Summed over the iterations and divided once at the end, so the factor is that of all the
    // audio together, not an average of separate factors.
    double compute = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        // Wall time around the whole call, so besides the recogniser it holds reading the file,
        // the handing over to the engine and the way of the result back through the event loop.
        timer.start();
        const auto result = s.transcribe(recording);
        compute += timer.nsecsElapsed() / 1e9;
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.failure().message()));
            return;
        }
        benchmark::DoNotOptimize(result.value());
    }
    // Below 1 is faster than speech: five iterations that take 12 s together, over 5 x 10 s of
    // audio, give 0.24.
    state.counters["real_time_factor"] = compute / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TranscriberRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- word error rate ---

struct Transcribed {
    QString path; // a recording at the capture rate
    // What was said, as its source writes it, with capitals, punctuation and sentence marks;
    // `wordsOf` evens it out when the words are compared.
    QString reference;
};

// The words to compare: lower case, with anything but a to z and the apostrophe as a separator.
// "<s> Don't stop, 42 times </s>" gives don't, stop, times. Reference and result both go through
// it, so capitals and punctuation are no errors, and numbers in digits are dropped.
QStringList wordsOf(const QString& text)
{
    QString plain = text.toLower();
    // The sentence marks have to go before the split, which would leave the "s" of "<s>" as a word
    // of its own, and after the lowering, so that "<S>" is matched as well.
    plain.remove(QRegularExpression(QStringLiteral("</?s>")));
    return plain.split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
}

// True when the program ended by itself within 60 seconds with exit code 0. One that cannot be
// started, crashes or takes longer gives false. The arguments go to it as a list without a shell,
// so paths with spaces need no quoting.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The file as a microphone would have recorded it: one channel at 44.1 kHz.
bool atCaptureRate(const QString& from, const QString& to)
{
    // sox applies the options that stand between the two file names to the output, so they have to
    // stay after `from` and before `to`; the input's own format is read from its header.
    return run(QStringLiteral("sox"),
        { from, QStringLiteral("-r"), QString::number(kCaptureRate), QStringLiteral("-c"),
            QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("floating-point"), to });
}

// The recogniser package's recordings with their transcription.
std::optional<QList<Transcribed>> packageSet(const QString& folder)
{
    QFile list(kRecordings + QStringLiteral("transcription"));
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<Transcribed> set;
    // A line is the text and, in brackets at its end, the name of the recording: "he was here
    // (file-1)" gives "he was here " and "file-1". The first group is greedy, so earlier brackets
    // stay in the text, and the trailing \s* lets a carriage return pass.
    static const QRegularExpression line(QStringLiteral("^(.*)\\(([^)]+)\\)\\s*$"));
    for (const QByteArray& raw : list.readAll().split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw));
        // Passes over lines of another form, such as the empty piece that splitting leaves after
        // the file's last newline.
        if (!match.hasMatch())
            continue;
        const QString path = folder + QStringLiteral("/") + match.captured(2) + QStringLiteral(".wav");
        // One recording that cannot be converted gives up the whole set: a rate over part of the
        // words could not be set beside the rates of other runs.
        if (!atCaptureRate(kRecordings + match.captured(2) + QStringLiteral(".wav"), path))
            return std::nullopt;
        set.append({ path, match.captured(1) });
    }
    return set;
}

// The phrases the dictation tests speak, synthesised the same way.
std::optional<QList<Transcribed>> synthesisedSet(const QString& folder)
{
    QList<Transcribed> set;
    int n = 0;
    // The order is part of the measurement: a stream may start from what the recogniser learnt of
    // the recordings before, so another order can give other figures.
    for (const SpokenPhrase* phrase :
        { &SpokenPhrase::first(), &SpokenPhrase::second(), &SpokenPhrase::passage() }) {
        const QString wav = folder + QStringLiteral("/phrase-%1.wav").arg(n);
        // The number is raised here, after both names have used it, so a phrase's two files belong
        // together: phrase-0.wav and phrase-0-441.wav.
        const QString path = folder + QStringLiteral("/phrase-%1-441.wav").arg(n++);
        // `synthesise` returns something that tests true when it failed, unlike `atCaptureRate`,
        // which returns true on success; hence the one plain and the one negated test.
        if (phrase->synthesise(wav) || !atCaptureRate(wav, path))
            return std::nullopt;
        set.append({ path, phrase->text });
    }
    return set;
}

// The body of the six word error benchmarks. `synthesised` chooses the set and `streamed` how its
// text is made, played at the pace of speech or decoded from the file; `warm` matters to streams
// alone. The rate is errors over reference words, so added words can take it past 100 %.
void wordErrorRate(benchmark::State& state, bool synthesised, bool streamed, bool warm = false)
{
    // A stream starts from what the recogniser learnt of the recordings before: a cold set
    // starts from nothing, as after a fresh install; a warm one from the estimate the file
    // passes before it left, as every dictation after a user's first does.
    std::unique_ptr<Speech> fresh = streamed && !warm ? std::make_unique<Speech>() : nullptr;
    // A cold set has a model, a recogniser and a folder of its own, which go when this function
    // returns. File passes and warm sets use the shared ones, and leave them having heard this
    // set.
    Speech& s = fresh ? *fresh : speech();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(qPrintable(s.failure));
        return;
    }
    // Asked only of the synthesised set. For the package's recordings a missing sox shows when the
    // first conversion fails, which ends in the message below.
    if (auto missing = missingSpeechTools(); missing && synthesised) {
        state.SkipWithError(qPrintable(*missing));
        return;
    }
    const QString folder
        = s.dir.filePath(synthesised ? QStringLiteral("synthesised") : QStringLiteral("package"));
    QDir().mkpath(folder);
    // Synthesis and conversion happen before the loop, so the benchmark's time is that of the
    // transcriptions and, for streams, of the playing.
    const auto set = synthesised ? synthesisedSet(folder) : packageSet(folder);
    if (!set) {
        state.SkipWithError("could not prepare the recordings (needs sox, espeak-ng, pocketsphinx-testdata)");
        return;
    }
    int errors = 0;
    int filePassErrors = 0;
    int words = 0;
    std::vector<double> release;
    for (auto _ : state) {
        // Set back at the start of a pass, so the counters show one pass over the set however many
        // are run. `release` is not cleared and gathers the times of all passes.
        errors = 0;
        filePassErrors = 0;
        words = 0;
        for (const Transcribed& item : *set) {
            double releaseMs = 0;
            const auto result
                = streamed ? streamAndTranscribe(s, item.path, &releaseMs) : s.transcribe(item.path);
            if (streamed)
                release.push_back(releaseMs);
            // A failed transcription counts as an empty text: its reference words stay in the
            // total with nothing to match them, so a failure raises the rate rather than dropping
            // out of it.
            const QString text = result.ok() ? result.value() : QString();
            const QStringList reference = wordsOf(item.reference);
            errors += TestSupport::wordDistance(reference, wordsOf(text));
            // The divisor is the words said, not the words recognised, so that the rates of
            // different runs over a set share one base.
            words += int(reference.size());
            // The text goes to stderr, apart from the figures on standard output, so that the
            // wrong words themselves can be read.
            if (state.iterations() == 0)
                std::fprintf(stderr, "  %s\n", qPrintable(text));
        }
        // The same set from the files, after the streams so that a cold set stays cold.
        for (const Transcribed& item : *set) {
            if (!streamed)
                break;
            const auto result = s.transcribe(item.path);
            // Counted as above, a failure as an empty text, and over the same words, which were
            // already added up in the first loop and are not added again.
            filePassErrors += TestSupport::wordDistance(
                wordsOf(item.reference), wordsOf(result.ok() ? result.value() : QString()));
        }
    }
    const QString setName
        = synthesised ? QStringLiteral("espeak-ng set") : QStringLiteral("engine's recordings");
    // Part of the key in `summary`, so that the cold and the warm run over one set stay two lines
    // instead of the later replacing the earlier.
    const QString start = !streamed ? QString() : warm ? QStringLiteral(", warm") : QStringLiteral(", cold");
    if (words && streamed) {
        // Both strings are put in by one `arg` call, and the % at the end has no digit after it,
        // so it stays as text. The 100.0 comes first to make the division one of doubles: 13 wrong
        // of 46 words give 28.3, where whole numbers would give 0.
        summary[QStringLiteral("word error rate, %1%2: final text %").arg(setName, start)]
            = 100.0 * errors / words;
        summary[QStringLiteral("word error rate, %1%2: file pass %").arg(setName, start)]
            = 100.0 * filePassErrors / words;
    }
    state.counters["words"] = words;
    // For a stream this count is the dictation's final text, otherwise it is the file pass itself.
    // The name follows, so file_pass_wer_percent means the same in both kinds of run.
    state.counters[streamed ? "final_wer_percent" : "file_pass_wer_percent"]
        = words ? 100.0 * errors / words : 0;
    if (streamed)
        state.counters["file_pass_wer_percent"] = words ? 100.0 * filePassErrors / words : 0;
    if (!release.empty()) {
        // After sorting, the element at half the size is the median: index 1 of three times. With
        // an even number it is the upper of the two in the middle, index 2 of four. The emptiness
        // test keeps both reads inside the vector.
        std::sort(release.begin(), release.end());
        state.counters["capture_end_to_text_median_ms"] = release[release.size() / 2];
        state.counters["capture_end_to_text_max_ms"] = release.back();
    }
}

void BM_WordErrorRatePackageRecordings(benchmark::State& state)
{
    wordErrorRate(state, false, false);
}
// One iteration is a pass over the whole set. The fixed count keeps the library from repeating it
// until its own minimum time is reached.
BENCHMARK(BM_WordErrorRatePackageRecordings)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_WordErrorRateSynthesisedPhrases(benchmark::State& state)
{
    wordErrorRate(state, true, false);
}
BENCHMARK(BM_WordErrorRateSynthesisedPhrases)->Unit(benchmark::kMillisecond)->Iterations(1);
// Cold: this run loads a model of its own, outside the timed loop, and takes at least as long as
// the recordings last, since they are played at the pace of speech.
void BM_StreamWordErrorRatePackageRecordings(benchmark::State& state)
{
    wordErrorRate(state, false, true);
}
BENCHMARK(BM_StreamWordErrorRatePackageRecordings)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_StreamWordErrorRateSynthesisedPhrases(benchmark::State& state)
{
    wordErrorRate(state, true, true);
}
BENCHMARK(BM_StreamWordErrorRateSynthesisedPhrases)->Unit(benchmark::kMillisecond)->Iterations(1);
// Warm through what ran before it: benchmarks run in the order they are registered, so the shared
// recogniser has by now decoded both sets from their files. Picked alone by a filter, it would
// begin with a new shared recogniser, and its first recording without an estimate.
void BM_WarmStreamWordErrorRatePackageRecordings(benchmark::State& state)
{
    wordErrorRate(state, false, true, true);
}
BENCHMARK(BM_WarmStreamWordErrorRatePackageRecordings)->Unit(benchmark::kMillisecond)->Iterations(1);
void BM_WarmStreamWordErrorRateSynthesisedPhrases(benchmark::State& state)
{
    wordErrorRate(state, true, true, true);
}
BENCHMARK(BM_WarmStreamWordErrorRateSynthesisedPhrases)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- release to text of a dictation captured in real time ---

// A dictation captured at its own pace; then the time from the end of the capture to the
// recording's text.
void releaseToText(benchmark::State& state, const SpokenPhrase& phrase, int seconds, bool loaded)
{
    Speech& s = speech();
    if (!s.failure.isEmpty()) {
        state.SkipWithError(qPrintable(s.failure));
        return;
    }
    // Both tools are needed whichever phrase is asked for, since the dictation is synthesised
    // first and then converted.
    if (auto missing = missingSpeechTools()) {
        state.SkipWithError(qPrintable(*missing));
        return;
    }
    const QString folder = s.dir.filePath(QStringLiteral("dictation"));
    QDir().mkpath(folder);
    // `seconds` names the files and the figures and does not cut or stretch anything: the true
    // length is that of the spoken phrase. The runs at rest and under load share the number 30 and
    // so write the same two files.
    const QString wav = folder + QStringLiteral("/speech-%1.wav").arg(seconds);
    const QString path = folder + QStringLiteral("/speech-%1-441.wav").arg(seconds);
    if (phrase.synthesise(wav) || !atCaptureRate(wav, path)) {
        state.SkipWithError("could not synthesise the dictation (needs espeak-ng and sox)");
        return;
    }
    auto audio = MonoAudio::read(s.files, path);
    if (!audio.ok()) {
        state.SkipWithError("could not read the dictation");
        return;
    }
    // A reference into `audio`, which has to live until the last iteration has played it.
    const auto& samples = audio.value().samples;
    const double rate = audio.value().sampleRate;
    // Twice as many busy processes as the machine has cores, for as long as the dictation runs.
    QProcess stress;
    if (loaded) {
        const int cpus = int(std::thread::hardware_concurrency());
        // The timeout ends the load even if nothing stops it sooner. It is the playing time of the
        // iterations and 30 s to spare: a dictation of 30 s, played twice, gives 30 x 2 + 30 = 90
        // s. On 8 cores, 16 workers are started.
        stress.start(QStringLiteral("stress-ng"),
            { QStringLiteral("--cpu"), QString::number(2 * cpus), QStringLiteral("--timeout"),
                QStringLiteral("%1s").arg(int(samples.size() / rate) * int(state.max_iterations) + 30),
                QStringLiteral("--quiet") });
        // Without the load the figures would stand under the wrong name, so the benchmark is
        // skipped rather than run at rest.
        if (!stress.waitForStarted(5000)) {
            state.SkipWithError("needs stress-ng");
            return;
        }
        QThread::sleep(3); // until its workers run
    }
    std::vector<double> times;
    double load = 0;
    for (auto _ : state) {
        // Read before and after a dictation, keeping the highest. The average covers a minute and
        // rises slowly, so the reading after the dictation usually shows more of the load than the
        // one before.
        load = std::max(load, loadAverage());
        // A stream serves one dictation, as `finish` ends it, so an iteration makes its own. This
        // comes before the timer and is not part of the wait for the text.
        auto session = LiveSpeechSession::create(
            s.store->engine(), s.store->modelFolder(), QLocale(QLocale::English), {}, {});
        if (!session.ok()) {
            state.SkipWithError("no live stream");
            // Leaves the loop but not the function, so that the load started above is still
            // stopped below.
            break;
        }
        session.value()->recordsInto(path);
        captureAtItsPace(*session.value(), samples, rate);
        // As in `streamAndTranscribe`, from the last buffer to the text. The playing is in the
        // time the library reports for the iteration, so the counters, not that time, tell how
        // long a user waits.
        QElapsedTimer timer;
        timer.start();
        session.value()->finish();
        const auto text = s.transcribe(path);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        load = std::max(load, loadAverage());
        if (state.iterations() == 0)
            std::fprintf(stderr, "  %s\n", qPrintable(text.ok() ? text.value() : QString()));
    }
    if (loaded) {
        stress.kill();
        stress.waitForFinished(5000);
    }
    // Empty when the first stream could not be made; the median and `back` below need at least one
    // time.
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    // Of three times the middle one; of two, as in the run under load, index 1, the slower.
    const double median = times[times.size() / 2];
    state.counters["release_to_text_median_ms"] = median;
    state.counters["release_to_text_max_ms"] = times.back();
    state.counters["load_average"] = load;
    // For 30 s on 8 cores this gives "release to text, 30 s dictation", with " under stress-ng
    // --cpu 16" added under load. The addition keeps the two runs apart in `summary`, and the
    // number shows how heavy the load was on this machine.
    const QString what = QStringLiteral("release to text, %1 s dictation%2")
                             .arg(seconds)
                             .arg(loaded ? QStringLiteral(" under stress-ng --cpu %1")
                                               .arg(2 * std::thread::hardware_concurrency())
                                         : QString());
    // The same beginning for both keys puts them next to each other in the sorted map, the load
    // line just before the median it belongs to.
    summary[what + QStringLiteral(": median ms")] = median;
    summary[what + QStringLiteral(": highest load average")] = load;
}

void BM_ReleaseToText5Seconds(benchmark::State& state)
{
    releaseToText(state, SpokenPhrase::second(), 5, false);
}
BENCHMARK(BM_ReleaseToText5Seconds)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ReleaseToText30Seconds(benchmark::State& state)
{
    releaseToText(state, SpokenPhrase::passage(), 30, false);
}
BENCHMARK(BM_ReleaseToText30Seconds)->Unit(benchmark::kMillisecond)->Iterations(3);
// The same passage as at rest, so the two medians differ by the load and not by the words. Two
// dictations instead of three shorten a run that plays in real time.
void BM_ReleaseToText30SecondsUnderLoad(benchmark::State& state)
{
    releaseToText(state, SpokenPhrase::passage(), 30, true);
}
BENCHMARK(BM_ReleaseToText30SecondsUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- resampling ---

void BM_Resample60Seconds(benchmark::State& state)
{
    // 60 x 44100 = 2,646,000 samples, made once outside the loop so that the time is that of the
    // conversion alone.
    std::vector<float> input(std::size_t(60 * kCaptureRate));
    // A 440 Hz tone at 0.3 of full scale: far below 8 kHz, the highest frequency that 16 kHz can
    // carry, so it comes through the conversion, and far from clipping.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / kCaptureRate));
    for (auto _ : state) {
        auto output = Platform::AudioResampler::convert(input, kCaptureRate, 16000);
        // Marks the result as used, so that the compiler cannot drop the conversion. The vector is
        // freed at the end of the iteration, so that is part of the time.
        benchmark::DoNotOptimize(output.data());
    }
}
// No fixed count here: an iteration needs no playing and no model, so the library chooses how many
// it takes for a steady figure.
BENCHMARK(BM_Resample60Seconds)->Unit(benchmark::kMillisecond);

// --- memory of a long transcription ---

qint64 statusField(const char* name)
{
    // The kernel builds this file afresh when it is read, so a call sees the present state. The
    // values are in kB; 0 stands for a file that cannot be opened or a field that is not there.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The name has to come with its colon, so that it matches the whole field and the number
        // follows it at once: "VmRSS:    204800 kB" loses the name, then the blanks around it, and
        // the part before the next space is 204800.
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Ten minutes of read speech at 44.1 kHz, written as the recorder writes its files.
bool makeLongRecording(Platform::AudioFiles& files, const QString& folder, const QString& path)
{
    std::vector<float> speech;
    for (const QString& name :
        QDir(kRecordings).entryList({ QStringLiteral("*.wav") }, QDir::Files, QDir::Name)) {
        const QString at441 = folder + QStringLiteral("/long-") + name;
        // The converted copies go into the benchmark's own folder under a prefix of their own,
        // since the package's folder belongs to the system and is only read.
        if (!atCaptureRate(kRecordings + name, at441))
            return false;
        auto audio = MonoAudio::read(files, at441);
        if (!audio.ok())
            return false;
        speech.insert(speech.end(), audio.value().samples.begin(), audio.value().samples.end());
        // Half a second of silence, 22,050 zeros, after a recording, so that its last word does
        // not run into the next one's first, also where the speech starts over.
        speech.insert(speech.end(), std::size_t(kCaptureRate / 2), 0.0f);
    }
    auto writer = files.createForWriting(path, kCaptureRate, 1);
    // Besides a file that cannot be made, this stops an empty list of recordings: with no speech
    // the count below would grow by 0 and the loop would not end.
    if (!writer || speech.empty())
        return false;
    // The speech is written over and over until at least 26,460,000 samples are there. The last
    // round is not cut, so the file may be longer than ten minutes: 35 s of speech take 18 rounds,
    // 630 s. Writing it in rounds keeps the whole recording out of memory.
    for (qint64 written = 0; written < qint64(600 * kCaptureRate); written += qint64(speech.size())) {
        if (!writer->write(speech.data(), qint64(speech.size())))
            return false;
    }
    return true;
}

void BM_TenMinuteTranscriptionPeakMemory(benchmark::State& state)
{
    // The model is loaded by this call, before the first reading, so its memory belongs to the
    // starting point and not to what the transcription adds.
    Speech& s = speech();
    const QString folder = s.dir.filePath(QStringLiteral("long"));
    QDir().mkpath(folder);
    const QString recording = folder + QStringLiteral("/ten-minutes.caf");
    // The samples gathered while the recording is made are released when that function returns,
    // before the loop reads the memory in use.
    if (!s.failure.isEmpty() || !makeLongRecording(s.files, folder, recording)) {
        state.SkipWithError("could not make the ten-minute recording");
        return;
    }
    for (auto _ : state) {
        // Memory resident now. It has to be read before the transcription, as the difference to
        // the peak is the figure wanted.
        const qint64 before = statusField("VmRSS:");
        // The peak since now, not since the model was loaded.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        // Writing 5 here makes Linux set the process's peak resident memory back to what is
        // resident now. Where this is refused the benchmark is skipped, as the peak could then
        // stem from the loading of the model.
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
            state.SkipWithError("cannot reset the peak resident memory");
            return;
        }
        // QFile buffers what is written, so the 5 may reach the kernel only with this close. Left
        // to the end of the scope, the reset would come after the transcription and wipe out its
        // peak.
        reset.close();
        const auto result = s.transcribe(recording);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.failure().message()));
            return;
        }
        // The highest resident memory since the reset, so a short rise in the middle of the
        // transcription counts even if it was given back before the end.
        const qint64 peak = statusField("VmHWM:");
        state.counters["peak_rss_MiB"] = double(peak) / 1024;
        // From kB to MiB: 300,000 before and a peak of 402,400 give 102,400 / 1024 = 100. It is
        // the growth of the whole process, whatever part of it asked for the memory.
        state.counters["added_by_transcription_MiB"] = double(peak - before) / 1024;
    }
}
BENCHMARK(BM_TenMinuteTranscriptionPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

// The decoder settings tried on both sets, each against the model's defaults, kept in the output
// so that the next tuning starts where this one stopped. Measured with this benchmark's file pass
// on a build that read the settings from its environment (word error rate in %, the engine's
// recordings / the espeak-ng set; the real-time factors were taken on a busy machine and only
// compare runs made side by side).
const char* const kSettingsTried
    = R"(decoder settings tried (file pass word error rate %, engine's recordings / espeak-ng set):
  defaults (-lw 6.5, -beam 1e-48, -wbeam 7e-29, -pbeam 1e-48, -vad_threshold 2) 28.2 / 27.3   kept
  -lw 5                                                        28.2 / 27.3   no gain
  -lw 8                                                        33.8 / 30.9   worse
  -lw 10                                                       50.7 / 66.4   worse
  -beam 1e-60 -wbeam 1e-40 -pbeam 1e-60 (wider)                28.2 / 31.8   worse, about 1.4x the time
  -vad_threshold 1.5                                           28.2 / 27.3   no gain
  -vad_threshold 3                                             28.2 / 27.3   no gain
  -fwdflat no (first pass only)                                no text at all with -bestpath on
  live stream: normalisation following the recording's own mean every 0.25 s (kept):
    final text 35.2 -> 32.4 on the engine's recordings cold and warm, 24.5 on the espeak-ng set both
  live stream: where a long utterance is cut so that its part so far is read again while the user
  speaks (final text, cold; file pass 28.2 / 27.3; "quiet" = a point within 3 dB of the quietest
  of the window after the length):
    short pause (0.2 s) after 6 s, no quiet cut (before)       32.4 / 24.5
    short pause after 3 s, quiet window 1 s at 6 dB            31.0 / -     cut inside words
    short pause after 3 s, quiet window 1.5 s                  29.6 / 29.1
    short pause after 4 s, quiet window 1.5 s                  28.2 / 29.1
    short pause after 4 s, quiet window 2.5 s                  29.6 / 23.6  kept
    short pause after 5 s, quiet window 1.5 s                  29.6 / 23.6
    short pause after 6 s, quiet window 1.5 s                  32.4 / 23.6
    short pause (0.1 s) after 3 s                              33.8 / -
  earlier utterances read again once the stream has heard twice the sound they were read with
  (kept): the first utterances of a long dictation no longer keep a reading from a mean of a
  few seconds (espeak-ng set 29.1 -> 23.6 with the 1.5 s window after 6 s).
  holding utterances back until 3 s (6 s) of sound was heard: 29.6 (28.2) / -, but a short
  dictation is then read whole at release: not kept.
  reading the last utterance again at release up to 3.5 s instead of 2.5 s: no gain.
  once the recording has ended, second readings of earlier utterances give way, under way or to
  come, and only the utterance just settled is read again (kept): in the program
  (bench_dictation_latency, one run each at load about 1) release to text 5 s 507-555 -> 234 ms
  with no word wrong either way, 30 s 3,156-3,747 -> 3,061 ms; final text here unchanged.
  a long utterance also cut at a point 25 dB below the window's median: the espeak-ng passage's
  first utterance ran 21 s (a pause of near silence in the window let only another as deep end
  it) and now 8.9 s; release to text 30 s here 4,862 -> 961 ms, but the final text 23.6 -> 27.3
  on the espeak-ng set, and in the program 35.9 -> 40.0-41.5 % word errors: not kept.
  once the recording has ended, the second reading of a long (over 2.5 s) utterance just settled
  gives way too: final text here unchanged; in the program at load about 1 (two runs), 5 s 234 ->
  133-292 ms but 0 -> 0-12 % word errors, 30 s 3,983-4,646 ms (within the spread before); under
  a load of twice the cores (one run), 5 s 3,789 -> 352 ms but 0 -> 14 % word errors, 30 s
  23,040 -> 7,945 ms. Letting it go on while it would end within 1 s of the release: the same
  under load; within 2 s: 5 s 836 ms, 12 % word errors, 30 s 10,355 ms. Not kept: the words of
  a short dictation count for more than the wait.
  where the 30 s dictation's wait goes (the program's debug trace, five runs at a load of 17-20):
  its first utterance runs 21 s (the espeak-ng passage has no pause the cut takes before then);
  that utterance's end takes 1.4-2.3 s and its second reading 7-13 s, begun about 22.5 s in, so
  that at release 7.4 s of audio waits behind a reading still under way; then the live words of
  that audio (a 6.1 s utterance settled while behind keeps them), then the last 1.3 s read again
  (55-195 ms), the paste about 100 ms. The 5 s dictation: a 4.0 s utterance settled at 4.0 s
  (0.2 s after its last word) is read again for 1.1-3.9 s (load 17-21), across the release;
  then 1.1 s of silence waiting and the paste.
  a long utterance also ended where the decoder's own best reading so far ends in a silence of at
  least 0.1 s (or 0.05 s), after 2 s: the fixtures' speech has none there, so nothing changed;
  counting a closing "</s>" as silence cut the digits inside "six": 5 s 0 -> 26 % word errors.
  a long utterance cut at the end of its window at the window's quietest point, the part after it
  fed again as the start of the next one: the passage came in 5-6 s utterances, but in the
  program (load 12-18) 30 s word errors 36.6 -> 44.7 % and release to text 5,417 ms: not kept.
  once the text is awaited, the second reading of an utterance over 8 s gives way too: in the
  program (load 6-10) 30 s word errors 36.6 -> 39.1 %, release to text 4,898 ms (before: 5,386
  at load 7, 10,061 at load 17): not kept.
  a second decoder for second readings: a whole one adds 91 MiB; the library shares only the
  model of words between decoders (ps_set_lm), and one that takes the first's still adds 27 MiB
  (sounds and dictionary) and 44 MiB (its search over the shared model): not tried further.
  why the cuts above cost words: each settled utterance was read again from its own sound
  through a front end started afresh, whose noise estimate then began on speech; a long
  utterance cut at the passage's sentence breaks (80 ms of near silence, 25 dB below the
  utterance's median frame, after 2 s) read 30 s: 28.0 -> 41.9 % word errors in this benchmark.
  Read from the features of one front end over the whole recording, as the file pass has them:
  29.0 %.
  second readings by a reader with a decoder and a thread of its own, from the stream's own
  features, with that cut (kept): the stream never waits for them, and at the end only what is
  still being read is waited for (at most 1.5 s; what is not read by then keeps its live words).
  Release to text here, at rest: 5 s 85-146 ms (before 234-401), 30 s 94-118 ms (before
  3,355), under stress-ng at twice the cores 1,548 ms (before 7,945-23,040); the 30 s passage
  29.0 % word errors at rest, 31.2 % under load (its file pass 32.3 %); final text 29.6 / 26.4
  (file pass 28.2 / 27.3). The reader's decoder costs about 88 MiB while dictations come; it is
  loaded when one starts (about 0.5 s, beside the live words) and let go after 5 min without.
  In the program (bench_dictation_latency, load about 1): 5 s 124-154 ms, 30 s 185-469 ms,
  first dictation 126-138 ms, 30 s word errors 29.0-30.5 % (before 35.5-36.6 %).
  the cut at near silence only once the utterance is 3 s long (not 2 s), and never at frames of
  no sound at all (a dropout): kept, so that a short dictation is read whole; release to text
  here 5 s 92 ms, 30 s 207 ms; the passage 26.9-29.0 %; in the program 30 s 315-465 ms, 31.8-34.4 %.
  at the end, waiting only for the readings of utterances whose live words began with less than
  four fifths of the recording's sound in their mean (the last sentences of a long dictation keep
  their live words unless read by then): release to text here 5 s 1-93 ms, 30 s 12-28 ms, the
  passage 26.9-29.0 %, final text 29.6 / 26.4 (unchanged); in the program 5 s 56-60 ms, 30 s
  61-83 ms, but its 30 s word errors 35.5-35.9 % in three runs (without it, the same day: 5 s
  226 ms, 30 s 518 ms, 31.4 %): through the microphone the live words of those sentences are
  worse than their reading. Not kept.
  the reader reading the open utterance ahead as its features come, while it has nothing else to
  read, with the stream's mean when it starts (again, once caught up, when the stream has heard a
  tenth more): an utterance settled then needs only its last frames and its end (about 6 % of its
  length; 0.2-0.5 s for 3-5 s), and is answered so when it was read ahead with at least nine
  tenths of the sound asked for. Same day, same machine, before / with it: here release to text
  5 s 414 / 150-210 ms, 30 s 1,183 / 1 ms, under stress-ng 7,394 / 3,036-4,800 ms, final text
  32.4 / 29.6-32.4 (cold) and 26.4 / 26.4-28.2 (espeak-ng set); in the program 5 s 222-340 / 77-87 ms,
  30 s 359-1,197 / 81-108 ms, but its 30 s word errors 31.6-32.9 % / 35.1-36.6 % (three runs
  each; nineteen twentieths of the sound instead: 36.8 %): the passage's "book a room for
  the workshop" came out "for that where to shop" in 4 of 5 dictations with the sound of the
  utterance itself short of the mean. With the utterance read once more with all the sound after
  such an answer (the answer standing until then, at most 250 ms past the release): 32.5 %, but
  the reader, now reading most utterances twice, fell behind, and release to text went back to
  1,077 ms. Not kept; a second decoder for the reading ahead would be the next step.
  the same reading ahead on a second decoder and thread of the reader's (loaded when a stream
  starts, let go with the first after five minutes without dictations), which also finishes an
  utterance read ahead once it settles; the reader's decoder reads such an utterance once more
  with all the sound when it was read ahead with less (the answer standing until then; once the
  text is awaited, only while it would be done within 250 ms): kept. Same machine, before (the
  day before) / with it, in the program: 5 s 222-340 / 63-102 ms, 30 s 359-1,197 / 135-775 ms
  (135, 290, 305, 333, 775), 30 s word errors 31.6-32.9 % / 29.5-33.1 % (mean 31.3 of five runs);
  here final text 32.4 / 29.6-32.4 (cold / warm) and 26.4 / 24.5-26.4 (espeak-ng set), under
  stress-ng 7,394 / 2,916-10,753 ms; memory after the first dictation 202 / 294 MiB (the second
  decoder), growth over 50 dictations 1.4 MiB.
  that exact reading let go on only while it would be done within 150 ms of the release instead
  of 250: in the program 30 s 95-248 ms, but word errors 30.8-34.2 % (mean 32.9 of four runs, the
  same day as the five above): not kept.
  under stress-ng at twice the cores the stream fell behind because the reader's two decoders
  slowed it down (they share the processors' caches with it; with them switched off it kept up,
  release to text 3-9 ms in four dictations). Now, while the stream is behind by over a second
  (what is left of the audio being decoded and what came meanwhile; before, only the former),
  the reader waits; once the text is awaited, a reading that would not be done within the wait
  at its pace so far gives way at once rather than at the end of the 1.5 s; and a stream still
  behind then hands the rest to the reader undecoded, each utterance read once and to its end
  (no live words stand for it): kept. Under load, same day, before: 3,171 and 9,678 ms (the
  higher of two dictations); after: 1,562-1,711 ms in four runs; at rest unchanged (final text
  32.4 / 26.4, release to text 5 s 11 ms, 30 s 120 ms). The utterances handed over are read by
  all three decoders (the one reading ahead reads none ahead then): under load 19-22 (stress-ng
  --cpu 24) 8.4-10.5 s with two of them, 2.9-9.2 s with three; at twice the cores then
  1,574-1,755 ms (two runs), the stream not behind at the release.
  the word error rates above streamed each recording as fast as the stream decoded it (about four
  times its pace here); they now stream it at its own pace, as a dictation comes: the engine's
  recordings 32.4 both ways, cold and warm. What the 4.2 points over the file pass are: three
  words at the starts of two recordings. With every utterance settled at the end read again with
  all the recording's sound, however long that takes (a trial, not kept): 31.0, the third
  recording's "unless to be" then read as the file pass reads it ("homeless to be", live "hello
  study"), but its 5.2 s utterance takes 0.7 s to read at the release (the target is 0.25 s); the
  first recording is cut at 4.0 s of 7.1 s, and its first utterance, read with the sound heard by
  then, keeps "but" for "and" and now "watch" for "much" at the cut.
  a stream that starts from its own recording's mean (a trial only: the file pass of the same
  recording run just before its stream): 31.0 on the engine's recordings, the third recording
  then "homeless to be" as the file pass reads it; with the first cut after 5 s instead of 4 s
  too: 28.2, the file pass's own figure. Neither can be had in a dictation, whose mean is known
  only at its end; the warm start (another recording's mean) gives 32.4. Closest to it: the
  decoder's start held back until 0.5 s of sound was heard (1 s at most) and then fed with the
  mean of that sound: 32.4 (first cut after 4 s), 29.6 (after 5 s); until 1 s of sound (1.5 s at
  most), after 5 s: 31.0. The third recording keeps "hello study" each time, and the live words
  would start up to a second late: not kept. The first cut after 5 s alone: 31.0.
  a last utterance read ahead taken at the end up to 6 or 8 s long (now 4): unchanged; the third
  recording's 5.2 s utterance was still being read ahead 715 ms after the release, and its end
  alone (the decoder's second pass over the whole utterance) took 476 ms at rest.
  the reader's decoder that reads ahead without its second passes (-fwdflat no -bestpath no), so
  that an utterance read ahead ends at once: that decoder cannot score features given a piece at a
  time ("Frame 2 outside queue of 10 frames"), final text 46.5: not kept.
  what the three words over the file pass hang on, decoding the recordings alone with a chosen
  mean: the third recording opens "homeless to be" (the file pass's reading) only with the mean of
  at least 450 of its 529 frames, "hello study" with 400 or fewer, with or without a prior of the
  recordings before; the first recording's first 4 s open "and" only with the mean of all its 709
  frames ("but" with 600). A reading that waits for that mean takes 1.1-2.3 s after the release.
  the first pass is where the time goes: with -pl_window 0 (which the first pass alone needs when
  fed a piece at a time) both passes took 9.7 s for the five recordings, the first alone
  (-fwdflat no) 8.4 s; -maxhmmpf 5000: the file pass 28.2 / 27.3 at a real-time factor of 0.24 (0.30 before),
  but the live stream's final text on the espeak-ng set 30.9 (24.5 before): not kept; -maxhmmpf
  3000: 28.2 / 31.8; 2000: 29.6 / 33.6.
  the second pass, at the end of an utterance, scores its frames again: with the model's means
  moved by the difference between the mean the frames were normalised with and another, it
  scores them as if normalised by that other mean (the third recording, first pass by the mean
  of its first second or of another recording, the end moved to its own mean: "homeless to be",
  as the file pass). Kept: a stream's frames stay normalised by its start, its normalisation
  follows the recording's mean by moving the model (every 0.25 s of sound, about 5 ms each), and
  every utterance's end is scored by the mean of all the sound heard so far: the engine's
  recordings 32.4 -> 29.6 cold and warm (four runs each: the third recording now reads as the
  file pass; the first keeps "but", settled at 4 s with the mean of 4 s); the espeak-ng set
  24.5-30.0 cold and 22.7-24.5 warm in three runs, and 22.7 both once the frames' normalisation
  was also set back to the start after each utterance's end, where the decoder resets it (before,
  the same day, 24.5 and 22.7; earlier 22.7-30.0). Release to text at rest, medians of three: 5 s
  19-145 ms in eleven runs and 451-480 ms in two (not traced; a traced 145 ms waited for the
  reader's reading of the first utterance), 31 ms with the reset (the code before, alternating with it: 12-18 ms);
  30 s 9-25 ms; under stress-ng at twice the cores 1,862-2,021 ms.
  with the utterance's end scored so, where a long utterance is cut (final text, cold / warm):
    the defaults again (after 4 s, quiet window 2.5 s), two runs: the engine's recordings 29.6 /
    29.6 both; the espeak-ng set 24.5 / 30.0 and (with the release figures) its spread above
    after 5 s, window 2.5 s: 29.6 / 29.6, 24.5 / 30.0;  after 5 s, window 1.5 s: 29.6, 22.7 / 22.7
    after 4 s, window 1.5 s, four runs: the engine's recordings 28.2 / 28.2 in all four (the file
    pass's; the first recording still opens "but"); the espeak-ng set 24.5 / 24.5, 26.4 / 24.5,
    28.2 / 30.0, 28.2 / 30.0;  window 2 s: 29.6, 30.0 / 24.5;  window 1 s: 28.2, 21.8 / 28.2
    Not taken yet: the espeak-ng set's spread from run to run (the reader's timing) is as wide as
    any difference, and release to text under load was not yet told apart (runs one after another
    inherit the load of the one before: 3.6-8.5 s for both; alone, one run each at rest: the
    defaults 2,105 ms, 5 s 149 ms, 30 s 34 ms; window 1.5 s 2,522 ms, 5 s 20 ms, 30 s 33 ms); the
    espeak-ng set's mean over those runs is if anything worse with it (26.8 / 27.3 against
    24.5 / 30.0 today and 22.7-30.0 before).
  the espeak-ng set's spread, traced: an utterance read again with more sound stopped for a first
  reading (often one the decoder reading ahead then finished itself) and was given up until the
  stream settled another utterance, by when a first reading came again: the passage's opening kept
  the reading with 10.8 s of sound in the 30.0 run, 21.2 s in the 22.7 one. Kept: it is put back
  and read right after the first reading. Final text, seven runs of the set: 24.5 in six, 28.2
  in one (the same day before it: 30.0, 22.7, 24.5); the engine's recordings 29.6 in all four, as
  before. Release to text, 5 s dictation, medians of three, that day (a slower machine than
  before: the defaults' own 177-1,316 ms in four runs): 304-887 ms in ten runs; 30 s 533-810 ms.
    with it, the quiet window 1.5 s again: the engine's recordings 28.2 in all four; the espeak-ng
    set 24.5 in three, 28.2 in one. Not taken: release to text of the 5 s dictation was not told
    apart from the machine's spread that day (199-913 ms in four runs).
  a reading ahead that answers for an utterance with three quarters of its sound (now nineteen
  twentieths), started again only below that: the 5 s dictation's medians 66-317 ms against
  320-521 ms in three runs each, but the engine's recordings 31.0 cold (first answers with less
  sound stand where the reading with all of it was not done in time): not kept.
  release to text under stress-ng at twice the cores, alone at rest, three runs each (median of
  two dictations): with the put-back 1,882, 1,549 and 8,692 ms, without 981, 3,116 and 7,126 ms:
  as wide a spread either way; the slow runs fall behind in the second utterance and hand the
  rest over at the release, whose 2.9 s utterance then takes 4 s to read on that machine.
  the 5 s dictation's spread (medians 22-636 ms in thirteen runs, 241 ms their median), traced: its
  3.4 s first utterance was read ahead with 76-94 % of the sound the stream asked for at the
  settling (the mean moves fastest early in a recording), so the reader's decoder read it whole,
  and the text waited for what was left of that (0.9-1.7 s) at the release; at times the reading
  ahead had started again with all of it, but was not yet marked open during its first step and
  was read whole beside it. Kept: what was read ahead with half the sound or more is finished
  by that decoder for an interim answer, which stands at the release when read with four fifths
  of it or more (the whole reading then goes on 250 ms at most); a reading ahead is open from its
  first step. Medians of three: 26-94 ms in seven runs (43 ms their median); 30 s 18-511 ms in
  eight (43 ms; before 9-277 ms, 25 ms: its last utterance, settled 0.8 s before the release, is
  read from its start by either decoder when the reading ahead had just started again); final text 29.6 /
  24.5 cold and warm in two runs, as before; under stress-ng at twice the cores 1,384-5,025 ms
  in six runs (the day before, without it: 981-8,692 ms in six), as wide a spread.
    with it, the utterances handed over at the release cut at a quiet point after a second
    (rather than four) so that the three decoders share them: under stress-ng 1,891-4,497 ms in
    three runs; the quietest point of half a second of a synthesised voice is a silent gap, so a
    2.9 s utterance was cut 2.4 + 0.5 s and still read by one decoder. Not kept.
  the 30 s dictation's slow runs, traced: late in a recording the stream hears a twentieth more
  sound every second or so, and the reading ahead started again from the utterance's start each
  time it caught up, up to 5.2 s into a 5.7 s utterance, so that at the settling 0.1-1.2 s of it
  had been read and finishing it took 0.9-2.5 s. Kept: an utterance read ahead three seconds with
  a mean of ten seconds of sound or more is not started again (earlier the mean moves fast, and
  without it the engine's recordings went 29.6 -> 33.8 in two runs: the opening utterances'
  answers were read with too little of it); and a reading whose utterance has an answer already,
  judged by its pace, counts its end (a fifth of the time its frames take): such readings, waited
  for 250 ms, had overrun that by 50-110 ms. Counted for first readings too, the espeak-ng set's
  warm final text came out 28.2 in three runs of five (the code before: one in five): not kept.
    with it, reading ahead until the mean has heard a ninth more (rather than a twentieth) and
    answering from what was read with four fifths (rather than nineteen twentieths): a reading
    ahead still started again just before the settling (at 3.4 of 3.8 s, 5.2 of 5.7 s); 5 s
    dictation 217 ms, 30 s 38 ms in one run. Not kept.
    with it, once the stream is to hand the rest over, utterances cut at a quiet point after a
    second (the quietest of the next half second, or a gap 20 dB under the utterance's median),
    the one under way too: under stress-ng at twice the cores 5,631, 2,524, 7,510 and 4,440 ms in
    four runs (without it that day 7,610 ms): the stream was still 3-5 s behind at the release,
    and the handed-over pieces were read at under the pace of speech. Not kept.
  under load, traced: the live stream fell 1.5-11 s behind by the release and finished the
  utterance under way alone before handing the rest over, and the pieces handed over (up to 4.8 s)
  were read at 1.5-2.2 times the pace of speech each. Kept: once the stream is to hand the rest
  over, the utterance under way ends where the stream has decoded it; the pieces handed over end
  at the pauses that end a long utterance once a second long (not four); and each decoder takes
  the longest piece waiting first. Under stress-ng at twice the cores (load 14) 1,966 ms in one
  run against 1,336 and 1,497 without that day (the stream mostly under a second behind there);
  with eight more busy processes (load 18-25) 5,553 and 5,707 ms against 5,334-8,619 ms in four
  runs without; at rest 5 s 192 ms, 30 s 12 ms. The passage's words under load about as wrong
  either way (31-43 %).
    with it, the pieces handed over also cut at the next point nearly as quiet as the quietest of
    the half second after their first second: 4,716-5,710 ms in four runs with eight more busy
    processes, but the engine's recordings, handed over from 1.8 s on, read 15 words of 46 wrong
    (8 with pauses only): cuts inside words. Not kept.
  earlier utterances read again once the stream has heard one and a half times their sound (not
  twice), for the engine's first recording's "but" (which only the mean of all its 7.1 s reads as
  "and"): such readings are asked for when an utterance settles, and that recording's second one
  settles at its end, so it stayed (29.6 / 29.6; the espeak-ng set 22.7 / 22.7, in the spread of
  the code kept). Not kept.
)";

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the benchmarks run, as their event loops and child processes rely on it.
    QCoreApplication app(argc, argv);
    // Takes the library's own options, such as a filter, out of the arguments; the benchmarks a
    // filter leaves out are not run and add nothing to `summary`.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Null when no benchmark that ran asked for the shared model. Otherwise the folder has to be
    // removed by hand, because the object is not destroyed and QTemporaryDir's destructor, which
    // would do it, does not run.
    if (sharedSpeech)
        sharedSpeech->dir.remove();
    // Written with `fputs` because the text is full of % signs, which `printf` would take for
    // format directions.
    std::fputs(kSettingsTried, stdout);
    // Only benchmarks that compare runs fill the map, so the heading is left out when none of them
    // ran. The lines come sorted by name, which puts the figures of one set or one dictation
    // together.
    if (!summary.empty()) {
        std::printf("side by side:\n");
        for (const auto& [what, value] : summary)
            std::printf("  %-92s %8.1f\n", qPrintable(what), value);
    }
    return 0;
}
