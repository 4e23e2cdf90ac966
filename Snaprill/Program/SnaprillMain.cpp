#include "Snaprill/Program/SnaprillMain.h"

#include "Platform/BuildVersion.h"
#include "Platform/Linux/QtX11.h"
#include "Platform/Linux/ShortTurns.h"
#include "Platform/Linux/TerminationSignals.h"
#include "Snaprill/AppDelegate.h"
#include "Snaprill/Program/SnaprillProgram.h"

#include <QApplication>
#include <malloc.h>

namespace Snaprill {

int SnaprillMain::main(int argc, char** argv)
{
    // A capture passes through buffers of several megabytes on a few threads. Left to its own
    // rules the allocator keeps such memory once freed; mapped apart, it goes back to the system
    // when the capture is over, so the idle program stays small.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QApplication application(argc, argv);
    // The main thread answers the pointer and draws the overlays: when it wakes it runs at once.
    Platform::askForShortTurns();
    application.setApplicationName(QStringLiteral("Snaprill"));
    Platform::BuildVersion::applyToApplication();
    Platform::QtX11::quietenClipboard();
    application.setDesktopFileName(QString::fromLatin1(AppDelegate::kIdentifier));
    // A panel program: closing a window never ends it.
    application.setQuitOnLastWindowClosed(false);

    SnaprillProgram program;
    if (!program.launch())
        return 0;
    Platform::quitOnTerminationSignals();
    QObject::connect(
        &application, &QCoreApplication::aboutToQuit, &program, [&program] { program.terminate(); });
    return application.exec();
}

} // namespace Snaprill
