// The reactions panel's link in one file, a few lines over the usual length: its placement, the
// held preview, the destination and the paste all act on the one panel and the destination's
// generation, and read best together.
#include "StashwellApp/ReactionsLink.h"

#include "Family/ClipboardEvent.h"
#include "Platform/Accessibility.h"
#include "Platform/ActivationMonitor.h"
#include "Platform/Clock.h"
#include "Platform/InputState.h"
#include "Platform/PressWatch.h"
#include "Platform/ScreenSpace.h"
#include "Platform/TypedSettings.h"
#include "Platform/Workspace.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/DemoClips.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/PasteTargets.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionFrameMemory.h"
#include "StashwellApp/ReactionPlacement.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionPastePayload.h"
#include "StashwellCore/ReactionStore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

namespace Stashwell {

namespace {

Q_LOGGING_CATEGORY(lcReactions, "dev.larkwen.stashwell.reactions", QtInfoMsg)

const QString kOwnSource = QStringLiteral("dev.larkwen.stashwell");
// Marks a GIF kept in the history as its JSON description; the paste itself carries the GIF's
// bytes. An emoji goes into both as plain text.
const QString kReferenceType = QStringLiteral("com.larkwen.stashwell.reaction-reference");
const QString kPlainTextType = QStringLiteral("public.utf8-plain-text");

ClipSnapshot oneItem(const QString& type, const QByteArray& data, const QDateTime& now)
{
    ClipSnapshot snapshot;
    snapshot.items.push_back(ClipItem { { ClipRepresentation { type, data } } });
    snapshot.capturedAt = now;
    snapshot.sourceBundleID = kOwnSource;
    return snapshot;
}

} // namespace

// Keeps references to the services, options, model, paste and targets, so these must outlive the
// link. The store, controller and shortcut are made in open(), which is why other methods test
// m_controller before using it.
ReactionsLink::ReactionsLink(const AppServices& services, const AppOptions& options, ClipAppModel& model,
    PasteDispatcher& paste, PasteTargets& targets, Links links)
    : m_services(services)
    , m_options(options)
    , m_model(model)
    , m_paste(paste)
    , m_targets(targets)
    , m_links(std::move(links))
{
}

ReactionsLink::~ReactionsLink() = default;

// Builds each part on the one before: the store, the controller over it, the root over the
// controller, then the shortcut. Answers false when secrets or transport are absent or the store
// cannot open; there is no controller then, and show() does nothing.
bool ReactionsLink::open()
{
    if (!m_services.secrets || !m_services.transport)
        return false;
    // Demo mode takes precedence over a given data root, so demo runs use the demo folder even
    // when both are set.
    const QString folder
        = m_options.demo ? DemoClips::folder() : m_options.dataRoot.value_or(ClipStore::defaultDirectory());
    auto opened = ReactionStore::open(folder + QStringLiteral("/reactions.json"),
        { [this](const QString& sentence) {
             m_model.setStatus(sentence);
             // A document found unusable once read withdraws the reactions, as one found so at
             // once does: the panel closes, the wheel loses its petal and the shortcut does nothing.
             syncAvailability();
         },
            m_options.beforeReactionsReading });
    if (!opened.ok()) {
        qCWarning(lcReactions) << "The reactions file could not be opened; it is left as it was.";
        m_model.setStatus(QStringLiteral("Reactions could not open. Existing saved data was preserved."));
        syncAvailability();
        return false;
    }
    m_store = std::move(opened).value();
    m_controller = std::make_unique<ReactionController>(*m_store,
        ReactionControllerServices {
            m_services.clock, *m_services.secrets, *m_services.transport, m_services.defaults },
        m_services.reactionProvider);
    m_root = std::make_unique<ReactionRoot>(*m_controller);
    m_shortcut = std::make_unique<ReactionsShortcut>(m_services.hotKeys, m_services.defaults);

    // Callbacks below hold this guarded pointer, so one that runs after the link is destroyed does
    // nothing.
    QPointer<ReactionsLink> self(this);
    m_shortcut->action = [self] {
        if (self)
            self->toggle();
    };
    // A shortcut that cannot be restored is reported but does not fail open(): the reactions can
    // still be shown in other ways.
    if (!m_shortcut->restore())
        m_model.setStatus(QStringLiteral("Reactions shortcut is unavailable. Choose another in the menu."));

    ReactionController& controller = *m_controller;
    // m_generation stands for the current choice. Pastes and queued steps remember the value they
    // began with and stop when it differs, so replacing it voids them all at once.
    controller.onSelectionInvalidated = [self] {
        if (self)
            self->m_generation = QUuid::createUuid();
    };
    // A persistent panel may outlive several changes of program, so its destination is looked up
    // again for each choice. A transient one keeps the destination it was shown with. The new
    // generation comes first, so a paste still under way from an earlier choice is void.
    controller.onWillSelect = [self] {
        if (!self || !self->m_controller->persistent)
            return;
        self->m_generation = QUuid::createUuid();
        self->advanceDestination(self->m_destination);
    };
    controller.onShowSetupWindow = [self] {
        if (!self)
            return;
        if (ReactionsPanel* panel = self->ensurePanel())
            panel->showSetup();
    };
    // Uses m_window, not m_panel: the setup can be shown through ensurePanel while the panel
    // itself is not showing and m_panel is null.
    controller.onHideSetupWindow = [self] {
        if (self && self->m_window)
            self->m_window->hideSetup();
    };
    controller.onClose = [self] {
        if (self)
            self->dismiss();
    };
    controller.onEmoji = [self](const ReactionEmoji& emoji) {
        if (!self)
            return;
        const ClipSnapshot snapshot
            = oneItem(kPlainTextType, emoji.glyph.toUtf8(), self->m_services.clock.wallNow());
        self->paste(snapshot, emoji, std::nullopt);
    };
    controller.onGIFData = [self](const ReactionGIF& gif, const QByteArray& data) {
        if (!self)
            return;
        const auto payload = ReactionPastePayload::rawGIF(data, self->m_services.clock.wallNow());
        // rawGIF answers with a payload or with something else when the data cannot be used; the
        // failure goes both to the status and to the controller, and nothing is pasted.
        if (!std::holds_alternative<ReactionPastePayload>(payload)) {
            const QString text = QStringLiteral("This GIF could not be prepared.");
            self->m_model.setStatus(text);
            self->m_controller->insertionFailed(text);
            return;
        }
        self->paste(std::get<ReactionPastePayload>(payload).snapshot(), std::nullopt, gif);
    };
    // Has to follow the creation of the controller, without which the reactions count as
    // unavailable.
    syncAvailability();
    if (m_services.watchScreens)
        m_services.watchScreens(this, [self] {
            if (self)
                self->clampToDisplay();
        });
    if (m_services.activation)
        connect(m_services.activation, &Platform::ActivationMonitor::activeWindowChanged, this,
            &ReactionsLink::activationChanged);
    if (m_services.presses)
        connect(m_services.presses, &Platform::PressWatch::pressed, this, [this](int) { pointerPressed(); });
    return true;
}

void ReactionsLink::toggle()
{
    if (m_panel && m_panel->isVisible()) {
        dismiss();
        return;
    }
    // Only the program in front is known at once; its field is read off the main thread.
    show(m_services.input.pointerLocation(), PasteTarget::front(m_services.workspace), true);
}

// Answers the same window on later calls, and null while there is no root or no way to make a
// panel. m_window owns it; m_panel merely points to it from show() until dismiss().
ReactionsPanel* ReactionsLink::ensurePanel()
{
    // Made at the first showing, as the chooser is: views not shown cost no memory.
    if (!m_window && m_services.makeReactionsPanel && m_root)
        m_window = m_services.makeReactionsPanel(*m_root);
    return m_window.get();
}

void ReactionsLink::show(QPointF point, const std::optional<PasteTarget>& destination, bool persistent,
    bool heldPreview, const std::function<void()>& configurePreview)
{
    if (!m_controller || !m_links.usable() || refused())
        return;
    // Closes an earlier showing before anything is set up, because dismiss() clears the
    // destination, preview session and frame callback. A call that then finds no panel or screen
    // still leaves the old showing closed.
    dismiss();
    // A held preview stands beside the wheel, which stays on screen.
    if (!heldPreview)
        m_links.dismissChooser();
    ReactionsPanel* panel = ensurePanel();
    const std::optional<ScreenArea> screen = m_links.screenAt(point);
    if (!panel || !screen)
        return;
    setDestination(destination);
    m_generation = QUuid::createUuid();
    m_controller->persistent = persistent;
    m_controller->open();
    m_controller->setHeld(heldPreview);
    // Runs after dismiss(), which would wipe the preview session and frame callback set here, and
    // before the panel is placed and shown, so that its first frame report is heard.
    if (configurePreview)
        configurePreview();

    panel->setHeld(heldPreview);
    QRectF frame = ReactionPlacement::frame(point, screen->visibleFrame, m_links.wheelDiameter());
    // A persistent panel returns to its remembered place on this screen. The place is clamped
    // again because the usable area may have changed since it was stored.
    if (persistent) {
        if (const std::optional<QPointF> stored = storedOrigin(*screen))
            frame.moveTopLeft(ReactionPlacement::clampedOrigin(*stored, frame.size(), screen->visibleFrame));
    }
    panel->setFrame(frame);
    m_panel = panel;
    qCDebug(lcReactions) << "Showing reactions"
                         << (heldPreview         ? "held"
                                    : persistent ? "persistent"
                                                 : "transient")
                         << panel->frame();
    panel->orderFront();
    // A held preview does not take the keyboard; releasePreview does that later if the panel
    // stays.
    if (!heldPreview)
        panel->makeKey();
    // A panel in the way keeps presses from arming; a persistent one does not.
    m_links.pressDecisionChanged();
    // Presses are watched for as long as the panel shows, not through the hold monitor, which
    // runs only while this program holds the family's hold.
    if (m_services.presses && !m_services.presses->start())
        qCInfo(lcReactions) << "Mouse presses cannot be watched: a click elsewhere leaves the panel open.";
}

void ReactionsLink::receivePreview(const Family::ClipboardEvent& event)
{
    // Move, release and cancel count just for the session being previewed; events of another
    // session are ignored, so a late one cannot disturb a newer preview.
    const bool current = m_previewSession && *m_previewSession == event.session();
    switch (event.phase()) {
    case Family::ClipboardPhase::prepare: {
        // With reactions switched off, or no paste target for the given process, the session is
        // cancelled instead of showing a panel that could not paste.
        const std::optional<PasteTarget> destination = m_model.reactionsEnabled()
            ? PasteTarget::front(m_services.workspace, event.targetPID())
            : std::nullopt;
        if (!destination) {
            m_links.cancelSession(event.session());
            return;
        }
        QPointer<ReactionsLink> self(this);
        const QUuid session = event.session();
        // The session is recorded inside show(), once its checks have passed. If the showing is
        // refused, the session is not recorded and its later events find no match.
        show(event.point(), destination, false, true, [self, session, anchor = event.point()] {
            if (!self)
                return;
            self->m_previewSession = session;
            self->m_previewAnchor = anchor;
            self->m_previewFrames.clear();
            self->m_controller->onFrames = [self, session](const QHash<QString, QRectF>& frames) {
                if (self)
                    self->previewFrames(session, frames);
            };
        });
        return;
    }
    case Family::ClipboardPhase::move: {
        if (!current || !m_controller)
            return;
        // Both the frames and the event's point are in global coordinates. Over no item this stays
        // empty, which clears the highlight.
        std::optional<QString> under;
        for (auto frame = m_previewFrames.cbegin(); frame != m_previewFrames.cend(); ++frame)
            if (!frame->isNull() && frame->contains(event.point())) {
                under = frame.key();
                break;
            }
        m_controller->setSelectedID(under);
        return;
    }
    case Family::ClipboardPhase::release:
        if (current && m_controller)
            releasePreview(event.point());
        return;
    case Family::ClipboardPhase::cancel:
        if (!current)
            return;
        m_previewSession.reset();
        dismiss();
        return;
    }
}

void ReactionsLink::previewFrames(const QUuid& session, const QHash<QString, QRectF>& frames)
{
    if (!m_previewSession || *m_previewSession != session || !m_panel)
        return;
    // The panel reports its items in its own coordinates, already cut to what is visible.
    const QRectF bounds = m_panel->frame();
    m_previewFrames.clear();
    // Moves each item from panel to global coordinates and cuts it to the panel. With the panel at
    // (300, 100), an item at (10, 20) lands at (310, 120); one wholly outside becomes empty and
    // cannot be hit.
    for (auto frame = frames.cbegin(); frame != frames.cend(); ++frame)
        m_previewFrames.insert(frame.key(), frame->translated(bounds.topLeft()).intersected(bounds));
    // A local session needs no reply. Any other is told the panel's bounds, again with each report
    // of frames.
    if (m_links.isLocalSession(session))
        return;
    m_links.prepared(session, bounds);
}

// Ends the held state, then takes one of three ways: choose the highlighted item, keep the panel
// as a persistent one, or dismiss it. Needs a controller, which receivePreview has checked.
void ReactionsLink::releasePreview(QPointF point)
{
    m_previewSession.reset();
    m_controller->setHeld(false);
    if (m_panel)
        m_panel->setHeld(false);

    // The highlighted item is chosen only while the release is still on it.
    const std::optional<QString> selected = m_controller->selectedID();
    // A selected item whose frame is gone, for example scrolled away since, gives a null rectangle
    // and is not chosen.
    const QRectF frame = selected ? m_previewFrames.value(*selected) : QRectF();
    if (selected && !frame.isNull() && frame.contains(point)) {
        // The key's prefix tells the kind and the rest is the id or glyph: "gif:abc" gives "abc"
        // after 4 characters, and "emoji:" takes 6. A key that matches no item falls through to
        // the wheel test below.
        if (selected->startsWith(QLatin1String("gif:"))) {
            const QString id = selected->mid(4);
            for (const ReactionGIF& gif : m_controller->gifs())
                if (gif.id == id) {
                    m_controller->selectGIF(gif);
                    return;
                }
        } else if (selected->startsWith(QLatin1String("emoji:"))) {
            const QString glyph = selected->mid(6);
            for (const ReactionEmoji& emoji : ReactionEmojiCatalog::all())
                if (emoji.glyph == glyph) {
                    m_controller->selectEmoji(emoji);
                    return;
                }
        }
    }
    // Nothing chosen: a release on the left half of the wheel keeps the panel for the keyboard.
    const QPointF offset = point - m_previewAnchor;
    // With a wheel 200 across, a release 60 left and 50 below the anchor is about 78 away, within
    // the radius of 100, so the panel stays. The same distance to the right dismisses it.
    const qreal distance = std::hypot(offset.x(), offset.y());
    if (offset.x() < 0 && distance <= m_links.wheelDiameter() / 2 && m_panel) {
        m_controller->persistent = true;
        m_panel->orderFront();
        m_panel->makeKey();
        m_links.pressDecisionChanged();
        return;
    }
    dismiss();
}

bool ReactionsLink::isShowing() const
{
    return m_window && m_window->isVisible();
}

// A persistent panel does not count, nor does a window that is up without m_panel being set.
bool ReactionsLink::isInTheWay() const
{
    return m_panel && m_panel->isVisible() && !(m_controller && m_controller->persistent);
}

bool ReactionsLink::isPersistent() const
{
    return m_controller && m_controller->persistent;
}

void ReactionsLink::cancelPendingSelection()
{
    if (m_controller)
        m_controller->cancelPendingSelection();
}

void ReactionsLink::dismiss()
{
    // The position is saved first, while m_panel is still set and the controller still says
    // persistent.
    if (m_controller && m_controller->persistent && m_panel)
        storeFrame();
    m_previewSession.reset();
    m_previewFrames.clear();
    if (m_controller) {
        // A frame report arriving after this must not reach the ended preview, so the callback
        // becomes an empty one.
        m_controller->onFrames = [](const QHash<QString, QRectF>&) {};
        // Voids pastes, queued steps and waiting choices of this showing before the controller
        // closes.
        m_generation = QUuid::createUuid();
        m_controller->close();
    }
    if (m_panel)
        m_panel->orderOut();
    m_panel = nullptr;
    m_links.pressDecisionChanged();
    // A choice waiting for its destination goes with it.
    setDestination(std::nullopt);
    // Matches the start in show(); presses are not needed once the panel is gone.
    if (m_services.presses)
        m_services.presses->stop();
}

std::optional<QPointF> ReactionsLink::storedOrigin(const ScreenArea& screen) const
{
    return ReactionFrameMemory::storedOrigin(m_services.defaults, screen);
}

void ReactionsLink::storeFrame()
{
    // Needs m_panel, which dismiss() has checked. The panel's centre decides which screen
    // remembers it; with the centre on no screen, nothing is stored.
    const QRectF frame = m_panel->frame();
    if (const std::optional<ScreenArea> screen = m_links.screenAt(frame.center()))
        ReactionFrameMemory::store(m_services.defaults, *screen, frame);
}

void ReactionsLink::clampToDisplay()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    const QRectF frame = m_panel->frame();
    const std::optional<ScreenArea> screen = m_links.screenAt(frame.center());
    if (!screen)
        return;
    // Width stays, while height is computed anew for the screen: a usable height of 600 gives 576,
    // and a later, taller screen lets the panel grow back, up to its maximum.
    const QSizeF size(frame.width(), ReactionPlacement::height(screen->visibleFrame));
    m_panel->setFrame(
        QRectF(ReactionPlacement::clampedOrigin(frame.topLeft(), size, screen->visibleFrame), size));
}

