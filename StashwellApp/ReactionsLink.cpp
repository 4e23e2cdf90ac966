#include "Family/ClipboardEvent.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Accessibility.h"
#include "Platform/ActivationMonitor.h"
#include "Platform/Clock.h"
#include "Platform/InputState.h"
#include "Platform/PressWatch.h"
#include "Platform/ScreenSpace.h"
#include "Platform/TypedSettings.h"
#include "Platform/Workspace.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/DemoClips.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionPlacement.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionPastePayload.h"
#include "StashwellCore/ReactionStore.h"

#include <QAction>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <cmath>

namespace Stashwell {

namespace {

Q_LOGGING_CATEGORY(lcReactions, "dev.larkwen.stashwell.reactions", QtInfoMsg)

const QString kOwnSource = QStringLiteral("dev.larkwen.stashwell");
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

void AppController::setupReactions()
{
    if (!m_services.secrets || !m_services.transport) {
        if (m_menu)
            m_menu->hideReactions();
        return;
    }
    const QString folder
        = m_options.demo ? DemoClips::folder() : m_options.dataRoot.value_or(ClipStore::defaultDirectory());
    auto opened = ReactionStore::open(folder + QStringLiteral("/reactions.json"));
    if (!opened.ok()) {
        qCWarning(lcReactions) << "The reactions file could not be opened; it is left as it was.";
        m_model->setStatus(QStringLiteral("Reactions could not open. Existing saved data was preserved."));
        if (m_menu)
            m_menu->hideReactions();
        syncReactionAvailability();
        return;
    }
    m_reactionStore = std::move(opened).value();
    m_reactionController = std::make_unique<ReactionController>(*m_reactionStore,
        ReactionControllerServices {
            m_services.clock, *m_services.secrets, *m_services.transport, m_services.defaults },
        m_services.reactionProvider);
    m_reactionRoot = std::make_unique<ReactionRoot>(*m_reactionController);
    m_reactionsShortcut = std::make_unique<ReactionsShortcut>(m_services.hotKeys, m_services.defaults);
    m_windows->setReactions(
        m_reactionController.get(), m_reactionsShortcut.get(), bool(m_services.makeReactionsPanel));

    QPointer<AppController> self(this);
    m_reactionsShortcut->action = [self] {
        if (self)
            self->toggleReactions();
    };
    if (!m_reactionsShortcut->restore())
        m_model->setStatus(QStringLiteral("Reactions shortcut is unavailable. Choose another in the menu."));

    ReactionController& controller = *m_reactionController;
    controller.onSelectionInvalidated = [self] {
        if (self)
            self->m_reactionGeneration = QUuid::createUuid();
    };
    controller.onWillSelect = [self] {
        if (!self || !self->m_reactionController->persistent)
            return;
        self->m_reactionGeneration = QUuid::createUuid();
        self->advanceReactionDestination(self->m_reactionDestination);
    };
    controller.onShowSetupWindow = [self] {
        if (!self)
            return;
        if (ReactionsPanel* panel = self->ensureReactionsPanel())
            panel->showSetup();
    };
    controller.onHideSetupWindow = [self] {
        if (self && self->m_reactionWindow)
            self->m_reactionWindow->hideSetup();
    };
    controller.onClose = [self] {
        if (self)
            self->dismissReactions();
    };
    controller.onEmoji = [self](const ReactionEmoji& emoji) {
        if (!self)
            return;
        const ClipSnapshot snapshot
            = oneItem(kPlainTextType, emoji.glyph.toUtf8(), self->m_services.clock.wallNow());
        self->pasteReaction(snapshot, emoji, std::nullopt);
    };
    controller.onGIFData = [self](const ReactionGIF& gif, const QByteArray& data) {
        if (!self)
            return;
        const auto payload = ReactionPastePayload::rawGIF(data, self->m_services.clock.wallNow());
        if (!std::holds_alternative<ReactionPastePayload>(payload)) {
            const QString text = QStringLiteral("This GIF could not be prepared.");
            self->m_model->setStatus(text);
            self->m_reactionController->insertionFailed(text);
            return;
        }
        self->pasteReaction(std::get<ReactionPastePayload>(payload).snapshot(), std::nullopt, gif);
    };
    syncReactionAvailability();
    if (m_services.watchScreens)
        m_services.watchScreens(this, [self] {
            if (self)
                self->clampReactionsToDisplay();
        });
    if (m_services.activation)
        connect(m_services.activation, &Platform::ActivationMonitor::activeWindowChanged, this,
            &AppController::reactionsActivationChanged);
    if (m_services.presses)
        connect(m_services.presses, &Platform::PressWatch::pressed, this,
            [this](int) { reactionPointerPressed(); });
}

void AppController::toggleReactions()
{
    if (m_reactionPanel && m_reactionPanel->isVisible()) {
        dismissReactions();
        return;
    }
    // Only the program in front is known at once; its field is read off the main thread.
    showReactions(m_services.input.pointerLocation(), PasteTarget::front(m_services.workspace), true);
}

ReactionsPanel* AppController::ensureReactionsPanel()
{
    // Made at the first showing, as the chooser is: views not shown cost no memory.
    if (!m_reactionWindow && m_services.makeReactionsPanel && m_reactionRoot)
        m_reactionWindow = m_services.makeReactionsPanel(*m_reactionRoot);
    return m_reactionWindow.get();
}

void AppController::showReactions(QPointF point, const std::optional<PasteTarget>& destination,
    bool persistent, bool heldPreview, const std::function<void()>& configurePreview)
{
    if (!m_reactionController || !m_presence.usable())
        return;
    dismissReactions();
    // A held preview stands beside the wheel, which stays on screen.
    if (!heldPreview)
        dismiss();
    ReactionsPanel* panel = ensureReactionsPanel();
    const std::optional<ScreenArea> screen = screenAt(point);
    if (!panel || !screen)
        return;
    setReactionDestination(destination);
    m_reactionGeneration = QUuid::createUuid();
    m_reactionController->persistent = persistent;
    m_reactionController->open();
    m_reactionController->setHeld(heldPreview);
    if (configurePreview)
        configurePreview();

    panel->setHeld(heldPreview);
    QRectF frame = ReactionPlacement::frame(point, screen->visibleFrame, wheelDiameter);
    if (persistent) {
        if (const std::optional<QPointF> stored = storedReactionsOrigin(*screen))
            frame.moveTopLeft(ReactionPlacement::clampedOrigin(*stored, frame.size(), screen->visibleFrame));
    }
    panel->setFrame(frame);
    m_reactionPanel = panel;
    qCDebug(lcReactions) << "Showing reactions"
                         << (heldPreview         ? "held"
                                    : persistent ? "persistent"
                                                 : "transient")
                         << panel->frame();
    panel->orderFront();
    if (!heldPreview)
        panel->makeKey();
    // A panel in the way keeps presses from arming; a persistent one does not.
    pressDecisionChanged();
    // Presses are watched for as long as the panel shows, not through the hold monitor, which
    // runs only while this program holds the family's hold.
    if (m_services.presses && !m_services.presses->start())
        qCInfo(lcReactions) << "Mouse presses cannot be watched: a click elsewhere leaves the panel open.";
}

void AppController::receiveReactionPreview(const Family::ClipboardEvent& event)
{
    const bool current = m_reactionPreviewSession && *m_reactionPreviewSession == event.session();
    switch (event.phase()) {
    case Family::ClipboardPhase::prepare: {
        const std::optional<PasteTarget> destination = m_model->reactionsEnabled()
            ? PasteTarget::front(m_services.workspace, event.targetPID())
            : std::nullopt;
        if (!destination) {
            cancelClipboard(event.session());
            return;
        }
        QPointer<AppController> self(this);
        const QUuid session = event.session();
        showReactions(event.point(), destination, false, true, [self, session, anchor = event.point()] {
            if (!self)
                return;
            self->m_reactionPreviewSession = session;
            self->m_reactionPreviewAnchor = anchor;
            self->m_reactionPreviewFrames.clear();
            self->m_reactionController->onFrames = [self, session](const QHash<QString, QRectF>& frames) {
                if (self)
                    self->reactionPreviewFrames(session, frames);
            };
        });
        return;
    }
    case Family::ClipboardPhase::move: {
        if (!current || !m_reactionController)
            return;
        std::optional<QString> under;
        for (auto frame = m_reactionPreviewFrames.cbegin(); frame != m_reactionPreviewFrames.cend(); ++frame)
            if (!frame->isNull() && frame->contains(event.point())) {
                under = frame.key();
                break;
            }
        m_reactionController->setSelectedID(under);
        return;
    }
    case Family::ClipboardPhase::release:
        if (current && m_reactionController)
            releaseReactionPreview(event.point());
        return;
    case Family::ClipboardPhase::cancel:
        if (!current)
            return;
        m_reactionPreviewSession.reset();
        dismissReactions();
        return;
    }
}

void AppController::reactionPreviewFrames(const QUuid& session, const QHash<QString, QRectF>& frames)
{
    if (!m_reactionPreviewSession || *m_reactionPreviewSession != session || !m_reactionPanel)
        return;
    // The panel reports its items in its own coordinates, already cut to what is visible.
    const QRectF bounds = m_reactionPanel->frame();
    m_reactionPreviewFrames.clear();
    for (auto frame = frames.cbegin(); frame != frames.cend(); ++frame)
        m_reactionPreviewFrames.insert(frame.key(), frame->translated(bounds.topLeft()).intersected(bounds));
    if (localReactionSession && *localReactionSession == session)
        return;
    clipboardPrepared(session, bounds);
}

void AppController::releaseReactionPreview(QPointF point)
{
    m_reactionPreviewSession.reset();
    m_reactionController->setHeld(false);
    if (m_reactionPanel)
        m_reactionPanel->setHeld(false);

    // The highlighted item is chosen only while the release is still on it.
    const std::optional<QString> selected = m_reactionController->selectedID();
    const QRectF frame = selected ? m_reactionPreviewFrames.value(*selected) : QRectF();
    if (selected && !frame.isNull() && frame.contains(point)) {
        if (selected->startsWith(QLatin1String("gif:"))) {
            const QString id = selected->mid(4);
            for (const ReactionGIF& gif : m_reactionController->gifs())
                if (gif.id == id) {
                    m_reactionController->selectGIF(gif);
                    return;
                }
        } else if (selected->startsWith(QLatin1String("emoji:"))) {
            const QString glyph = selected->mid(6);
            for (const ReactionEmoji& emoji : ReactionEmojiCatalog::all())
                if (emoji.glyph == glyph) {
                    m_reactionController->selectEmoji(emoji);
                    return;
                }
        }
    }
    // Nothing chosen: a release on the left half of the wheel keeps the panel for the keyboard.
    const QPointF offset = point - m_reactionPreviewAnchor;
    const qreal distance = std::hypot(offset.x(), offset.y());
    if (offset.x() < 0 && distance <= wheelDiameter / 2 && m_reactionPanel) {
        m_reactionController->persistent = true;
        m_reactionPanel->orderFront();
        m_reactionPanel->makeKey();
        pressDecisionChanged();
        return;
    }
    dismissReactions();
}

void AppController::dismissReactions()
{
    if (m_reactionController && m_reactionController->persistent && m_reactionPanel)
        storeReactionsFrame();
    m_reactionPreviewSession.reset();
    m_reactionPreviewFrames.clear();
    if (m_reactionController) {
        m_reactionController->onFrames = [](const QHash<QString, QRectF>&) {};
        m_reactionGeneration = QUuid::createUuid();
        m_reactionController->close();
    }
    if (m_reactionPanel)
        m_reactionPanel->orderOut();
    m_reactionPanel = nullptr;
    pressDecisionChanged();
    // A choice waiting for its destination goes with it.
    setReactionDestination(std::nullopt);
    if (m_services.presses)
        m_services.presses->stop();
}

namespace {

// The screen a place is remembered under; "main" when it has no name.
QString screenKey(const ScreenArea& screen)
{
    return screen.name.isEmpty() ? QStringLiteral("main") : screen.name;
}

QString frameString(const QRectF& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

// A frame string's origin; one that cannot be read is the zero rectangle, whose origin the
// placement then pulls inside the screen.
QPointF frameOrigin(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\{\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*,\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\}$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    bool xOk = false;
    bool yOk = false;
    const double x = match.captured(1).toDouble(&xOk);
    const double y = match.captured(2).toDouble(&yOk);
    if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y))
        return {};
    return { x, y };
}

} // namespace

std::optional<QPointF> AppController::storedReactionsOrigin(const ScreenArea& screen) const
{
    const std::optional<QVariantMap> frames
        = m_services.defaults.mapValue(QString::fromLatin1(kReactionFramesKey));
    if (!frames)
        return std::nullopt;
    const auto entry = frames->constFind(screenKey(screen));
    if (entry == frames->constEnd() || entry->typeId() != QMetaType::QString)
        return std::nullopt;
    return frameOrigin(entry->toString());
}

void AppController::storeReactionsFrame()
{
    const QRectF frame = m_reactionPanel->frame();
    const std::optional<ScreenArea> screen = screenAt(frame.center());
    if (!screen)
        return;
    // Another program's value under the key, or entries that are not frame strings, are
    // replaced by the program's own.
    QVariantMap frames;
    if (const std::optional<QVariantMap> stored
        = m_services.defaults.mapValue(QString::fromLatin1(kReactionFramesKey))) {
        for (auto entry = stored->cbegin(); entry != stored->cend(); ++entry)
            if (entry->typeId() == QMetaType::QString)
                frames.insert(entry.key(), *entry);
    }
    frames.insert(screenKey(*screen), frameString(frame));
    m_services.defaults.setValue(QString::fromLatin1(kReactionFramesKey), frames);
}

void AppController::clampReactionsToDisplay()
{
    if (!m_reactionPanel || !m_reactionPanel->isVisible())
        return;
    const QRectF frame = m_reactionPanel->frame();
    const std::optional<ScreenArea> screen = screenAt(frame.center());
    if (!screen)
        return;
    const QSizeF size(frame.width(), ReactionPlacement::height(screen->visibleFrame));
    m_reactionPanel->setFrame(
        QRectF(ReactionPlacement::clampedOrigin(frame.topLeft(), size, screen->visibleFrame), size));
}

void AppController::syncReactionAvailability()
{
    const bool usable = m_presence.usable();
    const bool available = m_model->reactionsEnabled() && m_reactionController && usable;
    if (available != m_reactionWasEnabled) {
        // A wheel open now was drawn with or without the reactions petal: it does not carry on
        // with the old offer.
        if (m_monitor)
            m_monitor->cancelCurrentGesture();
        m_reactionWasEnabled = available;
        if (!available)
            dismissReactions();
    }
    announceReactions(available);
    if (!usable)
        dismissReactions();
}

void AppController::reactionPointerPressed()
{
    if (!m_reactionPanel || !m_reactionController
        || m_reactionPanel->frame().contains(m_services.input.pointerLocation()))
        return;
    if (!leaveReactionsForAnotherProgram())
        return;
    // The program clicked comes to the front only after the press: the panel takes it as its
    // destination on the next turn, unless anything has happened to the panel meanwhile.
    const QUuid generation = m_reactionGeneration;
    QPointer<AppController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, generation] {
            if (!self || self->m_reactionGeneration != generation || !self->m_reactionController
                || !self->m_reactionController->persistent || !self->m_reactionPanel
                || !self->m_reactionPanel->isVisible())
                return;
            self->setReactionDestination(PasteTarget::front(self->m_services.workspace));
        },
        Qt::QueuedConnection);
}

