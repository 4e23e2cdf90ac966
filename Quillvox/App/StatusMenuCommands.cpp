/*
 * Carries out the status menu's commands by passing them to the settings, the overlay panels and
 * the model, and tells whether an update has to wait. The panels are asked for through a callback
 * at each use and may be null, in which case the commands that need them leave them alone. Opening
 * at login is the one command answered later: its callback writes the outcome back to the menu.
 */
#include "Quillvox/App/StatusMenuCommands.h"

#include "Quillvox/App/HoldWheel.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/StatusMenu.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/LoginItemController.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QPointer>

namespace Quillvox {

StatusMenuCommands::StatusMenuCommands(Environment environment, Actions actions, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_actions(std::move(actions))
{
}

void StatusMenuCommands::togglePill()
{
    OverlayCoordinator* overlays = m_actions.overlays();
    if (!overlays)
        return;
    if (overlays->hiddenFromScreen())
        overlays->revealPill();
    else
        overlays->hideFromScreen();
}

void StatusMenuCommands::togglePaused()
{
    m_env.settings.setIsPaused(!m_env.settings.isPaused());
}

void StatusMenuCommands::toggleLaunchAtLogin()
{
    LoginItemController* loginItem = m_env.settings.loginItem();
    QPointer<StatusMenuCommands> self(this);
    // The change reports back through a callback that may outlive this object, hence the guarded
    // pointer. The menu is then given the state the login item really has, not the one asked for,
    // so a refused change puts the check mark back.
    m_env.settings.setLaunchAtLogin(!loginItem->enabled(), [self] {
        if (!self)
            return;
        LoginItemController* item = self->m_env.settings.loginItem();
        self->m_env.menu.showLaunchAtLogin(item->enabled());
        if (item->errorMessage())
            self->m_env.model.setTransientMessage(item->errorMessage());
    });
}

void StatusMenuCommands::openHistory()
{
    m_actions.rememberFrontmostApplication();
    // The history opens inside the Thoughts panel, in its library mode.
    OverlayCoordinator* overlays = m_actions.overlays();
    if (!overlays)
        return;
    // The library mode is set before the panel is revealed, so it comes up already showing the
    // history.
    overlays->presentation().setLibraryExpanded(true);
    overlays->revealForActivity();
}

void StatusMenuCommands::showFlow()
{
    if (OverlayCoordinator* overlays = m_actions.overlays())
        overlays->toggleStack();
}

bool StatusMenuCommands::isBusy() const
{
    // In the middle of a hold or a wheel, or of a chooser the wheel opened.
    if (m_env.wheel.isBusy())
        return true;
    const CaptureState& state = m_env.model.captureState();
    if (state.isActive() || state.is(CaptureState::Case::saving))
        return true;
    // Recording may be long over while an earlier thought still awaits its text, so every stored
    // thought is checked, not just the capture state.
    for (const Thought& thought : m_env.store.thoughts()) {
        if (thought.state == ThoughtState::transcribing)
            return true;
    }
    return false;
}

} // namespace Quillvox