bool ReactionsLink::refused() const
{
    // The store can open and still turn out unusable once its document is read; until an error is
    // known this is false.
    return m_store && m_store->loadError().has_value();
}

void ReactionsLink::syncAvailability()
{
    const bool usable = m_links.usable();
    const bool available = m_model.reactionsEnabled() && m_controller && usable && !refused();
    // offerChanged is called on a real change, but announce below on every call. Losing usability
    // dismisses the panel even without a change, as the reactions may already have been
    // unavailable for another reason.
    if (available != m_wasEnabled) {
        // A wheel open now was drawn with or without the reactions petal: it does not carry on
        // with the old offer.
        m_links.offerChanged();
        m_wasEnabled = available;
        if (!available)
            dismiss();
    }
    m_links.announce(available);
    if (!usable)
        dismiss();
}

void ReactionsLink::pointerPressed()
{
    // Presses inside the panel belong to it and are left alone.
    if (!m_panel || !m_controller || m_panel->frame().contains(m_services.input.pointerLocation()))
        return;
    if (!leaveForAnotherProgram())
        return;
    // The program clicked comes to the front only after the press: the panel takes it as its
    // destination on the next turn, unless anything has happened to the panel meanwhile.
    const QUuid generation = m_generation;
    // The generation captured above is the one leaveForAnotherProgram has just made. If
    // activationChanged moves the destination first, it makes another, and this queued step does
    // nothing.
    QPointer<ReactionsLink> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (!self || self->m_generation != generation || !self->m_controller
                || !self->m_controller->persistent || !self->m_panel || !self->m_panel->isVisible())
                return;
            self->setDestination(PasteTarget::front(self->m_services.workspace));
        },
        Qt::QueuedConnection);
}

