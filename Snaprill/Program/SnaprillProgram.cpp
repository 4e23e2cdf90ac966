#include "Snaprill/Program/SnaprillProgram.h"

#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/LinuxPeerIdentity.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/TypedSettings.h"
#include "Snaprill/AppDelegate.h"
#include "Snaprill/QtFolderDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Snaprill {

SnaprillProgram::SnaprillProgram(QObject* parent)
    : QObject(parent)
{
}

SnaprillProgram::~SnaprillProgram()
{
    // The delegate uses the platform's parts: it goes first.
    m_delegate.reset();
}

bool SnaprillProgram::launch()
{
    // A second copy leaves before it touches the family, the keys or the mouse; the first has no
    // window to raise, so being asked changes nothing there.
    m_instance = std::make_unique<Platform::DBusSingleInstance>();
    if (!m_instance->claim(QString::fromLatin1(AppDelegate::kIdentifier)))
        return false;

    const QString dataFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("Snaprill"));
    m_platform = std::make_unique<Platform::LinuxPlatform>(
        QString::fromLatin1(AppDelegate::kIdentifier), QStringLiteral("Snaprill"), dataFolder);
    m_peers = std::make_unique<Platform::LinuxPeerIdentity>();
    m_defaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(AppDelegate::kIdentifier));
    m_familyDefaults = std::make_unique<Platform::TypedSettings>(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite));
    m_dialogs = std::make_unique<QtFolderDialogs>();
    Platform::LinuxPlatform& platform = *m_platform;
    AppServices services { platform.clock(), *m_defaults, *m_familyDefaults, platform.notifier(),
        platform.loginItems(), platform.permissions(), platform.accessibility(), platform.workspace(),
        *m_peers, platform.pasteboard(), platform.hotKeys(), platform.sleep(), platform.cueSounds(),
        platform.panels(), &platform.displayPreferences(), platform.eventMonitor(), platform.inputState(),
        platform.screenCapture(), m_dialogs.get() };
    m_delegate = std::make_unique<AppDelegate>(services);
    m_delegate->onQuit = [] { QCoreApplication::quit(); };
    m_delegate->applicationDidFinishLaunching();
    return true;
}

void SnaprillProgram::terminate()
{
    if (m_delegate)
        m_delegate->applicationWillTerminate();
}

} // namespace Snaprill
