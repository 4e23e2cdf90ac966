#include "Quillvox/App/Program/QuillvoxMain.h"

#include "Platform/Linux/TerminationSignals.h"
#include "Quillvox/App/Program/QuillvoxAppDelegate.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QStringList>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quillvox_OverlaysPlugin)

namespace Quillvox {

int QuillvoxMain::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvox"));
    application.setDesktopFileName(QString::fromLatin1(QuillvoxAppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    const QStringList arguments = application.arguments();
    for (const char* mode : { "--ui-responsiveness-check", "--clay-preview" }) {
        if (arguments.contains(QLatin1String(mode))) {
            std::fprintf(stderr, "quillvox: %s is not available in this version.\n", mode);
            return 2;
        }
    }

    QuillvoxAppDelegate delegate;
    if (!delegate.applicationDidFinishLaunching())
        return 0;
    Platform::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
        [&delegate] { delegate.applicationWillTerminate(); });
    return application.exec();
}

} // namespace Quillvox
