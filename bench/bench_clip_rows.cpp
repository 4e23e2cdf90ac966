// Building the chooser's rows from a full history, as every opening of the latched chooser and
// every key stroke in its search field does: from a day's 500 clips, and from a long history of
// 25,000 kept clips.

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Fake/FakeProgramDirectory.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellCore/ClipDigest.h"
#include "StashwellCore/ClipStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

ClipSnapshot snapshot(std::vector<ClipItem> items, const QDateTime& at, QString source)
{
    return ClipSnapshot { std::move(items), at, std::move(source) };
}

// 500 records as a day of work leaves them: mostly text from a few programs, some links and
// code, and a few file clips whose files the rows check.
void fillHistory(ClipStore& store, const QTemporaryDir& dir, const QDateTime& start)
{
    const QStringList sources { QStringLiteral("org.kde.kate"), QStringLiteral("firefox"),
        QStringLiteral("org.gnome.Terminal"), QStringLiteral("thunderbird") };
    for (int i = 0; i < 500; ++i) {
        const QDateTime at = start.addSecs(i);
        std::vector<ClipItem> items;
        if (i % 50 == 0) {
            const QString path = dir.filePath(QStringLiteral("file-%1.txt").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
            items.push_back(ClipItem { { { QStringLiteral("public.file-url"),
                QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() } } });
        } else {
            QString text = i % 7 == 0 ? QStringLiteral("https://larkwen.dev/notes/%1").arg(i)
                : i % 5 == 0          ? QStringLiteral("func item%1() {\n    return %1\n}").arg(i)
                             : QStringLiteral("Clip %1: meeting notes about the quarterly budget").arg(i);
            items.push_back(ClipItem { { { QStringLiteral("public.utf8-plain-text"), text.toUtf8() } } });
        }
        store.capture(snapshot(std::move(items), at, sources.at(i % sources.size())), at);
    }
}

// Grows the day's history the store wrote to `count` kept clips: each further record is one of
// the store's own, saved (the retention keeps saved clips at any count), under a new id and
// content digest, and pointing at the same payloads. Written in the store's own format.
void growHistory(const QString& folder, int count)
{
    const QString path = folder + QStringLiteral("/history.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray day
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("records")).toArray();
    file.close();
    QJsonArray records = day;
    for (int i = int(day.size()); i < count && !day.isEmpty(); ++i) {
        auto record = ClipRecord::fromJson(day.at(i % day.size()).toObject());
        if (!record)
            return;
        record->id = QUuid::createUuid();
        record->fingerprint = ClipDigest::of(QByteArray::number(i));
        record->isSaved = true;
        if (record->kind == ClipKind::text)
            record->preview = QStringLiteral("Kept %1: %2").arg(i).arg(record->preview);
        records.append(record->toJson());
    }
    const QJsonObject manifest { { QStringLiteral("version"), 1 }, { QStringLiteral("records"), records } };
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

// Arguments: the number of clips kept; whether a search is typed (else the chooser just opens).
void BM_BuildRowsOfFullHistory(benchmark::State& state)
{
    QTemporaryDir dir;
    Platform::ManualClock clock;
    Platform::TypedSettings defaults(
        QStringLiteral("dev.larkwen.stashwell"), dir.filePath(QStringLiteral("config")));
    Platform::FakeProgramDirectory programs;
    programs.installProgram(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
    programs.installProgram(QStringLiteral("firefox"), QStringLiteral("Firefox"));
    Platform::FakeAccessibility accessibility;
    Platform::FakeLoginItems loginItems;
    const QString folder = dir.filePath(QStringLiteral("Stashwell"));
    {
        ClipStore store(folder, ClipStoreConfiguration::standard(7, {}));
        fillHistory(store, dir, clock.wallNow());
    }
    growHistory(folder, int(state.range(0)));
    ClipAppModel model(ClipAppModelServices { clock, defaults, programs, accessibility, loginItems }, folder);
    while (model.isOpening())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (state.range(1))
        model.setQuery(QStringLiteral("budget 42"));
    for (auto _ : state) {
        model.refresh();
        benchmark::DoNotOptimize(model.items().size());
    }
    state.counters["rows"] = double(model.items().size());
    state.counters["clips"] = double(model.store() ? model.store()->records().size() : 0);
}
BENCHMARK(BM_BuildRowsOfFullHistory)
    ->ArgsProduct({ { 500, 25000 }, { 0, 1 } })
    ->ArgNames({ "clips", "search" })
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
