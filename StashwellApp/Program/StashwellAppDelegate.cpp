#include "StashwellApp/Program/StashwellAppDelegate.h"

#include "Platform/Linux/DBusSingleInstance.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Linux/PortalDisplayPreferences.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellUI/QuickChooserPanel.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace Stashwell {

namespace {
Q_LOGGING_CATEGORY(lcLaunch, "dev.larkwen.stashwell.launch")
}

StashwellAppDelegate::StashwellAppDelegate(bool demo, QObject* parent)
    : QObject(parent)
    , m_demo(demo)
{
}

StashwellAppDelegate::~StashwellAppDelegate()
{
    // The controller uses the platform's parts: it goes first.
    m_controller.reset();
}

bool StashwellAppDelegate::applicationDidFinishLaunching()
{
    // A second copy hands over to the first and leaves before it opens the history. The demo
    // works on a history of its own and runs beside the program.
    if (!m_demo) {
        m_instance = std::make_unique<Platform::DBusSingleInstance>();
        if (!m_instance->claim(QString::fromLatin1(kIdentifier)))
            return false;
        // The first copy has no window to raise; being asked changes nothing here.
        connect(m_instance.get(), &Platform::SingleInstance::activated, this,
            [] { qCDebug(lcLaunch) << "Another copy was started and left."; });
    }

    m_platform = std::make_unique<Platform::LinuxPlatform>(
        QString::fromLatin1(kIdentifier), QStringLiteral("Stashwell"), ClipStore::defaultDirectory());
    m_defaults = std::make_unique<Platform::TypedSettings>(QString::fromLatin1(kIdentifier));
    m_display = std::make_unique<Platform::PortalDisplayPreferences>();
    Platform::LinuxPlatform& platform = *m_platform;
    Platform::DisplayPreferences* display = m_display.get();
    AppServices services { platform.clock(), *m_defaults, platform.accessibility(), platform.workspace(),
        platform.inputState(), platform.keys(), platform.pasteboard(), platform.hotKeys(), platform.sleep(),
        platform.programs(), *platform.loginItems(),
        [&platform, display](ChooserRoot& root) -> std::unique_ptr<ChooserPanel> {
            return std::make_unique<StashwellUI::QuickChooserPanel>(root, platform.panels(), display);
        } };
    AppOptions options;
    options.demo = m_demo;
    m_controller = std::make_unique<AppController>(services, options);
    m_controller->onQuit = [] { QCoreApplication::quit(); };
    m_controller->start();
    qCDebug(lcLaunch) << "Started";
    return true;
}

void StashwellAppDelegate::applicationWillTerminate()
{
    if (m_controller)
        m_controller->stop();
}

} // namespace Stashwell
