/*
 * Turns the recording state, the settings and the user's hide choice into what each panel window
 * does: its order on screen, its opacity and whether it takes the mouse. A pass through show()
 * settles the pill's recording frame first, has the panels laid out, then applies the rule for
 * each panel; hiding, revealing and the end of a recorder close all come back to it. Panel fades
 * and closes finish in timers, so a generation id kept per panel tells a late ending that a newer
 * request has replaced it. The Thoughts panel is opened and closed through the presentation
 * instead of by a window fade.
 */
#include "Quillvox/App/OverlayVisibility.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OverlayPanels.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/OverlayHost.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Settings/SettingsStore.h"

#include <QPointer>

namespace Quillvox {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

OverlayVisibility::OverlayVisibility(Environment environment)
    : m_env(std::move(environment))
{
    // With nothing stored yet, the overlays count as not hidden.
    m_hiddenFromScreen = m_env.defaults.boolValue(key(kHiddenFromScreenKey)).value_or(false);
}

OverlayVisibility::~OverlayVisibility() = default;

void OverlayVisibility::show()
{
    m_showAsked = true;
    const bool active = m_env.recording();
    // Must come before the pill's rule below: it can raise m_recorderEnvelopeActive, which that
    // rule reads.
    reconcileRecorderPresentation(active);
    m_env.place();

    if (m_env.panels.pill) {
        // Hiding outranks all four reasons, even a running recording. The envelope flag keeps the
        // pill up after a recording ends, until its close has run.
        const bool pill = !m_hiddenFromScreen
            && (m_env.settings.showIdleRecorder() || active || m_explicitPillSession
                || m_recorderEnvelopeActive);
        setVisible(*m_env.panels.pill, pill);
    }
    // The receipt reports whatever the user hid; it takes clicks only when there is a failure
    // to dismiss or open, and lets them through to the window below otherwise.
    if (m_env.panels.receipt) {
        m_env.panels.receipt->setIgnoresMouse(!m_env.model.receiptIsFailure());
        setVisible(
            *m_env.panels.receipt, !active && (m_env.model.receipt().has_value() || m_env.model.finishing()));
    }
    m_env.updateRecall();
    if (m_env.panels.thoughts)
        setThoughtsVisible(m_env.model.isStackVisible());
}

void OverlayVisibility::setVisible(OverlayPanel& panel, bool visible)
{
    if (&panel == m_env.panels.thoughts.get()) {
        setThoughtsVisible(visible);
        return;
    }
    if (!visible && !panel.isOnScreen())
        return;
    // A panel on screen with another alpha goes on, so a fade-out under way can be turned back.
    if (visible && panel.isOnScreen() && panel.alpha() == 1)
        return;
    // The latest request for a panel wins: an older fade's end finds another generation.
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration.insert(&panel, generation);
    if (visible && !panel.isOnScreen()) {
        panel.setAlpha(0);
        panel.orderFront();
    }
    const double duration = m_env.host.reduceMotion() ? 0 : kFade;
    panel.animateAlpha(visible ? 1 : 0, duration);
    QPointer<OverlayVisibility> self(this);
    OverlayPanel* target = &panel;
    // Under reduced motion the delay is 0, but ordering out still goes through this timer and its
    // generation check.
    m_visibilityTasks.insert(&panel,
        m_env.clock.singleShot(Platform::Clock::fromSeconds(duration), [self, target, generation, visible] {
            if (!self || self->m_visibilityGeneration.value(target) != generation)
                return;
            if (!visible)
                target->orderOut();
        }));
}

void OverlayVisibility::setThoughtsVisible(bool visible)
{
    if (!m_env.panels.thoughts)
        return;
    if (visible) {
        // A close under way doesn't count as open, so asking again reverses it.
        if (m_env.presentation.thoughtsVisible() && !m_thoughtsClosing)
            return;
        m_thoughtsClosing = false;
        m_thoughtsCloseTask.reset();
        const QUuid generation = QUuid::createUuid();
        m_visibilityGeneration.insert(m_env.panels.thoughts.get(), generation);
        m_env.panels.thoughts->setAlpha(1);
        if (!m_env.panels.thoughts->isOnScreen())
            m_env.panels.thoughts->orderFront();
        m_env.panels.thoughts->setIgnoresMouse(false);
        // The view runs its own opening once it is on screen.
        QPointer<OverlayVisibility> self(this);
        // A close asked for before this turn runs stores a new generation, and the opening is then
        // dropped.
        Platform::postTo(this, [self, generation] {
            if (self && self->m_visibilityGeneration.value(self->m_env.panels.thoughts.get()) == generation)
                self->m_env.presentation.setThoughtsVisible(true);
        });
        return;
    }
    // A repeated request leaves the running close alone, so calling show() again doesn't prolong
    // it.
    if (!m_env.panels.thoughts->isOnScreen() || m_thoughtsClosing)
        return;
    m_thoughtsClosing = true;
    m_env.panels.thoughts->setIgnoresMouse(true);
    m_env.presentation.setThoughtsVisible(false);
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration.insert(m_env.panels.thoughts.get(), generation);
    QPointer<OverlayVisibility> self(this);
    m_thoughtsCloseTask = m_env.clock.singleShot(
        Platform::Clock::fromSeconds(m_env.host.reduceMotion() ? 0 : kThoughtsClose), [self, generation] {
            if (!self || self->m_visibilityGeneration.value(self->m_env.panels.thoughts.get()) != generation)
                return;
            self->m_env.panels.thoughts->orderOut();
            self->m_thoughtsClosing = false;
        });
}

void OverlayVisibility::reconcileRecorderPresentation(bool active)
{
    if (active) {
        m_env.cancelFlight();
        // A recording that starts during the close keeps the frame: without this, the old timer
        // would clear it mid-recording. The bubble is no longer expanded then, so the opening
        // below runs again.
        m_recorderCloseTask.reset();
        if (m_recorderEnvelopeActive && m_env.presentation.expanded())
            return;
        m_recorderEnvelopeActive = true;
        m_env.presentation.setClosingDuration(kClosing);
        m_env.presentation.setCancelling(false);
        m_env.presentation.setOpening(true);
        // The panel takes the recording frame first, so the bubble opens inside it.
        m_env.place();
        if (m_env.panels.pill)
            m_env.panels.pill->layoutNow();
        QPointer<OverlayVisibility> self(this);
        // The recording may end before this turn comes; expanding then would reopen a bubble
        // already told to close.
        Platform::postTo(this, [self] {
            if (!self || !self->m_env.recording())
                return;
            self->m_env.presentation.setExpanded(true);
            if (self->m_env.startupTrace)
                self->m_env.startupTrace->mark(QStringLiteral("visualAcknowledged"));
        });
        return;
    }
    // A pending task means the close is already counting down, and later passes must not restart
    // it.
    if (!m_recorderEnvelopeActive || m_recorderCloseTask)
        return;
    m_env.presentation.setOpening(false);
    m_env.presentation.setExpanded(false);
    // The recording frame stays until the bubble has closed.
    const double delay = m_env.host.reduceMotion() ? 0 : m_env.presentation.closingDuration();
    QPointer<OverlayVisibility> self(this);
    m_recorderCloseTask = m_env.clock.singleShot(Platform::Clock::fromSeconds(delay), [self] {
        if (!self)
            return;
        // Both are cleared before show(), so its pass finds no close left to start and the pill
        // stays only for its other reasons.
        self->m_recorderEnvelopeActive = false;
        self->m_recorderCloseTask.reset();
        self->show();
    });
}

void OverlayVisibility::hideFromScreen()
{
    m_explicitPillSession = false;
    m_hiddenFromScreen = true;
    m_env.cancelFlight();
    m_env.defaults.setValue(key(kHiddenFromScreenKey), true);
    show();
}

void OverlayVisibility::revealPill()
{
    // Not stored, unlike the hide choice: it lasts until the next hide or the end of the program.
    m_explicitPillSession = true;
    m_hiddenFromScreen = false;
    m_env.defaults.setValue(key(kHiddenFromScreenKey), false);
    m_env.cancelDrag();
    show();
}

} // namespace Quillvox