void AppController::reactionsActivationChanged()
{
    if (!m_reactionPanel || !m_reactionPanel->isVisible() || !m_reactionController)
        return;
    const std::optional<qint64> front = m_services.workspace.frontmostProcess();
    if (!front || *front == m_services.workspace.currentProcess()
        || (m_reactionDestination && *front == m_reactionDestination->pid))
        return;
    if (leaveReactionsForAnotherProgram())
        setReactionDestination(PasteTarget::front(m_services.workspace, *front));
}

bool AppController::leaveReactionsForAnotherProgram()
{
    if (!m_reactionController->persistent) {
        dismissReactions();
        return false;
    }
    m_reactionGeneration = QUuid::createUuid();
    m_reactionController->cancelPendingSelection();
    return true;
}

void AppController::setReactionDestination(std::optional<PasteTarget> destination)
{
    const quint64 generation = ++m_reactionDestinationGeneration;
    m_reactionDestinationPending = false;
    m_reactionDestination = std::move(destination);
    if (m_reactionDestination && !m_reactionDestination->focusKnown) {
        QPointer<AppController> self(this);
        m_targets->readFocusThen(*m_reactionDestination, [self, generation](PasteTarget target) {
            if (self && self->m_reactionDestinationGeneration == generation && self->m_reactionDestination
                && self->m_reactionDestination->pid == target.pid)
                self->m_reactionDestination = std::move(target);
        });
    }
    // A choice waiting for the field chosen before was made for that one: it is dropped.
    m_afterReactionDestination = nullptr;
}

