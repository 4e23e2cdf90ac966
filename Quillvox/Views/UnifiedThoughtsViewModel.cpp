/*
 * Rebuilds the listed thoughts from the store on each read and keeps selection, search, hover and
 * error state beside them. Store changes, mode switches and new queries pass through
 * reconcileEntries, which compares the new ids with m_entryIDs, moves a selection that fell off
 * the list and ends the hovers of vanished rows. Menu actions and clicks go out to the store, the
 * playback controller or the callbacks, and failures come back through report into one error slot.
 * The setters emit nothing for an equal value, whereas entriesChanged is sent on every reconcile.
 */
#include "Quillvox/Views/UnifiedThoughtsViewModel.h"

#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxHoverProtection.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <algorithm>

namespace Quillvox {

UnifiedThoughtsViewModel::UnifiedThoughtsViewModel(
    ThoughtStore* store, OutboxMotion* motion, HistoryPlaybackController* playback, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_motion(motion)
    , m_playback(playback)
{
    if (m_store)
        connect(m_store, &ThoughtStore::thoughtsChanged, this, &UnifiedThoughtsViewModel::storeChanged);
    // Seeds the id list, so that the first store change is compared with what was listed at the
    // start rather than with nothing.
    for (const Thought& thought : entries())
        m_entryIDs.append(thought.id);
}

UnifiedThoughtsViewModel::~UnifiedThoughtsViewModel() = default;

QList<Thought> UnifiedThoughtsViewModel::entriesFor(const QString& query) const
{
    if (!m_store)
        return {};
    const QList<Thought> source = m_libraryExpanded ? m_store->thoughts() : m_store->activeThoughts();
    QList<Thought> listed;
    for (const Thought& thought : source) {
        if (thought.transcript.trimmed().isEmpty())
            continue;
        // The query narrows library mode alone; the outbox lists its thoughts whatever m_query
        // holds.
        if (m_libraryExpanded && !query.isEmpty() && !thought.transcript.contains(query, Qt::CaseInsensitive))
            continue;
        listed.append(thought);
    }
    // Newest first. The stable sort keeps thoughts with equal creation times in the order the
    // store gave them.
    std::stable_sort(listed.begin(), listed.end(),
        [](const Thought& a, const Thought& b) { return a.createdAt > b.createdAt; });
    return listed;
}

QList<Thought> UnifiedThoughtsViewModel::entries() const
{
    return entriesFor(m_query);
}

// Falls back to the newest listed thought when nothing is selected or the selected id is not
// listed. The fallback is not written to m_selectedID, so that may stay empty while a thought is
// shown.
std::optional<Thought> UnifiedThoughtsViewModel::selected() const
{
    const QList<Thought> listed = entries();
    if (listed.isEmpty())
        return std::nullopt;
    if (m_selectedID) {
        for (const Thought& thought : listed) {
            if (thought.id == *m_selectedID)
                return thought;
        }
    }
    return listed.first();
}

bool UnifiedThoughtsViewModel::isRowSelected(const QUuid& id) const
{
    if (!m_libraryExpanded)
        return false;
    const auto shown = selected();
    return shown && shown->id == id;
}

bool UnifiedThoughtsViewModel::isRowFading(const QUuid& id) const
{
    return m_motion && m_motion->isFading(id);
}

QList<ThoughtAction> UnifiedThoughtsViewModel::actions(const Thought& thought) const
{
    using Kind = ThoughtAction::Kind;
    QList<ThoughtAction> items;
    items.append({ Kind::copy, QStringLiteral("Copy") });
    items.append({ Kind::togglePin, thought.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin") });
    items.append({ Kind::read, QStringLiteral("Read") });
    // A stored name that is not a bare recording name counts as no recording.
    if (thought.audioFileName()) {
        // The controller may be playing another thought's recording, so the id must match too
        // before this item offers to pause.
        const bool playing = m_playback && m_playback->thoughtID() == thought.id && m_playback->isPlaying();
        items.append({ Kind::togglePlayback,
            playing ? QStringLiteral("Pause recording") : QStringLiteral("Play recording"),
            !m_captureActive });
    }
    if (thought.state == ThoughtState::failed)
        items.append({ Kind::retry, QStringLiteral("Retry transcription") });
    if (thought.archived() || thought.state == ThoughtState::used)
        items.append({ Kind::restore, QStringLiteral("Restore thought") });
    else
        items.append({ Kind::archive, QStringLiteral("Archive thought") });
    items.append({ Kind::remove, QStringLiteral("Delete…"), true, true });
    return items;
}

void UnifiedThoughtsViewModel::perform(const ThoughtAction& action, const Thought& thought)
{
    if (!action.enabled)
        return;
    switch (action.kind) {
    case ThoughtAction::Kind::copy:
        if (copyToPasteboard)
            copyToPasteboard(thought.transcript);
        return;
    case ThoughtAction::Kind::togglePin:
        if (m_store)
            report(m_store->togglePinned(thought.id));
        return;
    case ThoughtAction::Kind::read:
        onRead(thought);
        return;
    case ThoughtAction::Kind::togglePlayback: {
        if (!m_store || !m_playback)
            return;
        const auto path = m_store->audioPath(thought);
        // Without a path there is nothing to toggle, so the general playback error is reported
        // instead.
        report(path ? m_playback->toggle(thought.id, *path) : HistoryPlaybackController::playbackError());
        return;
    }
    case ThoughtAction::Kind::retry:
        onRetry(thought);
        return;
    case ThoughtAction::Kind::restore:
        if (m_store)
            report(m_store->restore(thought.id));
        return;
    case ThoughtAction::Kind::archive:
        if (m_store)
            report(m_store->archive(thought.id, {}));
        return;
    case ThoughtAction::Kind::remove:
        // Deletes nothing yet: the id waits here until confirmDelete or cancelDelete.
        setPendingDelete(thought.id);
        return;
    }
}

// A success does not clear an earlier error; that stays until dismissError or until another
// failure replaces it.
void UnifiedThoughtsViewModel::report(const std::optional<StoreError>& failure)
{
    if (failure)
        setError(failure->description);
}

void UnifiedThoughtsViewModel::confirmDelete()
{
    if (m_pendingDelete && m_store)
        report(m_store->deleteThought(*m_pendingDelete));
    // The confirmation closes even if the deletion failed; the failure is then shown through the
    // error.
    setPendingDelete(std::nullopt);
}

void UnifiedThoughtsViewModel::cancelDelete()
{
    setPendingDelete(std::nullopt);
}

void UnifiedThoughtsViewModel::dismissError()
{
    setError(std::nullopt);
}

void UnifiedThoughtsViewModel::rowClicked(const QUuid& id)
{
    if (m_libraryExpanded) {
        setSelectedID(id);
        return;
    }
    // In the outbox a click inserts at once. An id that is no longer listed does nothing.
    for (const Thought& thought : entries()) {
        if (thought.id == id) {
            onInsert(thought);
            return;
        }
    }
}

void UnifiedThoughtsViewModel::rowArchive(const QUuid& id)
{
    if (m_store)
        report(m_store->archive(id, {}));
}

void UnifiedThoughtsViewModel::pasteAtCursor()
{
    auto thought = selected();
    if (!thought)
        return;
    // The thought is a local copy, so putting the selected passage in place of its transcript
    // leaves the stored one as it was.
    if (!m_selectedText.isEmpty())
        thought->transcript = m_selectedText;
    onInsert(*thought);
}

void UnifiedThoughtsViewModel::rowHoverChanged(const QUuid& id, bool inside)
{
    // The lookup adds an empty entry for a row not hovered before, which is filled below and
    // removed again once hovering ends.
    auto& protection = m_hovers[id];
    if (!protection)
        protection = std::make_shared<OutboxHoverProtection>(m_store.data(), id);
    protection->hoverChanged(inside);
    if (!protection->hovering())
        m_hovers.remove(id);
}

void UnifiedThoughtsViewModel::rowDisappeared(const QUuid& id)
{
    // Taking the entry out first means a second report for the same row finds nothing and does
    // nothing.
    if (auto protection = m_hovers.take(id))
        protection->disappeared();
}

void UnifiedThoughtsViewModel::viewHidden()
{
    stopPlayback();
    // A hidden panel gets no leave report; without this a thought under the last pointer
    // position would never be archived.
    const auto hovers = std::exchange(m_hovers, {});
    for (const auto& protection : hovers)
        protection->disappeared();
}

void UnifiedThoughtsViewModel::captureStateChanged(bool recordingOrArming)
{
    if (m_captureActive != recordingOrArming) {
        m_captureActive = recordingOrArming;
        emit captureActiveChanged();
    }
    // Stops playback on every active report, even a repeated one, since it may have started in
    // between.
    if (recordingOrArming)
        stopPlayback();
}

void UnifiedThoughtsViewModel::historySelectedThoughtIDChanged(const std::optional<QUuid>& id)
{
    // The outer optional tells "nothing delivered yet" from "delivered none", so a first delivery
    // of none still counts. A repeat is ignored and leaves a row the user has since clicked
    // selected.
    if (m_lastHistorySelected && *m_lastHistorySelected == id)
        return;
    m_lastHistorySelected = id;
    setSelectedID(id);
}

void UnifiedThoughtsViewModel::historyReadRequestIDChanged(const QUuid& request)
{
    if (m_lastReadRequest == request)
        return;
    m_lastReadRequest = request;
    // A new request selects the last delivered history thought again, even if the user has moved
    // to another row meanwhile.
    setSelectedID(m_lastHistorySelected.value_or(std::nullopt));
}

void UnifiedThoughtsViewModel::autoPlacingThoughtIDsChanged(const QSet<QUuid>& ids)
{
    if (m_lastAutoPlacing == ids)
        return;
    m_lastAutoPlacing = ids;
    m_pendingPasteIDs = ids;
    emit pendingPasteIDsChanged();
}

void UnifiedThoughtsViewModel::setLibraryExpanded(bool expanded)
{
    if (m_libraryExpanded == expanded)
        return;
    m_libraryExpanded = expanded;
    emit libraryExpandedChanged();
    setSearchFocused(false);
    // Must follow the mode change, because entries() reads m_libraryExpanded to choose its source.
    reconcileEntries();
}

void UnifiedThoughtsViewModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    const QList<Thought> listed = entriesFor(m_query);
    setSelectedID(listed.isEmpty() ? std::nullopt : std::optional<QUuid>(listed.first().id));
    // Needed besides setSelectedID, which returns early and keeps the text when the first match
    // was already selected.
    setSelectedText(QString());
    reconcileEntries();
}

void UnifiedThoughtsViewModel::setSelectedText(const QString& text)
{
    if (m_selectedText == text)
        return;
    m_selectedText = text;
    emit selectedTextChanged();
}

void UnifiedThoughtsViewModel::setSearchFocused(bool focused)
{
    if (m_searchFocused == focused)
        return;
    m_searchFocused = focused;
    emit searchFocusedChanged();
}

void UnifiedThoughtsViewModel::setSelectedID(const std::optional<QUuid>& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    emit selectedIDChanged();
    // The passage and the playback belonged to the thought shown before.
    setSelectedText(QString());
    stopPlayback();
}

void UnifiedThoughtsViewModel::setError(const std::optional<QString>& message)
{
    if (m_error == message)
        return;
    m_error = message;
    emit errorChanged();
}

void UnifiedThoughtsViewModel::setPendingDelete(const std::optional<QUuid>& id)
{
    if (m_pendingDelete == id)
        return;
    m_pendingDelete = id;
    emit pendingDeleteChanged();
}

void UnifiedThoughtsViewModel::stopPlayback()
{
    if (m_playback)
        m_playback->stop();
}

void UnifiedThoughtsViewModel::storeChanged()
{
    reconcileEntries();
}

void UnifiedThoughtsViewModel::reconcileEntries()
{
    QList<QUuid> ids;
    for (const Thought& thought : entries())
        ids.append(thought.id);
    // Order counts as well as membership: the same ids in another sequence are a change.
    const bool changed = ids != m_entryIDs;
    m_entryIDs = ids;
    if (changed) {
        if (m_selectedID && !ids.contains(*m_selectedID)) {
            // With B selected in A, B, C, archiving B in the outbox leaves A, C and selects A.
            setSelectedID(ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.first()));
            setSelectedText(QString());
        }
        // A row that is no longer listed is gone from the screen, whether or not a leave report
        // came first.
        for (const QUuid& id : m_hovers.keys()) {
            // rowDisappeared removes from m_hovers, which is why the loop runs over the separate
            // list that keys() returns.
            if (!ids.contains(id))
                rowDisappeared(id);
        }
    }
    // Sent even when the ids are equal, since a thought's pin, state or transcript may have
    // changed under the same id.
    emit entriesChanged();
}

} // namespace Quillvox
