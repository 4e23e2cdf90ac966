// What each program of the family keeps in memory while it waits, with the other two running
// beside it as they run for a user (one home, one family link, the dictation program first and
// so the broker, its speech model installed): private memory (pages no other process shares),
// resident and proportional (shared pages divided among their users) memory, once each
// program's memory has held still for two seconds.
#include "tests/Clipboard/StashwellProcessFixture.h"
#include "tests/Dictation/QuillvoxProcessFixture.h"
#include "tests/SnaprillDesktop/SnaprillProcessFixture.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, ProcessMemory> idle;

void BM_FamilyIdleMemory(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("user"));
        QuillvoxUnderTest quillvox(root);
        StashwellUnderTest stashwell(root, QProcessEnvironment::systemEnvironment());
        SnaprillUnderTest snaprill(root);
        if (const auto failed = quillvox.installSpeechModel()) {
            state.SkipWithError(failed->toStdString().c_str());
            return;
        }
        quillvox.writeSettings(false, false);
        stashwell.writeSettings();
        snaprill.writeSettings();
        const std::vector<std::pair<std::string, ProgramUnderTest*>> programs { { "quillvox", &quillvox },
            { "stashwell", &stashwell }, { "snaprill", &snaprill } };
        for (const auto& [name, program] : programs) {
            if (const auto failed = program->start()) {
                state.SkipWithError(failed->toStdString().c_str());
                return;
            }
        }
        if (!quillvox.waitForLine(QStringLiteral("took the mouse hold"), 0, 30000)) {
            state.SkipWithError("the family never handed the dictation program the hold");
            return;
        }
        for (const auto& [name, program] : programs) {
            if (const auto memory = program->settledMemory(2000, 60000)) {
                idle[name] = *memory;
                state.counters[name + "_private_MiB"] = double(memory->privateMemory) / 1024;
                state.counters[name + "_rss_MiB"] = double(memory->rss) / 1024;
                state.counters[name + "_pss_MiB"] = double(memory->pss) / 1024;
            }
        }
    }
}
BENCHMARK(BM_FamilyIdleMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, memory] : idle)
        std::printf("%s idle with the family running: private %.1f MiB, RSS %.1f MiB, PSS %.1f MiB\n",
            name.c_str(), double(memory.privateMemory) / 1024, double(memory.rss) / 1024,
            double(memory.pss) / 1024);
    return 0;
}