void ReactionsLink::activationChanged()
{
    if (!m_panel || !m_panel->isVisible() || !m_controller)
        return;
    const std::optional<qint64> front = m_services.workspace.frontmostProcess();
    // Coming to the front does not count for this program itself, whose own panel may take the
    // keyboard, nor for the program that is already the destination.
    if (!front || *front == m_services.workspace.currentProcess()
        || (m_destination && *front == m_destination->pid))
        return;
    if (leaveForAnotherProgram())
        setDestination(PasteTarget::front(m_services.workspace, *front));
}

// Answers whether the panel stays. A transient panel closes; a persistent one stays, but a pending
// selection and any paste under way for the old program are dropped. Callers must have checked
// m_controller.
bool ReactionsLink::leaveForAnotherProgram()
{
    if (!m_controller->persistent) {
        dismiss();
        return false;
    }
    m_generation = QUuid::createUuid();
    m_controller->cancelPendingSelection();
    return true;
}

void ReactionsLink::setDestination(std::optional<PasteTarget> destination)
{
    // Numbers each change of destination, apart from m_generation, so a slow focus read for an
    // earlier one cannot overwrite a later one.
    const quint64 generation = ++m_destinationGeneration;
    m_destinationPending = false;
    m_destination = std::move(destination);
    // The destination is usable at once with just its program known; the field is filled in when
    // the read answers, provided the process is still the same.
    if (m_destination && !m_destination->focusKnown) {
        QPointer<ReactionsLink> self(this);
        m_targets.readFocusThen(*m_destination, [self, generation](PasteTarget target) {
            if (self && self->m_destinationGeneration == generation && self->m_destination
                && self->m_destination->pid == target.pid)
                self->m_destination = std::move(target);
        });
    }
    // A choice waiting for the field chosen before was made for that one: it is dropped.
    m_afterDestination = nullptr;
}

