#include "Snaprill/Program/SnaprillProgram.h"

#include "Platform/BuildVersion.h"
#include "Platform/Linux/DBusProgramPresence.h"
#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/DBusStatusArea.h"
#include "Platform/Linux/FeedUpdater.h"
#include "Platform/Linux/LinuxPeerIdentity.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "Snaprill/AppDelegate.h"
#include "Snaprill/QtFolderDialogs.h"
#include "Snaprill/Views/SettingsWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// The windows' QML modules, linked in statically.
Q_IMPORT_QML_PLUGIN(Tovren_FamilyPlugin)
Q_IMPORT_QML_PLUGIN(Snaprill_ViewsPlugin)

namespace Snaprill {

SnaprillProgram::SnaprillProgram(QObject* parent)
    : QObject(parent)
{
}

SnaprillProgram::~SnaprillProgram()
{
    // The windows' views are bound to the delegate's model: they go first, and the delegate,
    // told first that they are gone, after them.
    if (m_delegate)
        m_delegate->setWindows(nullptr);
    m_windows.reset();
    m_delegate.reset();
}

bool SnaprillProgram::launch()
{
    // A second copy leaves before it touches the family, the keys or the mouse; the first has no
    // window to raise, so being asked changes nothing there.
    m_instance = std::make_unique<Platform::DBusSingleInstance>();
    if (!m_instance->claim(QString::fromLatin1(AppDelegate::kIdentifier))) {
        std::printf("%s\n", qPrintable(m_instance->secondStartLine(QStringLiteral("Snaprill"))));
        return false;
    }
    // The rest is made each in a turn of the event loop of its own, so that whoever calls the
    // program while it starts waits for one of them at most: the platform's parts and the
    // delegate, then the windows and the delegate's start (which takes the shortcut and the
    // mouse).
    QPointer<SnaprillProgram> self(this);
    Platform::postTo(this, [self] {
        if (!self || self->m_terminating)
            return;
        self->makeDelegate();
        Platform::postTo(self, [self] {
            if (self && !self->m_terminating)
                self->startDelegate();
        });
    });
    return true;
}

void SnaprillProgram::makeDelegate()
{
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
    // The family's one update feed setting, read from the shared suite by every program.
    m_http = std::make_unique<Platform::NetworkHttpTransport>(platform.clock());
    m_updater = std::make_unique<Platform::FeedUpdater>(*m_familyDefaults, *m_http, platform.clock(),
        QStringLiteral("Snaprill"), Platform::BuildVersion::shortVersion());
    services.updater = m_updater.get();
    m_statusArea = std::make_unique<Platform::DBusStatusArea>();
    services.statusArea = m_statusArea.get();
    m_delegate = std::make_unique<AppDelegate>(services);
}

void SnaprillProgram::startDelegate()
{
    Platform::LinuxPlatform& platform = *m_platform;
    m_windows = std::make_unique<SettingsWindows>(SettingsWindows::Parts { m_delegate->model(), *m_defaults,
        *m_familyDefaults, platform.permissions(), platform.panels(), &platform.displayPreferences(),
        *m_dialogs, [](const QString& identifier) -> std::unique_ptr<Platform::ProgramPresence> {
            return std::make_unique<Platform::DBusProgramPresence>(identifier);
        } });
    m_delegate->setWindows(m_windows.get());
    m_delegate->onQuit = [] { QCoreApplication::quit(); };
    m_delegate->applicationDidFinishLaunching();
}

void SnaprillProgram::terminate()
{
    m_terminating = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
}

} // namespace Snaprill
