#include "Quillvox/App/Program/QuillvoxMain.h"

#include "Platform/Linux/TerminationSignals.h"
#include "Quillvox/App/Program/QuillvoxAppDelegate.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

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
