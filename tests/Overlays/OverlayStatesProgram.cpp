// Shows the dictation overlays as the program does, driven line by line from standard input, so
// that a test can look at each state on a display of its own:
//   idle | arming | recording WORDS | receipt FAILURE NOTE TEXT | finishing | hidden | shown
//   thoughts N (N more dictations turn ready, their bubbles over) | bubble U (a dictation turns
//   ready; its bubble is held at U, 0…1, of its flight until the next command)
// After each command, once the panels have settled, it answers on standard output:
//   ready COMMAND
//   pill X Y W H VISIBLE
//   receipt X Y W H VISIBLE
//   tab X Y W H VISIBLE
//   bubble X Y W H VISIBLE
// with window geometry in top-left screen coordinates.
#include "OverlayStage.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

using namespace Quillvox;

namespace {

void report(const char* name, OverlayPanel* panel)
{
    auto* window = dynamic_cast<FlowOverlayPanel*>(panel);
    const QRect g = window ? window->geometry() : QRect();
    std::printf("%s %d %d %d %d %d\n", name, g.x(), g.y(), g.width(), g.height(),
        window && window->isVisible() ? 1 : 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    OverlayStage stage;
    AppModel& model = stage.model;
    OverlayCoordinator& overlays = stage.overlays;

    // Ready once every fade and the bubble's opening are over and the panels have drawn since
    // the command (a slow start may take longer than the fades).
    QTimer settled;
    settled.setSingleShot(true);
    settled.setInterval(900);
    QString current = QStringLiteral("idle");
    int framesSince = 0;
    int waits = 0;
    for (OverlayPanel* panel :
        { overlays.pebblePanel(), overlays.receiptPanel(), overlays.edgeTabPanel(), overlays.handoffPanel() })
        if (auto* window = dynamic_cast<FlowOverlayPanel*>(panel))
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window, [&framesSince] { ++framesSince; },
                Qt::QueuedConnection);
    QObject::connect(&settled, &QTimer::timeout, [&] {
        // A state that draws nothing new is ready after five more seconds at the most.
        if (framesSince == 0 && current != QStringLiteral("hidden") && ++waits < 50) {
            settled.start(100);
            return;
        }
        waits = 0;
        std::printf("ready %s\n", qPrintable(current));
        report("pill", overlays.pebblePanel());
        report("receipt", overlays.receiptPanel());
        report("tab", overlays.edgeTabPanel());
        report("bubble", overlays.handoffPanel());
        std::fflush(stdout);
    });

    StageCommands commands([&](const QString& command, const QString& rest) {
        stage.freeze(false);
        if (command == QStringLiteral("idle")) {
            model.clearReceipt();
            model.setFinishing(false);
            model.setCaptureState(CaptureState::idle());
        } else if (command == QStringLiteral("arming")) {
            model.setCaptureState(CaptureState::arming());
            overlays.show();
        } else if (command == QStringLiteral("recording")) {
            model.setCaptureState(CaptureState::recording(QDateTime::currentDateTimeUtc()));
            model.setElapsed(12.4);
            model.setAudioLevel(0.6);
            model.setLiveTranscript(rest);
        } else if (command == QStringLiteral("receipt")) {
            const bool failure = rest.section(QLatin1Char(' '), 0, 0) == QStringLiteral("1");
            const bool note = rest.section(QLatin1Char(' '), 1, 1) == QStringLiteral("1");
            model.setCaptureState(CaptureState::idle());
            // A failure that cannot be recovered stays until dismissed; the test looks long
            // before a success's countdown ends.
            model.showReceipt(rest.section(QLatin1Char(' '), 2), failure,
                note ? std::optional(QUuid::createUuid()) : std::nullopt, false);
        } else if (command == QStringLiteral("finishing")) {
            model.clearReceipt();
            model.setCaptureState(CaptureState::saving());
            model.setFinishing(true);
        } else if (command == QStringLiteral("hidden")) {
            overlays.hideFromScreen();
        } else if (command == QStringLiteral("shown")) {
            overlays.revealPill();
        } else if (command == QStringLiteral("thoughts")) {
            for (int i = 0; i < rest.toInt(); ++i)
                stage.readyThought(QStringLiteral("Words number %1").arg(i));
        } else if (command == QStringLiteral("bubble")) {
            // The clock stops before the flight starts; it is then stepped frame by frame
            // to the moment asked for, after the coordinator has seen the new thought.
            stage.freeze(true);
            stage.readyThought(QStringLiteral("Fresh words"));
            const double seconds = rest.toDouble() * StudyBubbleEmissionModel::kDuration;
            QMetaObject::invokeMethod(
                &application,
                [&stage, seconds] {
                    stage.clock.advanceSeconds(0);
                    for (double t = 0; t < seconds; t += 1.0 / 60)
                        stage.clock.advanceSeconds(std::min(1.0 / 60, seconds - t));
                },
                Qt::QueuedConnection);
        }
        current = command;
        framesSince = 0;
        settled.start(900);
    });
    settled.start(900);
    return application.exec();
}
