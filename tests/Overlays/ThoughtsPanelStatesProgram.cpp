// Shows the Thoughts panel as the program does, over a library of a few hundred thoughts, driven
// line by line from standard input so that a test can look at each state on a display of its own:
//   recent | library | narrow | query TEXT | select N | delete | error | minimized
// After each command, once the panel has settled, it answers on standard output:
//   ready COMMAND
//   thoughts X Y W H VISIBLE
// with the window's geometry in top-left screen coordinates.
#include "OverlayStage.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

using namespace Quillvox;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<Thought> seeded = OverlayStage::sampleThoughts(300);
    // One with a recording that is no longer on the disk.
    seeded[1].audioRelativePath
        = seeded[1].id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    OverlayStage stage(seeded);
    OverlayCoordinator& overlays = stage.overlays;
    ThoughtsPanelController& panel = overlays.thoughtsPanel();
    auto* window = dynamic_cast<FlowOverlayPanel*>(overlays.stackPanel());
    if (!window) {
        std::fprintf(stderr, "no Thoughts panel window\n");
        return 1;
    }

    QTimer settled;
    settled.setSingleShot(true);
    QString current = QStringLiteral("start");
    int framesSince = 0;
    int waits = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&framesSince] { ++framesSince; }, Qt::QueuedConnection);
    QObject::connect(&settled, &QTimer::timeout, [&] {
        if (framesSince == 0 && current != QStringLiteral("minimized") && ++waits < 50) {
            settled.start(100);
            return;
        }
        waits = 0;
        const QRect g = window->geometry();
        std::printf("ready %s\nthoughts %d %d %d %d %d\n", qPrintable(current), g.x(), g.y(), g.width(),
            g.height(), window->isVisible() ? 1 : 0);
        std::fflush(stdout);
    });

    auto resizeTo = [&](double width, double height) {
        const QRectF frame = window->frame();
        window->setFrame(QRectF(frame.x(), frame.y() + frame.height() - height, width, height));
    };

    StageCommands commands([&](const QString& command, const QString& rest) {
        if (command == QStringLiteral("recent")) {
            overlays.presentation().setLibraryExpanded(false);
            overlays.revealForActivity();
        } else if (command == QStringLiteral("library")) {
            overlays.presentation().setLibraryExpanded(true);
            overlays.revealForActivity();
            resizeTo(660, 450);
        } else if (command == QStringLiteral("narrow")) {
            overlays.presentation().setLibraryExpanded(true);
            overlays.revealForActivity();
            resizeTo(499, 520);
        } else if (command == QStringLiteral("query")) {
            panel.setQuery(rest);
        } else if (command == QStringLiteral("select")) {
            const auto& entries = panel.rowModel().entries();
            const int row = rest.toInt();
            if (row >= 0 && row < entries.size())
                panel.clickRow(entries[row].id.toString(QUuid::WithoutBraces));
        } else if (command == QStringLiteral("delete")) {
            panel.perform(panel.readerID(), int(ThoughtAction::Kind::remove));
        } else if (command == QStringLiteral("error")) {
            panel.cancelDelete();
            panel.setQuery(QString());
            // The second thought's recording is missing: playing it fails.
            panel.perform(
                seeded[1].id.toString(QUuid::WithoutBraces), int(ThoughtAction::Kind::togglePlayback));
        } else if (command == QStringLiteral("minimized")) {
            panel.dismissError();
            overlays.minimize();
        }
        current = command;
        framesSince = 0;
        settled.start(900);
    });
    return application.exec();
}
