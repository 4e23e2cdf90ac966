// Recording a snapshot: dedupe by fingerprint, build or move the record, prune, write the blobs,
// commit; on failure remove the blobs this call wrote and leave the history as it was.

#include "Platform/PrivateFiles.h"
#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellCore/ClipContent.h"
#include "StashwellCore/ClipDigest.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <set>

namespace {

// createdAt and lastCopiedAt start out equal; a later copy of the same content moves only
// lastCopiedAt, in captureLocked.
ClipRecord newRecord(const ClipSnapshot& canonical, const QString& fingerprint)
{
    ClipRecord record;
    record.id = QUuid::createUuid();
    record.fingerprint = fingerprint;
    record.createdAt = canonical.capturedAt;
    record.lastCopiedAt = canonical.capturedAt;
    record.sourceBundleID = canonical.sourceBundleID;
    record.kind = ClipContent::kind(canonical.items);
    record.preview = ClipContent::preview(canonical.items);
    for (const ClipItem& item : canonical.items) {
        ClipStoredItem stored;
        for (const ClipRepresentation& representation : item.representations) {
            // The record keeps only type, digest and size. The bytes themselves go to a file named
            // by that digest, which captureLocked writes.
            stored.representations.push_back(
                { representation.type, ClipDigest::of(representation.data), representation.data.size() });
        }
        record.items.push_back(std::move(stored));
    }
    return record;
}

bool isIgnoredSnapshot(const ClipSnapshot& snapshot, const QSet<QString>& excluded)
{
    // Types are gathered from every item first, because the policy judges the snapshot as a whole:
    // one telling type in any item counts for all of them.
    QSet<QString> types;
    for (const ClipItem& item : snapshot.items) {
        for (const ClipRepresentation& representation : item.representations)
            types.insert(representation.type);
    }
    return ClipCapturePolicy::shouldIgnore(types, snapshot.sourceBundleID, excluded);
}

} // namespace

std::optional<ClipRecord> ClipStore::capture(const ClipSnapshot& snapshot, const QDateTime& now)
{
    std::lock_guard guard(m_lock);
    return captureLocked(snapshot, now, std::nullopt);
}

// Expects m_lock to be held by the caller, as capture does. Returns nullopt for an ignored
// snapshot and throws ClipStoreFailure when the store cannot take it. A given managedAssets list
// replaces the record's own and marks the record saved.
std::optional<ClipRecord> ClipStore::captureLocked(const ClipSnapshot& snapshot, const QDateTime& now,
    const std::optional<std::vector<ClipManagedAsset>>& managedAssets)
{
    if (isIgnoredSnapshot(snapshot, m_configuration.excludedBundleIDs))
        return std::nullopt;
    // Fingerprint, preview and blobs all come from the normalized form, so two snapshots that
    // normalize alike meet in one record.
    const ClipSnapshot canonical = ClipContent::normalize(snapshot, m_configuration.maximumSnapshotBytes);
    const QString fingerprint = ClipContent::fingerprint(canonical.items);

    // All edits go to a copy. m_stored stays as it was until the commit, and the failure path
    // below relies on that.
    std::vector<ClipRecord> copy = m_stored.vector();
    ClipRecord record;
    const auto existing = std::find_if(
        copy.begin(), copy.end(), [&](const ClipRecord& r) { return r.fingerprint == fingerprint; });
    if (existing != copy.end()) {
        // A repeated copy keeps the record's id, createdAt and its saved and pinned state. Copy A,
        // B, then A again, and the list reads A, B rather than A, B, A.
        record = *existing;
        copy.erase(existing);
        record.lastCopiedAt = canonical.capturedAt;
        record.sourceBundleID = canonical.sourceBundleID;
    } else {
        record = newRecord(canonical, fingerprint);
    }

    if (managedAssets) {
        record.managedAssets = *managedAssets;
        record.isSaved = true;
    } else if (!record.managedAssets || record.managedAssets->empty()) {
        // Copying a file the store already keeps as a saved asset links the clip to that copy, so
        // the copy is kept as long as this clip is.
        QSet<QString> urlTexts;
        for (const ClipItem& item : canonical.items) {
            for (const ClipRepresentation& representation : item.representations) {
                if (representation.type != QStringLiteral("public.file-url"))
                    continue;
                // Stateless makes a sequence cut off at the end of the data count as an error at
                // once, so bytes that are not whole UTF-8 never become a path to compare.
                QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString text = decoder(representation.data);
                if (!decoder.hasError())
                    urlTexts.insert(text);
            }
        }
        std::vector<ClipManagedAsset> matches;
        if (!urlTexts.isEmpty()) {
            for (const ClipRecord& stored : m_stored) {
                for (const ClipManagedAsset& asset :
                    stored.managedAssets.value_or(std::vector<ClipManagedAsset> {})) {
                    if (urlTexts.contains(assetURLText(asset.relativePath)))
                        matches.push_back(asset);
                }
            }
        }
        if (!matches.empty())
            record.managedAssets = std::move(matches);
    }
    // The newest copy goes to the front. prune depends on this order: it counts from the front and
    // evicts from the back.
    copy.insert(copy.begin(), record);

    // The record's id is passed so that pruning cannot drop the clip just captured. If protected
    // clips leave no room this throws, before any blob is written.
    std::vector<ClipRecord> pruned = prune(copy, now, record.id);

    // The payloads go to the disk with the history, which names them only once they are there.
    std::vector<Platform::FileContent> newBlobs;
    for (const ClipItem& item : canonical.items) {
        for (const ClipRepresentation& representation : item.representations) {
            // Equal bytes share one path, so content found in two representations is queued once,
            // and content already on disk and intact is not written again.
            const QString path = m_blobs + QLatin1Char('/') + ClipDigest::of(representation.data);
            const auto sameFile = [&](const Platform::FileContent& blob) { return blob.path == path; };
            if (std::any_of(newBlobs.cbegin(), newBlobs.cend(), sameFile))
                continue;
            // Whatever sits at the name is read only when it is a regular file of the size:
            // a FIFO or a device there must not hold the capture worker.
            const auto existing = Platform::readWholeFile(path, representation.data.size());
            if (existing && *existing == representation.data)
                continue;
            newBlobs.push_back({ path, representation.data });
        }
    }
    try {
        commit(std::move(pruned), newBlobs);
    } catch (const ClipStoreFailure&) {
        // A blob queued above may still belong to an existing record, when its file was missing or
        // damaged and this call wrote it anew. Such paths are spared; only files that no record of
        // the unchanged history names are removed.
        std::set<QString> referenced;
        for (const ClipRecord& stored : m_stored) {
            for (const ClipStoredItem& item : stored.items) {
                for (const ClipBlobReference& reference : item.representations)
                    referenced.insert(m_blobs + QLatin1Char('/') + reference.digest);
            }
        }
        for (const Platform::FileContent& blob : newBlobs) {
            if (!referenced.count(blob.path))
                QFile::remove(blob.path);
        }
        throw;
    }
    return record;
}
