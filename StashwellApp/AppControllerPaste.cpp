#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellCore/ClipPasteboard.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ReactionModels.h"
#include "StashwellCore/ReactionPastePayload.h"

#include <QLoggingCategory>
#include <QStringDecoder>

namespace Stashwell {

Q_LOGGING_CATEGORY(lcPasteFlow, "dev.larkwen.stashwell.choose", QtInfoMsg)

namespace {

const QString kReactionReference = QStringLiteral("com.larkwen.stashwell.reaction-reference");
const QString kUtf8Text = QStringLiteral("public.utf8-plain-text");
const QString kUtf16Text = QStringLiteral("public.utf16-plain-text");
const QString kPrepareFailed = QStringLiteral("Couldn’t prepare this clip. Try again.");
const QString kPreparingGIF = QStringLiteral("Preparing GIF\u2026");

const ClipRepresentation* firstOfType(const ClipSnapshot& snapshot, const QString& type)
{
    for (const ClipItem& item : snapshot.items) {
        for (const ClipRepresentation& representation : item.representations) {
            if (representation.type == type)
                return &representation;
        }
    }
    return nullptr;
}

std::optional<QString> utf8Text(const ClipSnapshot& snapshot)
{
    const ClipRepresentation* representation = firstOfType(snapshot, kUtf8Text);
    if (!representation)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(representation->data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool sent(const QString& outcome)
{
    return outcome == QLatin1String("Pasted") || outcome == QLatin1String("Paste sent");
}

} // namespace

// One choice in the chooser, from the click or key to the paste's outcome. Only the newest
// choice acts: each takes a new generation, and a dismissal moves it on too.
struct AppController::Selection {
    Platform::Generation::Token generation = 0;
    Platform::CancellationToken cancelled;
    std::shared_ptr<ClipStore> store;
    QUuid record;
    QString rowID;
    std::optional<PasteTarget> destination;
    ClipChooserMode mode = ClipChooserMode::latched;
    bool plain = false;
    ClipSnapshot snapshot;
    std::function<void(const QString&, ChoiceOutcome)> answered;
    bool hasAnswered = false;

    void answer(ChoiceOutcome outcome)
    {
        if (!std::exchange(hasAnswered, true) && answered)
            answered(rowID, outcome);
    }
    // A choice whose every holder let go unanswered (a paste or download dropped with its owner)
    // was dropped.
    ~Selection() { answer(ChoiceOutcome::dropped); }
};

void AppController::captureTarget(std::optional<qint64> pid)
{
    const quint64 generation = ++m_targetGeneration;
    m_target = PasteTarget::front(m_services.workspace, pid);
    if (!m_target)
        return;
    QPointer<AppController> self(this);
    readFocusThen(*m_target, [self, generation](PasteTarget target) {
        if (self && self->m_targetGeneration == generation && self->m_target
            && self->m_target->pid == target.pid)
            self->m_target = std::move(target);
    });
}

void AppController::readFocusThen(PasteTarget target, std::function<void(PasteTarget)> join)
{
    if (!m_services.asksOffMainThread) {
        target.readFocus(m_services.accessibility);
        join(std::move(target));
        return;
    }
    // The queue is drained before this object goes, so the job may name it; what it posts is
    // dropped with it.
    AppController* controller = this;
    m_accessibilityQueue->post([controller, target = std::move(target), join = std::move(join)]() mutable {
        target.readFocus(controller->m_services.accessibility);
        Platform::postTo(controller,
            [target = std::move(target), join = std::move(join)]() mutable { join(std::move(target)); });
    });
}

std::optional<PasteTarget> AppController::refreshedTarget(const std::optional<PasteTarget>& stored)
{
    if (auto front = PasteTarget::capture(m_services.accessibility, m_services.workspace))
        return front;
    // The chooser itself is in front: the program chosen before, if its field is still the one.
    if (stored) {
        auto fresh = PasteTarget::capture(m_services.accessibility, m_services.workspace, stored->pid);
        if (fresh && fresh->sameEditor(*stored) && !fresh->secure)
            return fresh;
    }
    return stored;
}

void AppController::refreshTargetThen(
    const std::optional<PasteTarget>& stored, std::function<void(std::optional<PasteTarget>)> then)
{
    if (!m_services.asksOffMainThread) {
        then(refreshedTarget(stored));
        return;
    }
    // Which program is in front is known at once; what its field is, the program answers on the
    // accessibility queue.
    const std::optional<PasteTarget> front = PasteTarget::front(m_services.workspace);
    const std::optional<PasteTarget> previous
        = stored && m_services.workspace.isRunning(stored->pid) ? stored : std::nullopt;
    AppController* controller = this;
    m_accessibilityQueue->post([controller, front, previous, stored, then = std::move(then)]() mutable {
        Platform::Accessibility& accessibility = controller->m_services.accessibility;
        std::optional<PasteTarget> result = stored;
        if (front) {
            result = front;
            result->readFocus(accessibility);
        } else if (previous) {
            PasteTarget fresh = *previous;
            fresh.readFocus(accessibility);
            if (fresh.sameEditor(*previous) && !fresh.secure)
                result = fresh;
        }
        Platform::postTo(controller, [then = std::move(then), result = std::move(result)] { then(result); });
    });
}

void AppController::choose(const QString& id, bool plain)
{
    if (m_paste->isBusy())
        return;
    const QList<ClipPresentation>& rows = m_model->items();
    const bool listed = std::any_of(rows.cbegin(), rows.cend(),
        [&](const ClipPresentation& row) { return row.id == id && row.isAvailable; });
    if (!listed)
        return;
    const QUuid record = QUuid::fromString(id);
    if (record.isNull())
        return;
    const std::shared_ptr<ClipStore> store = m_model->store();
    if (!store)
        return;
    const ClipChooserMode mode = m_model->mode();
    if (mode == ClipChooserMode::latched && !m_options.demo) {
        // The latched chooser pastes where the user is now; the field is read off the main thread
        // and the choice goes on when it is known (a newer choice meanwhile wins).
        const quint64 refresh = ++m_chooseGeneration;
        QPointer<AppController> self(this);
        refreshTargetThen(m_target,
            [self, refresh, id, plain, store, record, mode](std::optional<PasteTarget> destination) {
                if (self && self->m_chooseGeneration == refresh && !self->m_paste->isBusy())
                    self->chooseFor(std::move(destination), id, plain, store, record, mode);
            });
        return;
    }
    chooseFor(m_target, id, plain, store, record, mode);
}

void AppController::chooseFor(std::optional<PasteTarget> destination, const QString& id, bool plain,
    const std::shared_ptr<ClipStore>& store, const QUuid& record, ClipChooserMode mode)
{
    if (m_options.demo) {
        m_model->setStatus(QStringLiteral("Demo selection · no paste sent"));
        return;
    }

    m_model->clearDeliveryFeedback();
    if (m_chooser)
        m_chooser->resignKey();
    // A held chooser closes at once; this dismissal comes before the choice takes its generation.
    if (mode == ClipChooserMode::held)
        dismiss();

    m_clipSelectionTask.cancel();
    m_clipSelectionTask = Platform::CancellationToken();
    cancelStoredGIFDownload();
    auto selection = std::make_shared<Selection>();
    selection->generation = m_clipSelection.advance();
    selection->cancelled = m_clipSelectionTask;
    selection->store = store;
    selection->record = record;
    selection->rowID = id;
    selection->destination = destination;
    selection->mode = mode;
    selection->plain = plain;
    selection->answered = choiceAnswered;
    qCDebug(lcPasteFlow).noquote() << "Chose" << id << (plain ? "as plain text" : "");
    QPointer<AppController> self(this);
    Platform::postTo(this, [self, selection] {
        if (self)
            self->runSelection(selection);
    });
}

void AppController::runSelection(const std::shared_ptr<Selection>& selection)
{
    if (selection->cancelled.isCancelled()) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }
    // A clip may hold megabytes: it is read and checked on the worker that reads the detail's
    // clips, and pasted from the main thread to the destination taken at the choice.
    QPointer<AppController> self(this);
    const std::shared_ptr<std::atomic<int>> reads = m_choiceReads;
    ++*reads;
    detailWorker().post([self, selection, reads] {
        std::optional<ClipSnapshot> snapshot;
        // A choice already replaced or dismissed is not read at all.
        if (!selection->cancelled.isCancelled()) {
            try {
                snapshot = selection->store->loadSnapshot(selection->record);
            } catch (const ClipStoreFailure& failure) {
                qCDebug(lcPasteFlow) << "A chosen clip could not be loaded:" << failure.message();
            }
        }
        Platform::postToMain([self, selection, snapshot = std::move(snapshot)]() mutable {
            if (!self || selection->cancelled.isCancelled()
                || !self->m_clipSelection.isCurrent(selection->generation)) {
                selection->answer(ChoiceOutcome::dropped);
                return;
            }
            if (!snapshot) {
                self->selectionFailed(selection);
                return;
            }
            selection->snapshot = std::move(*snapshot);
            if (const ClipRepresentation* reference = firstOfType(selection->snapshot, kReactionReference)) {
                // A stored GIF is never pasted from what the history kept: it is downloaded
                // again, and the downloaded file is what reaches the clipboard. A reference that
                // does not decode stays as it is, and its write fails below.
                if (const auto gif = ReactionGIF::fromJsonBytes(reference->data)) {
                    self->downloadStoredGIF(selection, *gif);
                    return;
                }
            }
            self->pasteSelection(selection);
        });
        --*reads;
    });
}

void AppController::downloadStoredGIF(const std::shared_ptr<Selection>& selection, const ReactionGIF& gif)
{
    if (!m_reactionController) {
        selectionFailed(selection);
        return;
    }
    m_model->setStatus(kPreparingGIF);
    qCDebug(lcPasteFlow).noquote() << "Downloading the stored GIF" << gif.id;
    QPointer<AppController> self(this);
    m_storedGIFDownload = m_reactionController->downloadStoredGIF(
        gif, [self, selection](ReactionResult<QByteArray> downloaded) {
            // A newer choice or a dismissal took over (and cleared the status line).
            if (!self || (!downloaded.ok() && downloaded.failure().isCancelled())
                || selection->cancelled.isCancelled()
                || !self->m_clipSelection.isCurrent(selection->generation)) {
                selection->answer(ChoiceOutcome::dropped);
                return;
            }
            self->m_storedGIFDownload.reset();
            if (!downloaded.ok()) {
                qCDebug(lcPasteFlow).noquote()
                    << "The stored GIF could not be downloaded:" << downloaded.failure().message();
                self->selectionFailed(selection);
                return;
            }
            const auto payload
                = ReactionPastePayload::rawGIF(downloaded.value(), self->m_services.clock.wallNow());
            if (!std::holds_alternative<ReactionPastePayload>(payload)) {
                qCDebug(lcPasteFlow) << "The downloaded GIF is not a whole GIF";
                self->selectionFailed(selection);
                return;
            }
            selection->snapshot = std::get<ReactionPastePayload>(payload).snapshot();
            self->pasteSelection(selection);
        });
}

void AppController::cancelStoredGIFDownload()
{
    if (auto download = std::exchange(m_storedGIFDownload, std::nullopt)) {
        download->cancel();
        if (m_model->status() == kPreparingGIF)
            m_model->setStatus(QString());
    }
}

void AppController::pasteSelection(const std::shared_ptr<Selection>& selection)
{
    if (selection->cancelled.isCancelled() || !m_clipSelection.isCurrent(selection->generation)) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }

