#include "Quillvox/App/Program/QuillvoxMain.h"

#include "Platform/Linux/PortalDisplayPreferences.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/TerminationSignals.h"
#include "Quillvox/App/ClayPreviewWindow.h"
#include "Quillvox/App/Program/QuillvoxAppDelegate.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace Quillvox {

namespace {

// The wheel's visual check instead of the program: no status icon, no shortcut, no family link;
// an ordinary window that ends the program when it closes.
int runClayPreview(QApplication& application)
{
    Platform::SystemClock clock;
    Platform::PortalDisplayPreferences display;
    ClayPreviewWindow preview(clock, &display);
    if (!preview.window()) {
        std::fprintf(
            stderr, "quillvox: the wheel preview could not be made: %s\n", qPrintable(preview.errors()));
        return 1;
    }
    application.setQuitOnLastWindowClosed(true);
    Platform::quitOnTerminationSignals();
    preview.window()->show();
    preview.window()->raise();
    preview.window()->requestActivate();
    return application.exec();
}

} // namespace

int QuillvoxMain::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvox"));
    application.setDesktopFileName(QString::fromLatin1(QuillvoxAppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    const QStringList arguments = application.arguments();
    if (arguments.contains(QStringLiteral("--ui-responsiveness-check"))) {
        std::fprintf(stderr, "quillvox: --ui-responsiveness-check is not available in this version.\n");
        return 2;
    }
    if (arguments.contains(QLatin1String(ClayPreviewWindow::kArgument)))
        return runClayPreview(application);

    QuillvoxAppDelegate delegate;
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    Platform::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
        [&delegate] { delegate.applicationWillTerminate(); });
    return application.exec();
}

} // namespace Quillvox
