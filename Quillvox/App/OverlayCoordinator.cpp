/*
 * Builds the floating panels with the view models behind them, and joins the parts that show,
 * place, fly and archive. Actions in the views run through callbacks set in the constructor, to
 * the program or to a part. Changes in the store, the model, the settings and the host arrive at
 * the handlers connected in observe(), which let the archive look for expired cards where that
 * matters and then call show(). All parts but the archive share m_presentation and m_panels, and
 * they reach each other through lambdas that look up members here, so the constructor builds every
 * part before it makes a panel.
 */
#include "Quillvox/App/OverlayCoordinator.h"

#include "Platform/Clock.h"
#include "Platform/SleepMonitor.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/OutboxArchive.h"
#include "Quillvox/App/OverlayPlacement.h"
#include "Quillvox/App/OverlayRecallTab.h"
#include "Quillvox/App/OverlayVisibility.h"
#include "Quillvox/App/ThoughtBubbleFlight.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/FlowRecallModel.h"
#include "Quillvox/Overlays/FlowResultModel.h"
#include "Quillvox/Overlays/FlowStudioRecorderModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <QPointer>
#include <QTimer>

namespace Quillvox {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

OverlayCoordinator::OverlayCoordinator(Environment environment, Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , m_model(environment.model)
    , m_store(environment.store)
    , m_settings(environment.settings)
    , m_defaults(environment.defaults)
    , m_clock(environment.clock)
    , m_host(environment.host)
    , m_startupTrace(environment.startupTrace)
    , m_playback(environment.playback)
    , m_callbacks(std::move(callbacks))
{
    // The motion and the presentation come first, because the parts and view models below are
    // given references to them. The lambdas are less strict: they read a member such as
    // m_recallTab when they are called, so a part may name one that is built further down.
    m_outboxMotion = std::make_unique<OutboxMotion>(&m_defaults);
    m_presentation = std::make_unique<RecorderPresentation>();
    QPointer<OverlayCoordinator> self(this);
    m_archive = std::make_unique<OutboxArchive>(OutboxArchive::Environment {
        .store = m_store,
        .settings = m_settings,
        .model = m_model,
        .clock = m_clock,
        .motion = *m_outboxMotion,
        .handled = [self] { return self && self->thoughtsHandled(); },
        .reduceMotion = [self] { return self && self->reduceMotion(); },
    });
    // The parts are the coordinator's own and go before it: their calls back need no guard.
    m_visibility = std::make_unique<OverlayVisibility>(OverlayVisibility::Environment {
        .model = m_model,
        .settings = m_settings,
        .defaults = m_defaults,
        .clock = m_clock,
        .host = m_host,
        .presentation = *m_presentation,
        .panels = m_panels,
        .startupTrace = m_startupTrace,
        .recording = [this] { return isActive(); },
        .place = [this] { positionPanels(false); },
        .updateRecall = [this] { m_recallTab->update(); },
        .cancelFlight = [this] { cancelHandoff(); },
        .cancelDrag = [this] { m_placement->cancelDrag(); },
    });
    // The last two callbacks belong together: moving the Thoughts panel ends a running fade and
    // leaves its cards in the outbox, and setting the panel down checks again, so that those cards
    // and any that expired during the move start a new fade.
    m_placement = std::make_unique<OverlayPlacement>(OverlayPlacement::Environment {
        .model = m_model,
        .store = m_store,
        .settings = m_settings,
        .defaults = m_defaults,
        .clock = m_clock,
        .host = m_host,
        .presentation = *m_presentation,
        .panels = m_panels,
        .recorderOpen = [this] { return m_visibility->recorderEnvelopeActive(); },
        .placeRecall = [this](const QRectF& frame) { m_recallTab->place(frame); },
        .pillDragStarted = [this] { cancelHandoff(); },
        .pillMoved = [this] { m_recallTab->update(); },
        .thoughtsMoving = [this] { m_archive->cancelFade(); },
        .thoughtsPlaced = [this] { m_archive->reconcile(true); },
    });

    // The pill's actions. Cancelling closes the recorder faster than a stop, as a plain fade.
    m_recorder = std::make_unique<FlowStudioRecorderModel>(m_model, m_settings, *m_presentation);
    m_recorder->onRecord = [self] {
        if (self)
            self->m_callbacks.onRecord();
    };
    m_recorder->onStop = [self] {
        if (self)
            self->m_callbacks.onStop();
    };
    m_recorder->onCancel = [self] {
        if (!self)
            return;
        // The closing duration and the cancelling flag are set before the program hears of the
        // cancel, so that whatever the callback changes already finds them.
        self->m_presentation->setClosingDuration(OverlayVisibility::kCancelClosing);
        self->m_presentation->setCancelling(true);
        self->m_callbacks.onCancel();
    };
    m_recorder->onOpenThoughts = [self] {
        if (!self)
            return;
        self->m_presentation->setLibraryExpanded(false);
        self->revealForActivity();
    };
    m_recorder->onHide = [self] {
        if (self)
            self->hideFromScreen();
    };
    m_recorder->onDrag = [self](QSizeF translation, bool ended) {
        if (self)
            self->m_placement->dragRecorder(translation, ended);
    };

    m_receipt = std::make_unique<FlowResultModel>(m_model);
    m_receipt->onOpenThoughts = [self] {
        if (!self || !self->m_model.receiptNoteID())
            return;
        // The id is copied out before the receipt is cleared, since the callback needs it
        // afterwards.
        const QUuid id = *self->m_model.receiptNoteID();
        self->m_model.clearReceipt();
        self->m_callbacks.onViewNote(id);
    };

    m_thoughtsPanel = std::make_unique<ThoughtsPanelController>(
        ThoughtsPanelController::Sources { m_model, m_store, *m_presentation, *m_outboxMotion, m_playback });
    m_thoughtsPanel->state().copyToPasteboard = [self](const QString& text) {
        if (self)
            self->m_callbacks.onCopy(text);
    };
    m_thoughtsPanel->onInsert = [self](const Thought& thought) {
        if (self)
            self->m_callbacks.onInsert(thought);
    };
    m_thoughtsPanel->onRetry = [self](const Thought& thought) {
        if (self)
            self->m_callbacks.onRetry(thought);
    };
    m_thoughtsPanel->onRead = [self](const Thought& thought) {
        if (self)
            self->m_callbacks.onRead(thought);
    };
    m_thoughtsPanel->onExpand = [self] {
        if (self)
            self->toggleLibrary();
    };
    m_thoughtsPanel->onClose = [self] {
        if (self)
            self->minimize();
    };
    m_thoughtsPanel->onDrag = [self](QSizeF translation, bool ended) {
        if (self)
            self->m_placement->dragCluster(translation, ended);
    };
    m_thoughtsPanel->onResize = [self](QSizeF translation, bool ended, const QString& corner) {
        if (self)
            self->m_placement->resizeThoughts(translation, ended, corner);
    };
    // The bubble lands on the panel's card while it is on screen, and the outbox keeps its cards
    // while the user handles the panel; once they let go, what expired meanwhile goes.
    m_thoughtsLink = {
        .isOpen = [self] { return self && self->m_thoughtsPanel->cardFrame().has_value(); },
        .frame = [self] { return self ? self->m_thoughtsPanel->cardFrame() : std::nullopt; },
        .isHandled = [self] { return self && self->m_thoughtsPanel->userHandling(); },
    };
    connect(m_thoughtsPanel.get(), &ThoughtsPanelController::userHandlingChanged, this, [this] {
        if (!m_thoughtsPanel->userHandling())
            m_archive->reconcile(true);
    });

    m_flight = std::make_unique<ThoughtBubbleFlight>(ThoughtBubbleFlight::Environment {
        .store = m_store,
        .clock = m_clock,
        .host = m_host,
        .presentation = *m_presentation,
        .panels = m_panels,
        .tabEligible = [this] { return m_recallTab->eligible(); },
        .recording = [this] { return isActive(); },
        .recorderOpen = [this] { return m_visibility->recorderEnvelopeActive(); },
        .pillPoint = [this] { return m_placement->pillPoint(); },
        .thoughtsFrame = [this]() -> std::optional<QRectF> {
            // The link is read at each call, so one set later through setThoughtsPanelLink()
            // counts at once. A closed panel or a function left empty gives no frame.
            const ThoughtsPanelLink& link = m_thoughtsLink;
            return link.isOpen && link.isOpen() && link.frame ? link.frame() : std::nullopt;
        },
    });
    m_recallTab = std::make_unique<OverlayRecallTab>(OverlayRecallTab::Environment {
        .store = m_store,
        .settings = m_settings,
        .clock = m_clock,
        .host = m_host,
        .presentation = *m_presentation,
        .panels = m_panels,
        .hidden = [this] { return m_visibility->hiddenFromScreen(); },
        .pillWanted = [this] { return m_visibility->explicitPillSession() || isActive(); },
        .pillDragging = [this] { return m_placement->draggingPill(); },
        .left = [this] { cancelHandoff(); },
    });
    m_recallTab->model().onToggle = [self] {
        if (self)
            self->toggleStack();
    };

    // Expired thoughts go before any panel is made and before observe() connects the store, so
    // their cards do not appear first and a signal sent during this write starts no handler here.
    m_archive->archiveExpiredAtLaunch();

    makePanels();
    m_placement->loadThoughtsSizes();
    // The Thoughts panel opens as it was left; with nothing stored it starts closed.
    m_model.setStackVisible(m_defaults.boolValue(key(kThoughtsVisibleKey)).value_or(false));
    observe();
    // The thoughts that are ready now never fly; only those that turn ready later do.
    m_flight->detectReadyThoughts();
    if (environment.sleep)
        connect(environment.sleep, &Platform::SleepMonitor::didWake, this, [this] {
            // A hover or a drag from before the sleep is dropped, as its end may not have been
            // reported. The archive then runs without a fade: that call writes at once and, unlike
            // the animated ones, also tries again after a refused write.
            m_model.setStackHovered(false);
            m_placement->cancelDrag();
            m_archive->reconcile(false);
            show();
        });
    // The tick starts once everything is built, since its check asks thoughtsHandled(), which
    // needs the placement and the link.
    m_archive->startTicking();
    positionPanels(false);
}

OverlayCoordinator::~OverlayCoordinator()
{
    // The panels' views refer to the view models, some of them held by the parts below: the
    // panels go first.
    m_panels.recall.reset();
    m_panels.thoughts.reset();
    m_panels.pill.reset();
    m_panels.handoff.reset();
    m_panels.receipt.reset();
    // Visibility goes first because its callbacks reach the flight, the tab and the placement; the
    // flight's reach the tab and the placement, and the tab's reach the placement. The
    // presentation and the motion, which the parts refer to, are members declared early and so
    // outlive them all.
    m_visibility.reset();
    m_flight.reset();
    m_recallTab.reset();
    m_placement.reset();
}

void OverlayCoordinator::makePanels()
{
    // The pill first: it is what the user sees of the program.
    const QList<OverlayPanelKind> kinds { OverlayPanelKind::pill, OverlayPanelKind::receipt,
        OverlayPanelKind::handoff, OverlayPanelKind::thoughts, OverlayPanelKind::recall };
    // Here m_panelsToMake stays empty and startupPanelsMade() is true from the start. The signal
    // goes out while the constructor still runs, so a caller asks startupPanelsMade() rather than
    // wait for it.
    if (!m_host.makesPanelsInTurns()) {
        for (OverlayPanelKind kind : kinds)
            makePanel(kind);
        emit startupPanelsReady();
        return;
    }
    // Each view costs a good part of a frame: one per turn of the event loop, so that the
    // program answers its callers between them. Until a panel is there, what it would show waits.
    m_panelsToMake = kinds;
    makeNextPanelInTurn();
}

// Makes one panel and then arms itself again until the list is empty, five turns for the five
// kinds. The timer has this object as its context, so a turn still pending when the coordinator
// goes is dropped.
void OverlayCoordinator::makeNextPanelInTurn()
{
    QTimer::singleShot(0, this, [this] {
        if (m_panelsToMake.isEmpty())
            return;
        // The kind leaves the list before its panel is made, so during the last turn
        // startupPanelsMade() is already true, while startupPanelsReady() waits until that panel
        // has been placed.
        makePanel(m_panelsToMake.takeFirst());
        // The new panel takes its place and, once the overlays show, its visibility.
        if (m_visibility->showAsked())
            show();
        else
            positionPanels(false);
        if (m_panelsToMake.isEmpty())
            emit startupPanelsReady();
        else
            makeNextPanelInTurn();
    });
}

// Asks the host for the panel and keeps it in m_panels, with the view model that feeds it. The
// host may return null for a kind it has no view for, so each later use of a panel has to test it.
void OverlayCoordinator::makePanel(OverlayPanelKind kind)
{
    switch (kind) {
    case OverlayPanelKind::receipt:
        m_panels.receipt = m_host.makePanel(kind, m_receipt.get());
        break;
    case OverlayPanelKind::handoff:
        m_panels.handoff = m_host.makePanel(kind, &m_flight->model());
        if (m_panels.handoff)
            m_panels.handoff->setIgnoresMouse(true);
        break;
    case OverlayPanelKind::pill:
        m_panels.pill = m_host.makePanel(kind, m_recorder.get());
        break;
    case OverlayPanelKind::thoughts:
        m_panels.thoughts = m_host.makePanel(kind, m_thoughtsPanel.get());
        // The controller gets a plain pointer, null if there is no panel; m_panels stays the
        // owner.
        m_thoughtsPanel->setPanel(m_panels.thoughts.get());
        break;
    case OverlayPanelKind::recall:
        m_panels.recall = m_host.makePanel(kind, &m_recallTab->model());
        if (m_panels.recall)
            m_panels.recall->setIgnoresMouse(true);
        // The tab is told after the mouse setting is in place, and also when the host made no
        // panel.
        m_recallTab->panelMade();
        break;
    default:
        break;
    }
}

void OverlayCoordinator::observe()
{
    // Every handler runs after the change that called it has been stored in full (a receipt's
    // text and its failure flag arrive together), so each reads the whole current state.
    const auto queued = Qt::QueuedConnection;
    // Queued calls are not merged: three changes in a row run this three times, each on the state
    // as it is by then, so the steps must bear repeating. New ready thoughts are looked for first,
    // and show() comes last to take in what the archive did.
    connect(
        &m_store, &ThoughtStore::thoughtsChanged, this,
        [this] {
            m_flight->detectReadyThoughts();
            m_archive->reconcile(true);
            show();
        },
        queued);
    const auto reconcileAndShow = [this] {
        m_archive->reconcile(true);
        show();
    };
    // A thought about to be placed is kept out of the archive, so a change of that list can make
    // an expired one due without any change in the store.
    for (auto changed : { &AppModel::captureStateChanged, &AppModel::autoPlacingThoughtIDsChanged })
        connect(&m_model, changed, this, reconcileAndShow, queued);
    // These changes have no bearing on which cards are due, so they skip the archive.
    for (auto changed :
        { &AppModel::receiptChanged, &AppModel::feedbackSymbolChanged, &AppModel::finishingChanged })
        connect(&m_model, changed, this, &OverlayCoordinator::show, queued);
    connect(
        &m_model, &AppModel::stackHoveredChanged, this,
        [this] {
            // While the pointer is over the stack only the archive is checked; the panels are
            // derived again once it has left. The handler reads the present state, not the one
            // signalled: if the pointer enters and leaves before the queue runs, both calls find
            // it gone and both show.
            m_archive->reconcile(true);
            if (!m_model.stackHovered())
                show();
        },
        queued);
    // Reconciling reads the archive interval anew and starts or stops the tick to match.
    connect(&m_settings, &SettingsStore::changed, this, reconcileAndShow, queued);
    // The recall tab follows the pointer as it nears the pill, for the life of the coordinator.
    connect(&m_host, &OverlayHost::pointerMoved, this, [this] { m_recallTab->update(); });
    connect(
        &m_host, &OverlayHost::screensChanged, this,
        [this] {
            // A drag is measured against the old screens, so it ends before the panels are placed
            // on the new ones.
            m_placement->cancelDrag();
            positionPanels(false);
        },
        queued);
}

bool OverlayCoordinator::isActive() const
{
    return m_model.captureState().isActive();
}

bool OverlayCoordinator::archiveFading() const
{
    return m_archive->fading();
}

bool OverlayCoordinator::reduceMotion() const
{
    return m_host.reduceMotion();
}

// True while the placement moves the panel or the link reports handling. The archive asks when it
// looks for due cards and again when a fade ends; on true it drops the fade and archives nothing.
bool OverlayCoordinator::thoughtsHandled() const
{
    return m_placement->movingThoughts() || (m_thoughtsLink.isHandled && m_thoughtsLink.isHandled());
}

void OverlayCoordinator::cancelHandoff()
{
    // The parts get this as a callback, and m_flight is null both before the constructor builds it
    // and after the destructor resets it.
    if (m_flight)
        m_flight->cancel();
}

void OverlayCoordinator::positionPanels(bool animateStack)
{
    m_placement->positionPanels(animateStack);
}

bool OverlayCoordinator::thoughtsPanelIsKey() const
{
    return m_panels.thoughts && m_panels.thoughts->isKey();
}

void OverlayCoordinator::show()
{
    m_visibility->show();
}

void OverlayCoordinator::hideFromScreen()
{
    m_visibility->hideFromScreen();
}

void OverlayCoordinator::revealPill()
{
    m_visibility->revealPill();
}

bool OverlayCoordinator::hiddenFromScreen() const
{
    return m_visibility->hiddenFromScreen();
}

// Closing goes through minimize(), which also stops playback and gives up the focus. Opening folds
// the library first, so the panel comes back with its short list.
void OverlayCoordinator::toggleStack()
{
    if (m_model.isStackVisible()) {
        minimize();
        return;
    }
    m_presentation->setLibraryExpanded(false);
    revealForActivity();
}

// Opens the panel and stores that for the next launch. The library's state is left alone: a caller
// that wants it folded does so first, as toggleStack() does.
void OverlayCoordinator::revealForActivity()
{
    m_model.setStackVisible(true);
    m_defaults.setValue(key(kThoughtsVisibleKey), true);
    m_archive->reconcile(true);
    show();
}

void OverlayCoordinator::minimize()
{
    stopPlayback();
    // The focus is given up while the panel is still on screen. The last step then hides this
    // panel alone, without deriving the others through show().
    releaseThoughtsFocus();
    m_defaults.setValue(key(kThoughtsVisibleKey), false);
    m_model.setStackVisible(false);
    m_visibility->setThoughtsVisible(false);
}

void OverlayCoordinator::toggleLibrary()
{
    stopPlayback();
    m_presentation->setLibraryExpanded(!m_presentation->libraryExpanded());
    // The panels are placed again for the changed layout, with an animation unless motion is
    // reduced. Unlike the open state, the expanded one is not stored here.
    positionPanels(!reduceMotion());
}

void OverlayCoordinator::stopPlayback()
{
    // Null when the program passed no player, or once the player has been destroyed.
    if (m_playback)
        m_playback->stop();
}

// Replaces the whole link, including functions left empty. The check on letting go stays tied to
// this object's own controller, so cards held back by another link wait for the next check, such
// as the tick.
void OverlayCoordinator::setThoughtsPanelLink(ThoughtsPanelLink link)
{
    m_thoughtsLink = std::move(link);
}

void OverlayCoordinator::releaseThoughtsFocus()
{
    // The panel may still be waiting for its turn to be made.
    if (m_panels.thoughts)
        m_panels.thoughts->resignKey();
}

} // namespace Quillvox
