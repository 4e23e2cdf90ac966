#include "StashwellApp/PasteFlow.h"

#include "Platform/Clock.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/PasteTargets.h"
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
struct PasteFlow::Selection {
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

void PasteFlow::choose(const QString& id, bool plain)
{
    if (m_paste.isBusy())
        return;
    const QList<ClipPresentation>& rows = m_model.items();
    const bool listed = std::any_of(rows.cbegin(), rows.cend(),
        [&](const ClipPresentation& row) { return row.id == id && row.isAvailable; });
    if (!listed)
        return;
    const QUuid record = QUuid::fromString(id);
    if (record.isNull())
        return;
    const std::shared_ptr<ClipStore> store = m_model.store();
    if (!store)
        return;
    const ClipChooserMode mode = m_model.mode();
    if (mode == ClipChooserMode::latched && !m_demo) {
        // The latched chooser pastes where the user is now; the field is read off the main thread
        // and the choice goes on when it is known (a newer choice meanwhile wins).
        const quint64 refresh = ++m_chooseGeneration;
        QPointer<PasteFlow> self(this);
        m_targets.refreshThen(m_targets.current(),
            [self, refresh, id, plain, store, record, mode](std::optional<PasteTarget> destination) {
                if (self && self->m_chooseGeneration == refresh && !self->m_paste.isBusy())
                    self->chooseFor(std::move(destination), id, plain, store, record, mode);
            });
        return;
    }
    chooseFor(m_targets.current(), id, plain, store, record, mode);
}

void PasteFlow::chooseFor(std::optional<PasteTarget> destination, const QString& id, bool plain,
    const std::shared_ptr<ClipStore>& store, const QUuid& record, ClipChooserMode mode)
{
    if (m_demo) {
        m_model.setStatus(QStringLiteral("Demo selection · no paste sent"));
        return;
    }

    m_model.clearDeliveryFeedback();
    m_links.resignChooserKey();
    // A held chooser closes at once; this dismissal comes before the choice takes its generation.
    if (mode == ClipChooserMode::held)
        m_links.dismiss();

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
    QPointer<PasteFlow> self(this);
    Platform::postTo(this, [self, selection] {
        if (self)
            self->runSelection(selection);
    });
}

void PasteFlow::runSelection(const std::shared_ptr<Selection>& selection)
{
    if (selection->cancelled.isCancelled()) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }
    // A clip may hold megabytes: it is read and checked on the worker that reads the detail's
    // clips, and pasted from the main thread to the destination taken at the choice.
    QPointer<PasteFlow> self(this);
    const std::shared_ptr<std::atomic<int>> reads = m_choiceReads;
    ++*reads;
    m_links.clipReader().post([self, selection, reads] {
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

void PasteFlow::downloadStoredGIF(const std::shared_ptr<Selection>& selection, const ReactionGIF& gif)
{
    ReactionController* reactions = m_links.reactions();
    if (!reactions) {
        selectionFailed(selection);
        return;
    }
    m_model.setStatus(kPreparingGIF);
    qCDebug(lcPasteFlow).noquote() << "Downloading the stored GIF" << gif.id;
    QPointer<PasteFlow> self(this);
    m_storedGIFDownload
        = reactions->downloadStoredGIF(gif, [self, selection](ReactionResult<QByteArray> downloaded) {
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

void PasteFlow::cancelStoredGIFDownload()
{
    if (auto download = std::exchange(m_storedGIFDownload, std::nullopt)) {
        download->cancel();
        if (m_model.status() == kPreparingGIF)
            m_model.setStatus(QString());
    }
}

void PasteFlow::pasteSelection(const std::shared_ptr<Selection>& selection)
{
    if (selection->cancelled.isCancelled() || !m_clipSelection.isCurrent(selection->generation)) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }

    QPointer<PasteFlow> self(this);
    m_paste.paste(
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

void PasteFlow::selectionFailed(const std::shared_ptr<Selection>& selection)
{
    if (!m_clipSelection.isCurrent(selection->generation)) {
        selection->answer(ChoiceOutcome::dropped);
        return;
    }
    selection->answer(ChoiceOutcome::unreadable);
    m_model.setStatus(kPrepareFailed);
    if (selection->mode == ClipChooserMode::held)
        m_links.reopenFor(selection->destination);
    m_model.showDeliveryFeedback(selection->rowID, false);
}

void PasteFlow::pasteFinished(const std::shared_ptr<Selection>& selection, const QString& outcome)
{
    qCDebug(lcPasteFlow).noquote() << "Paste outcome:" << outcome;
    m_model.setStatus(outcome);
    const bool wasSent = sent(outcome);
    selection->answer(wasSent ? ChoiceOutcome::pasted : ChoiceOutcome::refused);
    if (selection->mode == ClipChooserMode::held) {
        if (wasSent)
            return;
        m_links.reopenFor(selection->destination);
        m_model.showDeliveryFeedback(selection->rowID, false);
        return;
    }
    // The latched chooser stays open for the next choice, which goes where the user is then.
    m_targets.refreshFrom(selection->destination);
    m_model.showDeliveryFeedback(selection->rowID, wasSent);
}

PasteFlow::PasteFlow(const AppServices& services, bool demo, ClipAppModel& model, PasteDispatcher& paste,
    PasteTargets& targets, Links links)
    : m_services(services)
    , m_demo(demo)
    , m_model(model)
    , m_paste(paste)
    , m_targets(targets)
    , m_links(std::move(links))
{
}

PasteFlow::~PasteFlow() = default;

void PasteFlow::cancel()
{
    m_clipSelection.advance();
    m_clipSelectionTask.cancel();
    cancelStoredGIFDownload();
}

std::optional<QString> PasteFlow::write(const ClipSnapshot& snapshot, bool plain)
{
    const QString invalid = message(ClipStoreError::invalidSnapshot);
    if (m_demo) {
        m_model.setStatus(QStringLiteral("Demo copy · clipboard unchanged"));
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