void AppController::advanceReactionDestination(const std::optional<PasteTarget>& current)
{
    // The program in front now, unless it is this one (which captures nothing); then the editor
    // that was the destination, while it still is the same editor and not a password field.
    if (std::optional<PasteTarget> front = PasteTarget::front(m_services.workspace)) {
        setReactionDestination(std::move(front));
        return;
    }
    if (!current) {
        setReactionDestination(std::nullopt);
        return;
    }
    // The field is read again off the main thread; a choice made meanwhile waits for it.
    const quint64 generation = ++m_reactionDestinationGeneration;
    m_reactionDestination = current;
    m_reactionDestinationPending = true;
    QPointer<AppController> self(this);
    m_targets->refreshThen(current, [self, generation](std::optional<PasteTarget> fresh) {
        if (!self || self->m_reactionDestinationGeneration != generation)
            return;
        self->m_reactionDestinationPending = false;
        self->m_reactionDestination = std::move(fresh);
        if (std::function<void()> waiting = std::exchange(self->m_afterReactionDestination, nullptr))
            waiting();
    });
}

void AppController::pasteReaction(const ClipSnapshot& snapshot, const std::optional<ReactionEmoji>& emoji,
    const std::optional<ReactionGIF>& gif)
{
    const auto refuse = [this](const QString& text) {
        m_model->setStatus(text);
        if (m_reactionController)
            m_reactionController->insertionFailed(text);
    };
    if (m_options.demo) {
        refuse(QStringLiteral("Demo selection \u00b7 no paste sent"));
        return;
    }
    if (m_reactionDestinationPending) {
        // The field is being read again: the choice goes on when it is known, unless the panel
        // has moved on meanwhile.
        const QUuid generation = m_reactionGeneration;
        QPointer<AppController> self(this);
        m_afterReactionDestination = [self, generation, snapshot, emoji, gif] {
            if (self && self->m_reactionGeneration == generation)
                self->pasteReaction(snapshot, emoji, gif);
        };
        return;
    }
    const qint64 front = m_services.workspace.frontmostProcess().value_or(-1);
    if (!m_reactionPanel || !m_reactionPanel->isVisible() || !m_reactionDestination
        || (front != m_reactionDestination->pid && front != m_services.workspace.currentProcess())) {
        refuse(QStringLiteral("Choose a destination, then open Reactions again."));
        return;
    }
    const QUuid generation = m_reactionGeneration;
    const PasteTarget destination = *m_reactionDestination;
    m_reactionPanel->resignKey();
    if (!m_reactionController->persistent)
        m_reactionPanel->orderOut();
    pressDecisionChanged();

    QPointer<AppController> self(this);
    m_paste->paste(
        destination, true, emoji ? std::optional<QString>(emoji->glyph) : std::nullopt, emoji.has_value(),
        [self, generation, snapshot] {
            // A paste the panel has given up on writes nothing.
            if (!self || self->m_reactionGeneration != generation)
                return false;
            return !self->m_pasteFlow->write(snapshot, false).has_value();
        },
        [self, generation, snapshot, emoji, gif, destination](const QString& outcome) {
            if (self && self->m_reactionGeneration == generation)
                self->reactionPasteFinished(snapshot, emoji, gif, destination, outcome);
        });
}