void ReactionsLink::advanceDestination(const std::optional<PasteTarget>& current)
{
    // The program in front now, unless it is this one (which captures nothing); then the editor
    // that was the destination, while it still is the same editor and not a password field.
    if (std::optional<PasteTarget> front = PasteTarget::front(m_services.workspace)) {
        setDestination(std::move(front));
        return;
    }
    // Reached when no other program gives a target. Without an earlier destination there is
    // nothing to read again, and the next paste asks for one.
    if (!current) {
        setDestination(std::nullopt);
        return;
    }
    // The field is read again off the main thread; a choice made meanwhile waits for it.
    const quint64 generation = ++m_destinationGeneration;
    m_destination = current;
    m_destinationPending = true;
    QPointer<ReactionsLink> self(this);
    m_targets.refreshThen(current, [self, generation](std::optional<PasteTarget> fresh) {
        if (!self || self->m_destinationGeneration != generation)
            return;
        // Cleared before the waiting choice runs, because paste() would otherwise see it set and
        // queue the choice again. Taking the callback out makes it run once, and by then
        // m_destination holds the fresh target, or nothing if the read found none.
        self->m_destinationPending = false;
        self->m_destination = std::move(fresh);
        if (std::function<void()> waiting = std::exchange(self->m_afterDestination, nullptr))
            waiting();
    });
}

