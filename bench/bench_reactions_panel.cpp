// The reactions panel on a display: from the shortcut's press to the panel drawn with the
// catalogue loaded, a keystroke in the emoji search to the grid redrawn, and one step of
// scrolling the whole emoji grid to the next frame (software renderer, as under Xvfb).

#include "Platform/Fake/FakeHttpTransport.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellCore/ReactionStore.h"
#include "StashwellUI/QuickReactionsPanel.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Stashwell_UIPlugin)

namespace {

struct Panel {
    QTemporaryDir dir;
    Platform::ManualClock clock;
    Platform::FakeSecretStore secrets;
    Platform::FakeHttpTransport transport;
    Platform::TypedSettings defaults { QStringLiteral("dev.larkwen.stashwell"), dir.filePath(QStringLiteral("config")) };
    Platform::FakePanelWindows panels;
    std::unique_ptr<ReactionStore> store
        = std::move(ReactionStore::open(dir.filePath(QStringLiteral("reactions.json")))).value();
    ReactionController controller { *store, ReactionControllerServices { clock, secrets, transport, defaults } };
    ReactionRoot root { controller };
    StashwellUI::QuickReactionsPanel window { root, panels };

    QQuickItem* picker() const { return qvariant_cast<QQuickItem*>(window.content()->property("picker")); }
    // What the user sees next: the scene laid out and drawn.
    void drawn() { window.window()->grabWindow(); }
    void show()
    {
        controller.open();
        window.setFrame(QRectF(60, 20, 468, 740));
        window.orderFront();
        drawn();
    }
};

void PanelShownAfterTheShortcut(benchmark::State& state)
{
    Panel panel;
    panel.show();
    for (auto _ : state) {
        panel.window.orderOut();
        panel.controller.close();
        QCoreApplication::processEvents();
        panel.show();
    }
}
BENCHMARK(PanelShownAfterTheShortcut)->Unit(benchmark::kMillisecond);

// The floor under the two figures below: drawing and reading back the unchanged panel.
void DrawUnchangedPanel(benchmark::State& state)
{
    Panel panel;
    panel.show();
    for (auto _ : state)
        panel.drawn();
}
BENCHMARK(DrawUnchangedPanel)->Unit(benchmark::kMillisecond);

void EmojiSearchKeystroke(benchmark::State& state)
{
    Panel panel;
    panel.show();
    const QStringList typed { QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("thu"), QStringLiteral("thum"),
        QStringLiteral("thumb"), QStringLiteral("thumbs") };
    int i = 0;
    for (auto _ : state) {
        panel.picker()->setProperty("emojiQuery", typed[i++ % typed.size()]);
        panel.drawn();
    }
}
BENCHMARK(EmojiSearchKeystroke)->Unit(benchmark::kMillisecond);

// Each iteration scrolls the "All" grid one row on and draws the frame; the p99 is the slowest
// frame but one in a hundred.
void ScrollWholeEmojiGrid(benchmark::State& state)
{
    Panel panel;
    panel.show();
    QQuickItem* grid = qvariant_cast<QQuickItem*>(panel.picker()->property("emojiGrid"));
    const qreal end = grid->property("contentHeight").toReal() - grid->height();
    qreal y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        y = y + 37 > end ? 0 : y + 37;
        const auto start = std::chrono::steady_clock::now();
        grid->setProperty("contentY", y);
        panel.drawn();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty())
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}
BENCHMARK(ScrollWholeEmojiGrid)->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
