// Opening a settings file at its size limit, as each program does on the main thread at start for
// its own settings and the family's.

#include "Platform/TypedSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kLimit = Platform::TypedSettings::kMaximumBytes;

// Fills the domain's file with values of every kind the settings keep, through the settings'
// own writer, until it is within 16 KiB of the limit.
void fillToTheLimit(const QString& folder, const QString& domain)
{
    Platform::TypedSettings settings(domain, folder);
    const QString file = settings.fileName();
    for (int batch = 0;; ++batch) {
        for (int i = 0; i < 100; ++i) {
            const QString key = QStringLiteral("entry-%1-%2").arg(batch).arg(i);
            switch (i % 4) {
            case 0:
                settings.setValue(
                    key, QStringLiteral("a value a user might have typed into a field, %1").arg(i));
                break;
            case 1:
                settings.setValue(
                    key, QStringList { QStringLiteral("org.example.Editor"), QStringLiteral("firefox") });
                break;
            case 2:
                settings.setValue(
                    key, QVariantMap { { QStringLiteral("x"), 12.5 }, { QStringLiteral("on"), true } });
                break;
            default:
                settings.setValue(key, qint64(i) * 1000003);
                break;
            }
        }
        // A batch that would take the file past the limit is not written.
        if (!settings.sync() || QFileInfo(file).size() > kLimit - 16 * 1024)
            return;
    }
}

void BM_OpenSettingsAtTheirLimit(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString domain = QStringLiteral("dev.larkwen.bench");
    fillToTheLimit(dir.path(), domain);
    qint64 bytes = 0;
    for (auto _ : state) {
        Platform::TypedSettings settings(domain, dir.path());
        benchmark::DoNotOptimize(settings.stringValue(QStringLiteral("entry-0-0")));
        bytes = QFileInfo(settings.fileName()).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_OpenSettingsAtTheirLimit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
