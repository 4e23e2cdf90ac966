// The clipboard history's hot paths: recording a large text into a full history, opening a full
// history from disk, and searching it as the chooser does on every key stroke.

#include "StashwellCore/ClipStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString kUtf8 = QStringLiteral("public.utf8-plain-text");
const QDateTime kStart(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

ClipSnapshot textSnapshot(const QByteArray& text, const QDateTime& at)
{
    return ClipSnapshot { { ClipItem { { ClipRepresentation { kUtf8, text } } } }, at,
        QStringLiteral("org.kde.kate") };
}

// 500 records of a few hundred bytes of text each, as a day of copying leaves them.
void fillHistory(ClipStore& store)
{
    for (int i = 0; i < 500; ++i) {
        const QByteArray text = QStringLiteral("Clip %1: meeting notes about the quarterly budget, item %1, "
                                               "with some longer explanation that a user copied from a mail.")
                                    .arg(i)
                                    .toUtf8()
                                    .repeated(3);
        store.capture(textSnapshot(text, kStart.addSecs(i)), kStart.addSecs(i));
    }
}

void BM_RecordOneMegabyteTextIntoFullHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    ClipStore store(dir.path(), ClipStoreConfiguration::standard(30, {}));
    fillHistory(store);
    QByteArray big(1024 * 1024, 'x');
    qint64 n = 0;
    for (auto _ : state) {
        // Fresh content every round, so each round hashes, writes a blob and commits.
        big.replace(0, 16, QByteArray::number(n).rightJustified(16, '0'));
        const QDateTime at = kStart.addSecs(1000 + n++);
        benchmark::DoNotOptimize(store.capture(textSnapshot(big, at), at));
    }
    state.SetBytesProcessed(state.iterations() * big.size());
}
BENCHMARK(BM_RecordOneMegabyteTextIntoFullHistory)->Unit(benchmark::kMillisecond);

void BM_OpenFullHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        ClipStore store(dir.path(), ClipStoreConfiguration::standard(30, {}));
        fillHistory(store);
    }
    for (auto _ : state) {
        ClipStore store(dir.path(), ClipStoreConfiguration::standard(30, {}));
        benchmark::DoNotOptimize(store.records().size());
    }
}
BENCHMARK(BM_OpenFullHistory)->Unit(benchmark::kMillisecond);

void BM_SearchFullHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    ClipStore store(dir.path(), ClipStoreConfiguration::standard(30, {}));
    fillHistory(store);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.search(QStringLiteral("budget 42 mail"), false));
}
BENCHMARK(BM_SearchFullHistory)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
