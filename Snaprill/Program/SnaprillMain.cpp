#include "Snaprill/Program/SnaprillMain.h"

#include "Platform/Linux/TerminationSignals.h"
#include "Snaprill/AppDelegate.h"
#include "Snaprill/Program/SnaprillProgram.h"

#include <QApplication>

namespace Snaprill {

int SnaprillMain::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Snaprill"));
    application.setDesktopFileName(QString::fromLatin1(AppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    SnaprillProgram program;
    if (!program.launch())
        return 0;
    Platform::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &program, [&program] { program.terminate(); });
    return application.exec();
}

} // namespace Snaprill
