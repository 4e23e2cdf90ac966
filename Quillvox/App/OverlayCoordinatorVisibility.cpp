// Which of the overlay panels are on screen, how they come and go, and the recorder's recording
// layout around a dictation. Every rule is derived again from the current state by show().
#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OutboxArchive.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/OverlayPlacement.h"
#include "Quillvox/App/OverlayRecallTab.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"

#include <QPointer>

namespace Quillvox {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Safe to repeat, since each pass works from the state as it stands. The recorder is reconciled
// first because that step sets m_recorderEnvelopeActive, which the pill's rule below reads. When
// the recorder's closing timer ends, it clears that flag and calls this again, and that second
// pass is what lets a pill fade out that was kept only for the closing.
void OverlayCoordinator::show()
{
    m_showAsked = true;
    const bool active = isActive();
    reconcileRecorderPresentation(active);
    positionPanels(false);

    if (m_panels.pill) {
        // Being hidden by the user beats every other reason, even a running dictation. Of the rest
        // one is enough, and the envelope flag keeps the pill there until its closing has played
        // out.
        const bool pill = !m_hiddenFromScreen
            && (m_settings.showIdleRecorder() || active || m_explicitPillSession || m_recorderEnvelopeActive);
        setVisible(*m_panels.pill, pill);
    }
    // The receipt reports whatever the user hid; it takes clicks only when there is a failure
    // to dismiss or open, and lets them through to the window below otherwise.
    if (m_panels.receipt) {
        m_panels.receipt->setIgnoresMouse(!m_model.receiptIsFailure());
        setVisible(*m_panels.receipt, !active && (m_model.receipt().has_value() || m_model.finishing()));
    }
    m_recallTab->update();
    if (m_panels.thoughts)
        setThoughtsVisible(m_model.isStackVisible());
}

void OverlayCoordinator::setVisible(OverlayPanel& panel, bool visible)
{
    if (&panel == m_panels.thoughts.get()) {
        setThoughtsVisible(visible);
        return;
    }
    if (!visible && !panel.isOnScreen())
        return;
    if (visible && panel.isOnScreen() && panel.alpha() == 1)
        return;
    // The latest request for a panel wins: an older fade's end finds another generation.
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration.insert(&panel, generation);
    // Only a panel that was off screen starts from alpha 0. One still fading out keeps its present
    // alpha and fades back up from there, so it does not blink.
    if (visible && !panel.isOnScreen()) {
        panel.setAlpha(0);
        panel.orderFront();
    }
    const double duration = reduceMotion() ? 0 : kFade;
    panel.animateAlpha(visible ? 1 : 0, duration);
    QPointer<OverlayCoordinator> self(this);
    OverlayPanel* target = &panel;
    m_visibilityTasks.insert(&panel,
        m_clock.singleShot(Platform::Clock::fromSeconds(duration), [self, target, generation, visible] {
            if (!self || self->m_visibilityGeneration.value(target) != generation)
                return;
            if (!visible)
                target->orderOut();
        }));
}

// The Thoughts panel does not fade: its view plays the opening and closing, told through the
// presentation, while the panel's own alpha stays 1. Opening therefore puts the panel on screen
// before the view is told, and closing tells the view first and takes the panel away
// kThoughtsClose later.
void OverlayCoordinator::setThoughtsVisible(bool visible)
{
    if (!m_panels.thoughts)
        return;
    if (visible) {
        // A panel already open needs nothing, but one that is closing goes on, so that the pending
        // close is dropped and the view opens again.
        if (m_presentation->thoughtsVisible() && !m_thoughtsClosing)
            return;
        m_thoughtsClosing = false;
        m_thoughtsCloseTask.reset();
        const QUuid generation = QUuid::createUuid();
        m_visibilityGeneration.insert(m_panels.thoughts.get(), generation);
        m_panels.thoughts->setAlpha(1);
        if (!m_panels.thoughts->isOnScreen())
            m_panels.thoughts->orderFront();
        m_panels.thoughts->setIgnoresMouse(false);
        // The view runs its own opening once it is on screen.
        QPointer<OverlayCoordinator> self(this);
        // A close asked for before this posted call runs has drawn a new generation, so the view
        // is not told to open in a panel that is on its way out.
        Platform::postTo(this, [self, generation] {
            if (self && self->m_visibilityGeneration.value(self->m_panels.thoughts.get()) == generation)
                self->m_presentation->setThoughtsVisible(true);
        });
        return;
    }
    // A second request during the closing must not restart its timer.
    if (!m_panels.thoughts->isOnScreen() || m_thoughtsClosing)
        return;
    m_thoughtsClosing = true;
    m_panels.thoughts->setIgnoresMouse(true);
    m_presentation->setThoughtsVisible(false);
    const QUuid generation = QUuid::createUuid();
    m_visibilityGeneration.insert(m_panels.thoughts.get(), generation);
    QPointer<OverlayCoordinator> self(this);
    m_thoughtsCloseTask = m_clock.singleShot(
        Platform::Clock::fromSeconds(reduceMotion() ? 0 : kThoughtsClose), [self, generation] {
            if (!self || self->m_visibilityGeneration.value(self->m_panels.thoughts.get()) != generation)
                return;
            self->m_panels.thoughts->orderOut();
            self->m_thoughtsClosing = false;
        });
}

// Runs on each show(), so both branches have to do nothing when their work is already under way.
// The envelope flag spans the recording layout from the start of a dictation to the end of the
// closing, which is longer than the dictation itself.
void OverlayCoordinator::reconcileRecorderPresentation(bool active)
{
    if (active) {
        cancelHandoff();
        m_recorderCloseTask.reset();
        // Closing sets expanded to false at its start, so a dictation that begins during the
        // closing passes this test and opens again, with the old close timer already dropped
        // above.
        if (m_recorderEnvelopeActive && m_presentation->expanded())
            return;
        m_recorderEnvelopeActive = true;
        m_presentation->setClosingDuration(kClosing);
        m_presentation->setCancelling(false);
        m_presentation->setOpening(true);
        // The panel takes the recording frame first, so the bubble opens inside it.
        positionPanels(false);
        if (m_panels.pill)
            m_panels.pill->layoutNow();
        QPointer<OverlayCoordinator> self(this);
        // Expanding waits for a later turn of the event loop, after the new frame has been laid
        // out. A dictation that ended in between is not expanded.
        Platform::postTo(this, [self] {
            if (!self || !self->isActive())
                return;
            self->m_presentation->setExpanded(true);
            if (self->m_startupTrace)
                self->m_startupTrace->mark(QStringLiteral("visualAcknowledged"));
        });
        return;
    }
    // Either nothing is open or the closing already runs. Without the second test, each show()
    // during the closing would start the delay anew.
    if (!m_recorderEnvelopeActive || m_recorderCloseTask)
        return;
    m_presentation->setOpening(false);
    m_presentation->setExpanded(false);
    // The recording frame stays until the bubble has closed.
    const double delay = reduceMotion() ? 0 : m_presentation->closingDuration();
    QPointer<OverlayCoordinator> self(this);
    m_recorderCloseTask = m_clock.singleShot(Platform::Clock::fromSeconds(delay), [self] {
        if (!self)
            return;
        // Cleared before show(), so that the new pass finds no envelope, returns early from here
        // and judges the pill without it.
        self->m_recorderEnvelopeActive = false;
        self->m_recorderCloseTask.reset();
        self->show();
    });
}

// Also ends an explicit pill session, which recallPillPresent() reads without asking whether the
// pill is hidden. The Thoughts panel is not touched: show() takes its state from the model.
void OverlayCoordinator::hideFromScreen()
{
    m_explicitPillSession = false;
    m_hiddenFromScreen = true;
    cancelHandoff();
    m_defaults.setValue(key(kHiddenFromScreenKey), true);
    show();
}

// The session flag shows the pill even when the idle recorder is switched off in the settings. The
// drag is dropped before show(), because a drag's screen and centre would otherwise take the place
// of the stored ones in the layout.
void OverlayCoordinator::revealPill()
{
    m_explicitPillSession = true;
    m_hiddenFromScreen = false;
    m_defaults.setValue(key(kHiddenFromScreenKey), false);
    m_placement->cancelDrag();
    show();
}

void OverlayCoordinator::toggleStack()
{
    if (m_model.isStackVisible()) {
        minimize();
        return;
    }
    m_presentation->setLibraryExpanded(false);
    revealForActivity();
}

void OverlayCoordinator::revealForActivity()
{
    m_model.setStackVisible(true);
    m_defaults.setValue(key(kThoughtsVisibleKey), true);
    m_archive->reconcile(true);
    show();
}

// Closes the panel directly instead of through show(). The model has to change as well, or the
// next show() would open the panel again.
void OverlayCoordinator::minimize()
{
    stopPlayback();
    releaseThoughtsFocus();
    m_defaults.setValue(key(kThoughtsVisibleKey), false);
    m_model.setStackVisible(false);
    setThoughtsVisible(false);
}

void OverlayCoordinator::toggleLibrary()
{
    stopPlayback();
    m_presentation->setLibraryExpanded(!m_presentation->libraryExpanded());
    positionPanels(!reduceMotion());
}

void OverlayCoordinator::stopPlayback()
{
    if (m_playback)
        m_playback->stop();
}

} // namespace Quillvox