// Carries a choice to its destination or explains why not. Exactly one of `emoji` and `gif` is
// expected to be set; it decides what is recorded afterwards, while `snapshot` is what goes on the
// clipboard.
void ReactionsLink::paste(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
    const std::optional<ReactionGIF>& gif)
{
    const auto refuse = [this](const QString& text) {
        m_model.setStatus(text);
        if (m_controller)
            m_controller->insertionFailed(text);
    };
    if (m_options.demo) {
        refuse(QStringLiteral("Demo selection \u00b7 no paste sent"));
        return;
    }
    if (m_destinationPending) {
        // The field is being read again: the choice goes on when it is known, unless the panel
        // has moved on meanwhile.
        const QUuid generation = m_generation;
        QPointer<ReactionsLink> self(this);
        m_afterDestination = [self, generation, snapshot, emoji, gif] {
            if (self && self->m_generation == generation)
                self->paste(snapshot, emoji, gif);
        };
        return;
    }
    // -1 stands for no program in front and matches no real process. The destination must be in
    // front, or this program over it; with a third program in front the paste could land in the
    // wrong place, so it is refused.
    const qint64 front = m_services.workspace.frontmostProcess().value_or(-1);
    if (!m_panel || !m_panel->isVisible() || !m_destination
        || (front != m_destination->pid && front != m_services.workspace.currentProcess())) {
        refuse(QStringLiteral("Choose a destination, then open Reactions again."));
        return;
    }
    const QUuid generation = m_generation;
    // Copied, because m_destination can change before the paste has finished.
    const PasteTarget destination = *m_destination;
    // Gives up the keyboard so the destination can receive the paste. A transient panel is hidden
    // too, but m_panel stays set, so a failed paste can bring it back.
    m_panel->resignKey();
    if (!m_controller->persistent)
        m_panel->orderOut();
    m_links.pressDecisionChanged();

    QPointer<ReactionsLink> self(this);
    m_paste.paste(
        destination, true, emoji ? std::optional<QString>(emoji->glyph) : std::nullopt, emoji.has_value(),
        [self, generation, snapshot] {
            // A paste the panel has given up on writes nothing.
            if (!self || self->m_generation != generation)
                return false;
            // write() answers with a value when it fails, so having no value means the clipboard
            // was written and the paste may go on.
            return !self->m_links.write(snapshot).has_value();
        },
        [self, generation, snapshot, emoji, gif, destination](const QString& outcome) {
            if (self && self->m_generation == generation)
                self->pasteFinished(snapshot, emoji, gif, destination, outcome);
        });
}

