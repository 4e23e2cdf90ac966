#include "Quillvox/App/Program/QuillvoxMain.h"

#include "Platform/BuildVersion.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Linux/MuteGuard.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/ShortTurns.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/TerminationSignals.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/ClayPreviewWindow.h"
#include "Quillvox/App/FlowUIResponsivenessCheck.h"
#include "Quillvox/App/Program/QuillvoxAppDelegate.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// The modules the program's windows import come with its coordinator; the overlays' here.
Q_IMPORT_QML_PLUGIN(Quillvox_OverlaysPlugin)

namespace Quillvox {

namespace {

int runResponsivenessCheck(QApplication& application)
{
    // The program's own ports, of which the check asks only for the ones its windows read; the
    // data folder is the temporary one, so that nothing of the user's is touched.
    Platform::LinuxPlatform platform(
        QString::fromLatin1(QuillvoxAppDelegate::kIdentifier), QStringLiteral("Quillvox"), QDir::tempPath());
    const bool keep
        = application.arguments().contains(QString::fromLatin1(FlowUIResponsivenessCheck::kKeepArgument));
    int status = 0;
    // With "--keep-ui-check" the windows stay open after the report, until the program is ended.
    auto check = FlowUIResponsivenessCheck::run(
        { platform.clock(), platform.panels(), platform.permissions(), platform.speech(),
            platform.audioFiles(), QDir::tempPath(), Platform::TypedSettings::defaultFolder() },
        [&status, keep](const FlowUIResponsivenessCheck::Report& report) {
            if (!report.passed) {
                std::fprintf(stderr, "%s\n", qPrintable(FlowUIResponsivenessCheck::failLine(report)));
                status = 1;
                QCoreApplication::exit(1);
                return;
            }
            for (const QString& line : FlowUIResponsivenessCheck::passLines(report))
                std::printf("%s\n", qPrintable(line));
            std::fflush(stdout);
            if (!keep)
                QCoreApplication::exit(0);
        });
    const int code = application.exec();
    check.reset();
    return status ? status : code;
}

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
    // The guard that gives muted sound back after this program has gone: nothing of the
    // program itself runs in it.
    if (const auto status = Platform::MuteGuard::runIfAsked(argc, argv))
        return *status;
    QApplication application(argc, argv);
    // The main thread answers the pointer and draws the overlays: when it wakes it runs at once.
    Platform::askForShortTurns();
    FlowOverlayPanel::chooseRenderer();
    application.setApplicationName(QStringLiteral("Quillvox"));
    Platform::BuildVersion::applyToApplication();
    Platform::QtX11::quietenClipboard();
    application.setDesktopFileName(QString::fromLatin1(QuillvoxAppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    const QStringList arguments = application.arguments();
    // The check runs instead of the program: nothing else of it starts.
    if (FlowUIResponsivenessCheck::enabled())
        return runResponsivenessCheck(application);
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