void AppController::reactionPasteFinished(const ClipSnapshot& snapshot,
    const std::optional<ReactionEmoji>& emoji, const std::optional<ReactionGIF>& gif,
    const PasteTarget& destination, const QString& outcome)
{
    m_model->setStatus(outcome);
    if (outcome != QLatin1String("Pasted") && outcome != QLatin1String("Paste sent")) {
        // The panel comes back, so the user can choose again for the same destination.
        m_reactionController->insertionFailed(outcome);
        if (m_reactionPanel) {
            m_reactionPanel->orderFront();
            m_reactionPanel->makeKey();
        }
        pressDecisionChanged();
        return;
    }
    const QDateTime now = m_services.clock.wallNow();
    const std::shared_ptr<ClipStore> store = m_model->store();
    if (emoji) {
        if (m_reactionStore->recordEmoji(*emoji))
            m_reactionController->insertionFailed(QStringLiteral("Recent reactions couldn\u2019t be saved."));
        else
            emit m_reactionController->storeChanged();
        if (m_model->captureEnabled() && store) {
            try {
                store->capture(snapshot, now);
            } catch (const ClipStoreFailure&) {
                m_model->setStatus(QStringLiteral("Pasted. Emoji history could not be saved."));
            }
        }
    } else if (gif) {
        m_reactionController->recordPasted(*gif);
        m_reactionController->showDelivery(gif->id, outcome);
        if (m_model->captureEnabled() && store) {
            try {
                const std::optional<ClipRecord> record
                    = store->capture(oneItem(kReferenceType, gif->toJsonBytes(), now), now);
                if (record && !snapshot.items.empty() && !snapshot.items.front().representations.empty())
                    m_model->cacheReactionThumbnail(
                        snapshot.items.front().representations.front().data, record->id);
            } catch (const ClipStoreFailure&) {
                m_model->setStatus(QStringLiteral("Pasted. GIF history could not be saved."));
            }
        }
    }
    m_model->refresh();
    if (!m_reactionController->persistent) {
        dismissReactions();
        return;
    }
    m_reactionController->readyForNextChoice();
    advanceReactionDestination(destination);
}

} // namespace Stashwell