void ReactionsLink::pasteFinished(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
    const std::optional<ReactionGIF>& gif, const PasteTarget& destination, const QString& outcome)
{
    m_model.setStatus(outcome);
    // Success is recognised by these exact texts; any other outcome counts as a failure, so a
    // change of wording has to be made here as well.
    if (outcome != QLatin1String("Pasted") && outcome != QLatin1String("Paste sent")) {
        // The panel comes back, so the user can choose again for the same destination.
        m_controller->insertionFailed(outcome);
        if (m_panel) {
            m_panel->orderFront();
            m_panel->makeKey();
        }
        m_links.pressDecisionChanged();
        return;
    }
    // Taken now and captured below, so an entry added after a late opening of the history still
    // has the time of the paste.
    const QDateTime now = m_services.clock.wallNow();
    if (emoji) {
        // A true answer means that saving failed. The emoji has been pasted all the same, so this
        // gives a message and the rest goes on.
        if (m_store->recordEmoji(*emoji))
            m_controller->insertionFailed(QStringLiteral("Recent reactions couldn\u2019t be saved."));
        else
            emit m_controller->storeChanged();
    } else if (gif) {
        m_controller->recordPasted(*gif);
        m_controller->showDelivery(gif->id, outcome);
    }
    // A reaction pasted while the history is still being opened joins it once it is open.
    m_model.whenOpened(
        this, [this, snapshot, emoji, gif, now] { recordInHistory(snapshot, emoji, gif, now); });
    m_model.refresh();
    if (!m_controller->persistent) {
        dismiss();
        return;
    }
    // A persistent panel is made ready again, then looks for its next destination, falling back on
    // the one just pasted into if no other program is in front.
    m_controller->readyForNextChoice();
    advanceDestination(destination);
}

