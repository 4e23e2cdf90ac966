#include "Quillvox/App/Program/QuillvoxAppDelegate.h"

#include "Platform/Linux/DBusProgramPresence.h"
#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/FeedUpdater.h"
#include "Platform/Linux/LinuxPeerIdentity.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/Linux/XInputPointerMotion.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/StatusMenu.h"
#include "Quillvox/Overlays/QuickOverlayHost.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>

namespace Quillvox {

QuillvoxAppDelegate::QuillvoxAppDelegate(QObject* parent)
    : QObject(parent)
{
}

QuillvoxAppDelegate::~QuillvoxAppDelegate()
{
    // The coordinator uses the platform's parts and the panels' host: it goes first.
    m_coordinator.reset();
    m_overlayHost.reset();
}

bool QuillvoxAppDelegate::applicationDidFinishLaunching()
{
    // A second copy brings the first forward and leaves; being asked opens no window in the
    // first.
    m_instance = std::make_unique<Platform::DBusSingleInstance>();
    if (!m_instance->claim(QString::fromLatin1(kIdentifier))) {
        std::printf("%s\n", qPrintable(m_instance->secondStartLine(QStringLiteral("Quillvox"))));
        return false;
    }
    // The rest is made each in a turn of the event loop of its own, so that whoever calls the
    // program while it starts waits for one of them at most: the platform's parts, the
    // coordinator, then its start (which takes the shortcut and shows the pill).
    QPointer<QuillvoxAppDelegate> self(this);
    Platform::postTo(this, [self] {
        if (!self || self->m_terminating)
            return;
        self->makePlatform();
        Platform::postTo(self, [self] {
            if (!self || self->m_terminating)
                return;
            self->makeCoordinator();
            Platform::postTo(self, [self] {
                if (self && !self->m_terminating)
                    self->m_coordinator->start();
            });
        });
    });
    return true;
}

void QuillvoxAppDelegate::makePlatform()
{
    m_platform = std::make_unique<Platform::LinuxPlatform>(
        QString::fromLatin1(kIdentifier), QStringLiteral("Quillvox"), ThoughtStore::defaultRootDirectory());
    m_defaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(kIdentifier));
    m_familyDefaults = std::make_unique<Platform::TypedSettings>(
        QString::fromLatin1(Platform::TypedSettings::kFamilySuite));
    Platform::LinuxPlatform& platform = *m_platform;
    m_pointerMotion = std::make_unique<Platform::XInputPointerMotion>();
    m_overlayHost = std::make_unique<QuickOverlayHost>(
        platform.panels(), &platform.displayPreferences(), m_pointerMotion.get());
    m_peers = std::make_unique<Platform::LinuxPeerIdentity>();
    m_http = std::make_unique<Platform::NetworkHttpTransport>(platform.clock());
    // The family's one update feed setting, read from the shared suite by every program.
    m_updater = std::make_unique<Platform::FeedUpdater>(
        *m_familyDefaults, *m_http, platform.clock(), QStringLiteral("Quillvox"), StatusMenu::shortVersion());
    m_screenshotProgram
        = std::make_unique<Platform::DBusProgramPresence>(QStringLiteral("dev.larkwen.snaprill"));
}

void QuillvoxAppDelegate::makeCoordinator()
{
    Platform::LinuxPlatform& platform = *m_platform;
    AppServices services { platform.clock(), *m_defaults, *m_familyDefaults, platform.notifier(),
        platform.loginItems(), platform.permissions(), platform.accessibility(), platform.workspace(),
        platform.activation(), platform.keys(), platform.pasteboard(), platform.hotKeys(), platform.sleep(),
        platform.audioInput(), platform.audioFiles(), platform.speech(), platform.cueSounds(),
        platform.outputMute(), platform.selectiveMute(), platform.panels(), platform.displayPreferences(),
        *m_peers, platform.eventMonitor(), *m_screenshotProgram, m_updater.get(), m_overlayHost.get(), true };
    services.statusArea = &m_statusArea;
    m_coordinator = std::make_unique<AppCoordinator>(services);
    m_coordinator->onQuit = [] { QCoreApplication::quit(); };
}

void QuillvoxAppDelegate::applicationWillTerminate()
{
    m_terminating = true;
    if (m_coordinator)
        m_coordinator->stop();
}

} // namespace Quillvox
