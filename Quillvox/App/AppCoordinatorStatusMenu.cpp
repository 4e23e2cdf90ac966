#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/AppWindows.h"
#include "Quillvox/App/HoldWheel.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/StatusMenu.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QPointer>

namespace Quillvox {

QString AppCoordinator::shortVersion()
{
    return StatusMenu::shortVersion();
}

QString AppCoordinator::versionLine(const QString& shortVersion, const QString& buildVersion)
{
    return StatusMenu::versionLine(shortVersion, buildVersion);
}

QMenu* AppCoordinator::statusMenu() const
{
    return m_status->menu();
}

QSystemTrayIcon* AppCoordinator::statusItem() const
{
    return m_status->item();
}

FamilyUpdater* AppCoordinator::appUpdater() const
{
    return m_status->updater();
}

void AppCoordinator::configureStatusItem()
{
    m_status->configure();
    // The start-up panels may still be in the making: the Thoughts items show meanwhile and stay
    // only if the panel could be made.
    if (overlays() && !overlays()->startupPanelsMade())
        connect(overlays(), &OverlayCoordinator::startupPanelsReady, m_status.get(),
            [this] { m_status->showThoughtsItems(); });
}

void AppCoordinator::refreshMenu()
{
    m_status->refresh();
}

void AppCoordinator::updateStatusIcon()
{
    m_status->updateIcon();
}

void AppCoordinator::applyVisibility()
{
    m_status->applyVisibility();
    // The program's taskbar presence is its windows' entries: the settings, the welcome and the
    // Thoughts, never the floating panels.
    const bool inTaskbar = m_settings->showInDock();
    m_windows->setShownInTaskbar(inTaskbar);
    if (m_services.overlayHost)
        m_services.overlayHost->setThoughtsShownInTaskbar(inTaskbar);
}

void AppCoordinator::togglePill()
{
    OverlayCoordinator* overlays = this->overlays();
    if (!overlays)
        return;
    if (overlays->hiddenFromScreen())
        overlays->revealPill();
    else
        overlays->hideFromScreen();
}

void AppCoordinator::togglePaused()
{
    m_settings->setIsPaused(!m_settings->isPaused());
}

void AppCoordinator::toggleLaunchAtLogin()
{
    LoginItemController* loginItem = m_settings->loginItem();
    QPointer<AppCoordinator> self(this);
    m_settings->setLaunchAtLogin(!loginItem->enabled(), [self] {
        if (!self)
            return;
        LoginItemController* item = self->m_settings->loginItem();
        self->m_status->showLaunchAtLogin(item->enabled());
        if (item->errorMessage())
            self->m_model->setTransientMessage(item->errorMessage());
    });
}

void AppCoordinator::openHistory()
{
    rememberFrontmostApplication();
    // The history opens inside the Thoughts panel, in its library mode.
    OverlayCoordinator* overlays = this->overlays();
    if (!overlays)
        return;
    overlays->presentation().setLibraryExpanded(true);
    overlays->revealForActivity();
}

void AppCoordinator::showFlow()
{
    if (OverlayCoordinator* overlays = this->overlays())
        overlays->toggleStack();
}

void AppCoordinator::quit()
{
    onQuit();
}

bool AppCoordinator::isBusy() const
{
    // In the middle of a hold or a wheel, or of a chooser the wheel opened.
    if (m_wheel->isBusy())
        return true;
    const CaptureState& state = m_model->captureState();
    if (state.is(CaptureState::Case::recording) || state.is(CaptureState::Case::arming)
        || state.is(CaptureState::Case::saving))
        return true;
    for (const Thought& thought : m_store->thoughts()) {
        if (thought.state == ThoughtState::transcribing)
            return true;
    }
    return false;
}

} // namespace Quillvox
