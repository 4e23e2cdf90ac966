// Listing, searching, rebuilding snapshots and the small edits of the history.

#include "StashwellCore/ClipDigest.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

QStringList searchTerms(const QString& query)
{
    QStringList terms;
    QString current;
    for (QChar c : query) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                terms.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        terms.append(current);
    return terms;
}

} // namespace

ClipRecordList ClipStore::records() const
{
    std::lock_guard guard(m_lock);
    return m_stored;
}

ClipRecordList ClipStore::search(const QString& query, bool savedOnly, std::size_t limit) const
{
    return matching(records(), query, savedOnly, limit);
}

ClipRecordList ClipStore::matching(
    const ClipRecordList& records, const QString& query, bool savedOnly, std::size_t limit)
{
    const QStringList terms = searchTerms(query);
    // Everything, as the chooser asks on opening: the list itself, without a copy.
    if (terms.isEmpty() && !savedOnly && limit >= records.size())
        return records;
    std::vector<ClipRecord> matches;
    for (const ClipRecord& record : records) {
        if (matches.size() >= limit)
            break;
        if (savedOnly && !record.isProtected())
            continue;
        // A term holds no white space, so it is found in the preview or in the source and never
        // across the two.
        const QString& source = record.sourceBundleID ? *record.sourceBundleID : QString();
        const bool matched = std::all_of(terms.begin(), terms.end(), [&](const QString& term) {
            return record.preview.contains(term, Qt::CaseInsensitive)
                || source.contains(term, Qt::CaseInsensitive);
        });
        if (matched)
            matches.push_back(record);
    }
    return ClipRecordList(std::move(matches));
}

ClipSnapshot ClipStore::loadSnapshot(const QUuid& id) const
{
    // Only taking the list takes the lock. A clip may be megabytes, and every other store call
    // (the main thread's listing among them) would wait for its read and digest. Reading without
    // the lock is sound: a blob is written whole under its digest before a record names it, and
    // one deleted meanwhile is either still read through its open file or refused here.
    const ClipRecordList held = records();
    return readSnapshot(findRecord(held, id));
}

std::optional<ClipRepresentationStart> ClipStore::loadStart(
    const QUuid& id, const QStringList& types, qint64 limit) const
{
    const ClipRecordList held = records();
    const ClipRecord& record = findRecord(held, id);
    const ClipBlobReference* found = nullptr;
    for (const ClipStoredItem& stored : record.items) {
        for (const ClipBlobReference& reference : stored.representations) {
            if (!found && types.contains(reference.type))
                found = &reference;
        }
    }
    if (!found)
        return std::nullopt;
    if (m_blobRead)
        m_blobRead(record.id);
    QFile blob(m_blobs + QLatin1Char('/') + found->digest);
    if (!QFileInfo(blob).isFile() || !blob.open(QIODevice::ReadOnly) || blob.size() != found->byteCount)
        throw ClipStoreFailure(ClipStoreError::corruptBlob);
    const qint64 wanted = std::clamp<qint64>(limit, 0, found->byteCount);
    ClipRepresentationStart start { found->type, blob.read(wanted), found->byteCount };
    if (start.start.size() != wanted || (start.isWhole() && ClipDigest::of(start.start) != found->digest))
        throw ClipStoreFailure(ClipStoreError::corruptBlob);
    return start;
}

ClipSnapshot ClipStore::loadSnapshotLocked(const QUuid& id) const
{
    return readSnapshot(findRecord(m_stored, id));
}

const ClipRecord& ClipStore::findRecord(const ClipRecordList& records, const QUuid& id)
{
    const auto record
        = std::find_if(records.begin(), records.end(), [&](const ClipRecord& r) { return r.id == id; });
    if (record == records.end())
        throw ClipStoreFailure(ClipStoreError::missingRecord);
    return *record;
}

ClipSnapshot ClipStore::readSnapshot(const ClipRecord& record) const
{
    if (m_blobRead)
        m_blobRead(record.id);
    ClipSnapshot snapshot { {}, record.lastCopiedAt, record.sourceBundleID };
    for (const ClipStoredItem& stored : record.items) {
        ClipItem item;
        for (const ClipBlobReference& reference : stored.representations) {
            // The size is checked before a byte is read, and the read takes no more than the
            // record says (one byte more tells a file that grew): a damaged blob may be of any
            // size.
            QFile blob(m_blobs + QLatin1Char('/') + reference.digest);
            if (!QFileInfo(blob).isFile() || !blob.open(QIODevice::ReadOnly)
                || blob.size() != reference.byteCount)
                throw ClipStoreFailure(ClipStoreError::corruptBlob);
            const QByteArray bytes = blob.read(reference.byteCount + 1);
            if (bytes.size() != reference.byteCount || ClipDigest::of(bytes) != reference.digest)
                throw ClipStoreFailure(ClipStoreError::corruptBlob);
            item.representations.push_back({ reference.type, bytes });
        }
        snapshot.items.push_back(std::move(item));
    }
    return snapshot;
}

void ClipStore::setSaved(bool saved, const QUuid& id)
{
    std::lock_guard guard(m_lock);
    std::vector<ClipRecord> copy = m_stored.vector();
    const auto record
        = std::find_if(copy.begin(), copy.end(), [&](const ClipRecord& r) { return r.id == id; });
    if (record == copy.end())
        throw ClipStoreFailure(ClipStoreError::missingRecord);
    record->isSaved = saved;
    commit(std::move(copy));
}

void ClipStore::setPinned(bool pinned, const QUuid& id)
{
    std::lock_guard guard(m_lock);
    std::vector<ClipRecord> copy = m_stored.vector();
    const auto record
        = std::find_if(copy.begin(), copy.end(), [&](const ClipRecord& r) { return r.id == id; });
    if (record == copy.end())
        throw ClipStoreFailure(ClipStoreError::missingRecord);
    record->isPinned = pinned;
    commit(std::move(copy));
}

void ClipStore::deleteRecord(const QUuid& id)
{
    std::lock_guard guard(m_lock);
    std::vector<ClipRecord> copy;
    std::copy_if(m_stored.begin(), m_stored.end(), std::back_inserter(copy),
        [&](const ClipRecord& r) { return r.id != id; });
    commit(std::move(copy));
}

void ClipStore::clear(bool includingSaved)
{
    std::lock_guard guard(m_lock);
    std::vector<ClipRecord> copy;
    if (!includingSaved) {
        std::copy_if(m_stored.begin(), m_stored.end(), std::back_inserter(copy),
            [](const ClipRecord& r) { return r.isProtected(); });
    }
    commit(std::move(copy));
}
