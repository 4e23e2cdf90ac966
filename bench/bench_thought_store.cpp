// Every change of a thought rewrites the whole list, and the outbox asks for expired thoughts
// once a second: both must stay cheap for a long history.

#include "Quillvox/Models/Thought.h"
#include "Quillvox/Store/OutboxAgeClock.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QList<Quillvox::Thought> history(int count)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    QList<Quillvox::Thought> thoughts;
    for (int i = 0; i < count; ++i) {
        Quillvox::Thought thought;
        thought.id = QUuid::createUuid();
        thought.createdAt = start.addSecs(-60 * i);
        thought.updatedAt = thought.createdAt;
        thought.readyAt = thought.createdAt.addSecs(4);
        thought.transcript
            = QStringLiteral("Remember to send the quarterly numbers to Dana before Friday, number %1")
                  .arg(i);
        thought.duration = 4.2;
        thought.state = Quillvox::ThoughtState::ready;
        thought.audioRelativePath
            = thought.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
        thought.localeIdentifier = QStringLiteral("en_US");
        thoughts.append(thought);
    }
    return thoughts;
}

void BM_EncodeList(benchmark::State& state)
{
    const auto thoughts = history(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Quillvox::Thought::encodeList(thoughts));
}
BENCHMARK(BM_EncodeList)->Arg(100)->Arg(1000)->Arg(5000);

void BM_DecodeList(benchmark::State& state)
{
    const QByteArray data = Quillvox::Thought::encodeList(history(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(Quillvox::Thought::decodeList(data));
}
BENCHMARK(BM_DecodeList)->Arg(100)->Arg(1000)->Arg(5000);

void BM_ExpiredOutboxIDs(benchmark::State& state)
{
    const auto thoughts = history(static_cast<int>(state.range(0)));
    Quillvox::OutboxAgeClock clock;
    const QDateTime now(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    double uptime = 1000;
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.expired(thoughts, 300, now, uptime += 1));
}
BENCHMARK(BM_ExpiredOutboxIDs)->Arg(100)->Arg(1000)->Arg(5000);

// One change as the user makes it: find, change, sort, write atomically.
void BM_TogglePinnedWritesTheList(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto thoughts = history(static_cast<int>(state.range(0)));
    QFile file(dir.filePath(QStringLiteral("thoughts.json")));
    file.open(QIODevice::WriteOnly);
    file.write(Quillvox::Thought::encodeList(thoughts));
    file.close();
    Quillvox::ThoughtStore store({}, dir.path(), 0.0);
    const QUuid id = thoughts.at(thoughts.size() / 2).id;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.togglePinned(id));
}
BENCHMARK(BM_TogglePinnedWritesTheList)->Arg(100)->Arg(1000);

// A long-kept history as it lies on disk between two runs: the newest few in the outbox, the
// rest archived, every recording within the retention time.
QList<Quillvox::Thought> settledHistory(int count)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Quillvox::Thought> thoughts = history(count);
    for (int i = 0; i < thoughts.size(); ++i) {
        Quillvox::Thought& thought = thoughts[i];
        thought.createdAt = now.addSecs(-10 * (i + 1));
        thought.updatedAt = thought.createdAt;
        thought.readyAt = thought.createdAt.addSecs(4);
        if (i >= 3)
            thought.isArchived = true;
    }
    return thoughts;
}

// From the program's start until a dictation can begin, as far as the thoughts are concerned:
// the store reads "thoughts.json", repairs what a crash left and applies the audio retention,
// as the program does before it takes the shortcut. The rest of the start does not depend on
// the history's length.
void BM_StartToFirstDictation(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray data = Quillvox::Thought::encodeList(settledHistory(static_cast<int>(state.range(0))));
    const QString path = dir.filePath(QStringLiteral("thoughts.json"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        file.close();
        state.ResumeTiming();
        Quillvox::ThoughtStore store({}, dir.path(), 300.0);
        store.pruneAudio(30, QDateTime::currentDateTimeUtc());
        if (store.loadError())
            state.SkipWithError(qPrintable(store.loadError()->description));
        benchmark::DoNotOptimize(store.thoughts().size());
    }
    state.counters["file_mb"] = data.size() / 1e6;
}
BENCHMARK(BM_StartToFirstDictation)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