void ReactionsLink::recordInHistory(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
    const std::optional<ReactionGIF>& gif, const QDateTime& now)
{
    // Holding the shared pointer keeps the store alive during the calls below. With capture
    // switched off or no store, the paste leaves no history entry.
    const std::shared_ptr<ClipStore> store = m_model.store();
    if (!m_model.captureEnabled() || !store)
        return;
    if (emoji) {
        // The paste has already happened, so a failing history changes the status text and is not
        // passed on as an error.
        try {
            store->capture(snapshot, now);
        } catch (const ClipStoreFailure&) {
            m_model.setStatus(QStringLiteral("Pasted. Emoji history could not be saved."));
        }
    } else if (gif) {
        try {
            const std::optional<ClipRecord> record
                = store->capture(oneItem(kReferenceType, gif->toJsonBytes(), now), now);
            // capture may answer without a record, and then there is no id to file a thumbnail
            // under. The image comes from the pasted snapshot, since the history entry holds just
            // the JSON; both lists are checked because front() on an empty one is undefined.
            if (record && !snapshot.items.empty() && !snapshot.items.front().representations.empty())
                m_model.cacheReactionThumbnail(
                    snapshot.items.front().representations.front().data, record->id);
        } catch (const ClipStoreFailure&) {
            m_model.setStatus(QStringLiteral("Pasted. GIF history could not be saved."));
        }
    }
}

} // namespace Stashwell
