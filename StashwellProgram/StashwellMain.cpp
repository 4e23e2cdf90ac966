#include "StashwellProgram/StashwellMain.h"

#include "Platform/BuildVersion.h"
#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/ShortTurns.h"
#include "Platform/Linux/TerminationSignals.h"
#include "StashwellProgram/StashwellAppDelegate.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Stashwell_UIPlugin)
Q_IMPORT_QML_PLUGIN(Tovren_WheelPlugin)

namespace Stashwell {

int StashwellMain::main(int argc, char** argv, const std::function<void(AppServices&)>& compose)
{
    // The chooser is one small panel: Qt Quick's software renderer draws it at once and costs
    // no graphics driver memory for a program that mostly waits.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    // The main thread answers the pointer and draws the overlays: when it wakes it runs at once.
    Platform::askForShortTurns();
    application.setApplicationName(QStringLiteral("Stashwell"));
    Platform::BuildVersion::applyToApplication();
    Platform::QtX11::quietenClipboard();
    application.setDesktopFileName(QString::fromLatin1(StashwellAppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    StashwellAppDelegate delegate(application.arguments().contains(QStringLiteral("--demo")), compose);
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    Platform::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
        [&delegate] { delegate.applicationWillTerminate(); });
    return application.exec();
}

} // namespace Stashwell
