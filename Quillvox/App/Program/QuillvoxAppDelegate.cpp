#include "Quillvox/App/Program/QuillvoxAppDelegate.h"

#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/Services/LocalSpeechModelStore.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QCoreApplication>

namespace Quillvox {

QuillvoxAppDelegate::QuillvoxAppDelegate(QObject* parent)
    : QObject(parent)
{
}

QuillvoxAppDelegate::~QuillvoxAppDelegate()
{
    // The coordinator uses the platform's parts: it goes first.
    m_coordinator.reset();
}

bool QuillvoxAppDelegate::applicationDidFinishLaunching()
{
    // A second copy brings the first forward and leaves; the first has no window to raise, so
    // being asked changes nothing there.
    m_instance = std::make_unique<Platform::DBusSingleInstance>();
    if (!m_instance->claim(QString::fromLatin1(kIdentifier)))
        return false;

    m_platform = std::make_unique<Platform::LinuxPlatform>(
        QString::fromLatin1(kIdentifier), QStringLiteral("Quillvox"), ThoughtStore::defaultRootDirectory());
    m_defaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(kIdentifier));
    m_familyDefaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(Platform::TypedSettings::kFamilySuite));
    Platform::LinuxPlatform& platform = *m_platform;
    AppServices services { platform.clock(), *m_defaults, *m_familyDefaults, platform.notifier(), platform.loginItems(),
        platform.permissions(), platform.accessibility(), platform.workspace(), platform.activation(), platform.keys(), platform.pasteboard(),
        platform.hotKeys(), platform.sleep(), platform.audioInput(), platform.audioFiles(), platform.speech(),
        platform.cueSounds(), platform.outputMute(), platform.selectiveMute() };
    m_coordinator = std::make_unique<AppCoordinator>(services);
    m_coordinator->onQuit = [] { QCoreApplication::quit(); };
    m_coordinator->start();
    // Until the welcome window is part of the program, its model step runs here: a machine
    // without the speech model installs it (from the system's package, or the configured hub).
    LocalSpeechModelStore& models = m_coordinator->speechModels();
    if (!models.isInstalled())
        models.download();
    return true;
}

void QuillvoxAppDelegate::applicationWillTerminate()
{
    if (m_coordinator)
        m_coordinator->stop();
}

} // namespace Quillvox
