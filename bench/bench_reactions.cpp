// The reactions panel lists emoji on every keystroke and tab change, and validates every GIF
// before it is pasted: these are the paths a user waits on.
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionEmojiPresentation.h"
#include "StashwellCore/ReactionPastePayload.h"

#include <QString>
#include <benchmark/benchmark.h>

static void ParseCatalogue(benchmark::State& state)
{
    const QString text
        = QString::fromUtf8(ReactionEmojiCatalogText::text, qsizetype(ReactionEmojiCatalogText::size));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReactionEmojiCatalog::parse(text));
}
BENCHMARK(ParseCatalogue);

static void SearchWholeCatalogue(benchmark::State& state)
{
    const auto& all = ReactionEmojiCatalog::all();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReactionEmojiPresentation::items(all, {}, {}, QStringLiteral("cat"), QStringLiteral("All")));
}
BENCHMARK(SearchWholeCatalogue);

static void ListOneGroup(benchmark::State& state)
{
    const auto& all = ReactionEmojiCatalog::all();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReactionEmojiPresentation::items(all, {}, {}, QString(), QStringLiteral("People")));
}
BENCHMARK(ListOneGroup);

// A GIF of the largest allowed frame count, checked without decoding a pixel.
static void ValidateThousandFrameGIF(benchmark::State& state)
{
    QByteArray gif("GIF89a");
    gif.append(QByteArray("\x40\x00\x40\x00\x80\x00\x00", 7));
    gif.append(QByteArray("\0\0\0\xFF\xFF\xFF", 6));
    for (int i = 0; i < 1000; ++i) {
        gif.append(QByteArray("\x2C\0\0\0\0\x40\x00\x40\x00\x00", 10));
        gif.append(QByteArray("\x02\x01\x2C\x00", 4));
    }
    gif.append(char(0x3B));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReactionPastePayload::validate(gif));
}
BENCHMARK(ValidateThousandFrameGIF);

BENCHMARK_MAIN();
