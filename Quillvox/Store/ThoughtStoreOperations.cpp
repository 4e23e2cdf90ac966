// The operations through which the rest of the program reads and changes thoughts. Each change
// is written before it returns; a change that cannot be written is taken back.

#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Store/ThoughtStoreError.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcThoughtStore)

namespace {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

// A used thought leaves the outbox unless it is pinned. Being archived, failed or without text
// keeps a thought out even when it is pinned.
bool ThoughtStore::isInOutbox(const Thought& thought)
{
    return !thought.archived() && thought.state != ThoughtState::failed
        && !thought.transcript.trimmed().isEmpty()
        && (thought.state != ThoughtState::used || thought.isPinned);
}

QList<Thought> ThoughtStore::activeThoughts() const
{
    QList<Thought> active;
    std::copy_if(m_thoughts.cbegin(), m_thoughts.cend(), std::back_inserter(active), isInOutbox);
    // Newest first; thoughts with equal createdAt keep their m_thoughts order, so ties do not swap
    // between calls.
    std::stable_sort(active.begin(), active.end(),
        [](const Thought& a, const Thought& b) { return a.createdAt > b.createdAt; });
    return active;
}

std::optional<QString> ThoughtStore::audioPath(const Thought& thought) const
{
    const auto name = thought.audioFileName();
    if (!name || m_audioDirectory.isEmpty())
        return std::nullopt;
    return m_audioDirectory + QLatin1Char('/') + *name;
}

void ThoughtStore::setOutboxArchiveAfter(double seconds)
{
    if (seconds == m_outboxArchiveAfter)
        return;
    m_outboxArchiveAfter = seconds;
    emit outboxArchiveAfterChanged();
}

// Turns a finished recording into a transcribing thought. The pending journal entry is found by
// bare file name and supplies the id, start time and locale, so the thought keeps the identity its
// capture began with. Without an entry, a new id, the current time and the given locale are used.
StoreResult<Thought> ThoughtStore::beginThought(
    const QString& audioPath, double duration, const QLocale& locale)
{
    auto entries = m_captureJournal->pending();
    if (!entries)
        return entries.error();
    const QString name = QFileInfo(audioPath).fileName();
    std::optional<CaptureJournal::Capture> entry;
    for (const auto& candidate : entries.value()) {
        if (candidate.audioFileName == name) {
            entry = candidate;
            break;
        }
    }

    if (entry) {
        // Saved already (a second stop of the same recording): answer the same thought.
        for (const Thought& thought : m_thoughts) {
            // Either match is enough. The stored thought comes back as it is, so the duration
            // passed with the second call is ignored.
            if (thought.id == entry->id || thought.audioRelativePath == entry->audioFileName) {
                acknowledgeCapture(entry->id);
                return thought;
            }
        }
        // Must come before persist(): an entry left behind by a failed save can only carry the
        // length if it was written here.
        if (auto error = m_captureJournal->complete(*entry, duration))
            return *error;
    }

    const QDateTime systemDate = QDateTime::currentDateTimeUtc();
    Thought thought;
    thought.id = entry ? entry->id : QUuid::createUuid();
    thought.createdAt = entry ? entry->startedAt : systemDate;
    thought.updatedAt = systemDate;
    thought.duration = duration;
    thought.state = ThoughtState::transcribing;
    thought.audioRelativePath = name;
    thought.localeIdentifier = entry ? entry->localeIdentifier : locale.name();

    m_thoughts.prepend(thought);
    emit thoughtsChanged();
    if (auto error = persist()) {
        // The journal entry stays, with its length, so the next start recovers the recording.
        rollBack();
        return *error;
    }
    // Acknowledged only after the save succeeded; done earlier, a failed write would leave neither
    // a thought nor a pending entry for the recording.
    if (entry)
        acknowledgeCapture(entry->id);
    return thought;
}

std::optional<StoreError> ThoughtStore::preservePreview(const QUuid& id, const QString& text)
{
    return update(id, [&](Thought& thought) { thought.transcript = trimmed(text); });
}

std::optional<StoreError> ThoughtStore::markTranscribing(const QUuid& id)
{
    return update(id, [](Thought& thought) {
        // The presence of usedAt decides, not the current state: a thought used before becomes
        // used again even from failed, so transcribing it anew does not make it look unused.
        thought.state = thought.usedAt ? ThoughtState::used : ThoughtState::transcribing;
        thought.errorMessage.reset();
    });
}

std::optional<StoreError> ThoughtStore::finishTranscription(const QUuid& id, const QString& transcript)
{
    const QDateTime readyAt = now();
    return update(id, [&](Thought& thought) {
        thought.transcript = trimmed(transcript);
        thought.state = thought.usedAt ? ThoughtState::used : ThoughtState::ready;
        thought.errorMessage.reset();
        thought.readyAt = readyAt;
    });
}

std::optional<StoreError> ThoughtStore::markFailed(
    const QUuid& id, const QString& message, const std::optional<QString>& partialTranscript)
{
    return update(id, [&](Thought& thought) {
        thought.state = thought.usedAt ? ThoughtState::used : ThoughtState::failed;
        thought.errorMessage = message;
        // Set whichever state was chosen above, so a used thought whose new transcription fails is
        // archived as well.
        thought.isArchived = true;
        // A blank partial text is ignored, so that it does not wipe a transcript stored earlier,
        // for example by preservePreview().
        if (partialTranscript && !trimmed(*partialTranscript).isEmpty())
            thought.transcript = trimmed(*partialTranscript);
    });
}

std::optional<StoreError> ThoughtStore::markUsed(const QUuid& id)
{
    const QDateTime systemDate = QDateTime::currentDateTimeUtc();
    return update(id, [&](Thought& thought) {
        thought.state = ThoughtState::used;
        thought.usedAt = systemDate;
    });
}

std::optional<StoreError> ThoughtStore::restore(const QUuid& id)
{
    const QDateTime entered = now();
    return update(id, [&](Thought& thought) {
        thought.isArchived = false;
        thought.outboxEnteredAt = entered;
        // Both fields change together: with usedAt left set, the next markTranscribing() or
        // finishTranscription() would turn the thought back to used.
        if (thought.state == ThoughtState::used) {
            thought.state = ThoughtState::ready;
            thought.usedAt.reset();
        }
    });
}

std::optional<StoreError> ThoughtStore::togglePinned(const QUuid& id)
{
    return update(id, [](Thought& thought) { thought.isPinned = !thought.isPinned; });
}

// Archives the expired outbox thoughts first, except those in preservingVisibleIDs, then the
// requested one. If the first step cannot be saved, its error is returned and the requested
// thought is not touched.
std::optional<StoreError> ThoughtStore::archive(const QUuid& id, const QSet<QUuid>& preservingVisibleIDs)
{
    if (auto error = archiveOutboxIDs(expiredOutboxIDs(preservingVisibleIDs)))
        return error;
    return update(id, [](Thought& thought) { thought.isArchived = true; });
}

std::optional<StoreError> ThoughtStore::archiveOutboxIDs(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return std::nullopt;
    const QDateTime stamp = now();
    // Ids without a matching thought are passed over. One persist() covers the whole batch, so it
    // is saved or taken back together.
    for (Thought& thought : m_thoughts) {
        if (ids.contains(thought.id)) {
            thought.isArchived = true;
            thought.updatedAt = stamp;
        }
    }
    emit thoughtsChanged();
    if (auto error = persist()) {
        rollBack();
        return error;
    }
    return std::nullopt;
}

QSet<QUuid> ThoughtStore::expiredOutboxIDs(const QSet<QUuid>& excluding)
{
    QSet<QUuid> expired = m_ageClock.expired(m_thoughts, m_outboxArchiveAfter, now(), m_uptime());
    // Thoughts with an open interaction, such as a hovered row, are only left out of this answer;
    // a later call can return them.
    expired.removeIf(
        [&](const QUuid& id) { return excluding.contains(id) || m_interactionCounts.contains(id); });
    return expired;
}

bool ThoughtStore::outboxMayExpire() const
{
    // An infinite, NaN, zero or negative limit counts as no expiry, whatever the thoughts are.
    if (!std::isfinite(m_outboxArchiveAfter) || m_outboxArchiveAfter <= 0)
        return false;
    return std::any_of(m_thoughts.cbegin(), m_thoughts.cend(), [](const Thought& thought) {
        return OutboxAgeClock::outboxStart(thought) && !thought.archived() && !thought.isPinned;
    });
}

void ThoughtStore::beginOutboxInteraction(const QUuid& id)
{
    // A missing count starts at 0, so the first call gives 1. Calls add up: after two, one end
    // leaves 1 and the protection holds.
    m_interactionCounts[id] += 1;
}

void ThoughtStore::endOutboxInteraction(const QUuid& id)
{
    const int count = m_interactionCounts.value(id, 0);
    // The key is removed rather than left at 0, because expiredOutboxIDs() tests only whether it
    // exists. An end without a begin also lands here.
    if (count - 1 <= 0)
        m_interactionCounts.remove(id);
    else
        m_interactionCounts[id] = count - 1;
}

std::optional<StoreError> ThoughtStore::deleteThought(const QUuid& id)
{
    const auto found
        = std::find_if(m_thoughts.cbegin(), m_thoughts.cend(), [&](const Thought& t) { return t.id == id; });
    if (found == m_thoughts.cend())
        return makeError(ThoughtStoreError::thoughtNotFound);
    // A copy, because the erase below invalidates found while audioPath() still needs the thought
    // afterwards.
    const Thought thought = *found;
    if (auto error = m_captureJournal->discard(thought.id, thought.audioFileName()))
        return error;

    m_thoughts.erase(m_thoughts.begin() + (found - m_thoughts.cbegin()));
    emit thoughtsChanged();
    if (auto error = persist()) {
        rollBack();
        return error;
    }
    // The file goes last: if persist() fails, the thought that is taken back still needs its
    // audio.
    if (const auto path = audioPath(thought))
        m_fileManager->remove(*path);
    return std::nullopt;
}

// Drops the audio of old ready or used thoughts but keeps the thoughts and their transcripts. With
// 30 days and now on 31 March, the cutoff is 1 March at the same local time; a thought created
// exactly then is kept.
void ThoughtStore::pruneAudio(int olderThanDays, const QDateTime& now)
{
    if (olderThanDays < 1)
        return;
    const QDateTime cutoff = now.toLocalTime().addDays(-olderThanDays);
    if (!cutoff.isValid())
        return;

    QStringList files;
    bool changed = false;
    for (Thought& thought : m_thoughts) {
        if (thought.createdAt >= cutoff)
            continue;
        if (thought.state != ThoughtState::ready && thought.state != ThoughtState::used)
            continue;
        const auto path = audioPath(thought);
        if (!path)
            continue;
        // Only collected here; the files are removed after persist() succeeds, so a failed save
        // leaves them all on disk.
        files.append(*path);
        thought.audioRelativePath.reset();
        thought.updatedAt = now;
        changed = true;
    }
    if (!changed)
        return;

    emit thoughtsChanged();
    if (auto error = persist()) {
        rollBack();
        qCWarning(lcThoughtStore).noquote()
            << QStringLiteral("Quillvox audio retention postponed: %1").arg(error->description);
        return;
    }
    for (const QString& file : files)
        m_fileManager->remove(file);
}

std::optional<StoreError> ThoughtStore::discardPendingCapture(const QString& audioPath)
{
    auto entries = m_captureJournal->pending();
    if (!entries)
        return entries.error();
    const QString name = QFileInfo(audioPath).fileName();
    for (const auto& entry : entries.value()) {
        if (entry.audioFileName == name)
            return m_captureJournal->acknowledge(entry.id);
    }
    // No pending entry with that name counts as success.
    return std::nullopt;
}

} // namespace Quillvox