    QPointer<AppController> self(this);
    m_paste->paste(
        selection->destination, selection->mode == ClipChooserMode::latched, utf8Text(selection->snapshot),
        false,
        [self, selection] {
            if (!self || !self->m_clipSelection.isCurrent(selection->generation))
                return false;
            return !self->write(selection->snapshot, selection->plain).has_value();
        },
        [self, selection](const QString& outcome) {
            if (self && self->m_clipSelection.isCurrent(selection->generation))
                self->pasteFinished(selection, outcome);
            else
                selection->answer(ChoiceOutcome::dropped);
        });
}

void AppController::reopenFor(const std::optional<PasteTarget>& destination)
{
    // The held chooser comes back as a latched one that pastes into the same place.
    openChooser();
    m_target = destination;
}

void AppController::selectionFailed(const std::shared_ptr<Selection>& selection)
{
    if (!m_clipSelection.isCurrent(selection->generation)) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }
    selection->answer(ChoiceOutcome::unreadable);
    m_model->setStatus(kPrepareFailed);
    if (selection->mode == ClipChooserMode::held)
        reopenFor(selection->destination);
    m_model->showDeliveryFeedback(selection->rowID, false);
}

void AppController::pasteFinished(const std::shared_ptr<Selection>& selection, const QString& outcome)
{
    qCDebug(lcPasteFlow).noquote() << "Paste outcome:" << outcome;
    m_model->setStatus(outcome);
    const bool wasSent = sent(outcome);
    selection->answer(wasSent ? ChoiceOutcome::pasted : ChoiceOutcome::refused);
    if (selection->mode == ClipChooserMode::held) {
        if (wasSent)
            return;
        reopenFor(selection->destination);
        m_model->showDeliveryFeedback(selection->rowID, false);
        return;
    }
    // The latched chooser stays open for the next choice, which goes where the user is then.
    const quint64 generation = ++m_targetGeneration;
    QPointer<AppController> self(this);
    refreshTargetThen(selection->destination, [self, generation](std::optional<PasteTarget> target) {
        if (self && self->m_targetGeneration == generation)
            self->m_target = std::move(target);
    });
    m_model->showDeliveryFeedback(selection->rowID, wasSent);
}

std::optional<QString> AppController::write(const ClipSnapshot& snapshot, bool plain)
{
    const QString invalid = message(ClipStoreError::invalidSnapshot);
    if (m_options.demo) {
        m_model->setStatus(QStringLiteral("Demo copy · clipboard unchanged"));
        return std::nullopt;
    }
    // A GIF reaction is pasted only as the GIF it stands for, never as the reference.
    if (firstOfType(snapshot, kReactionReference))
        return invalid;
    ClipSnapshot written = snapshot;
    if (plain) {
        written.items.clear();
        for (const ClipItem& item : snapshot.items) {
            for (const ClipRepresentation& representation : item.representations) {
                if (representation.type == kUtf8Text || representation.type == kUtf16Text) {
                    written.items.push_back(ClipItem { { representation } });
                    break;
                }
            }
        }
    }
    if (written.items.empty())
        return invalid;
    if (!ClipPasteboard::write(written, m_services.pasteboard))
        return invalid;
    return std::nullopt;
}

} // namespace Stashwell
