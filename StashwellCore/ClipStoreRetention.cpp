// The age, count and size limits of the history.

#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <map>

namespace {

// Shared content counts once: a blob by its digest, a saved copy by its path.
qint64 sizeOf(const std::vector<ClipRecord>& records)
{
    // Keyed by content, so two records naming the same 5 MB blob add 5 MB, not 10. The prefix
    // below keeps asset paths apart from digests.
    std::map<QString, qint64> counts;
    for (const ClipRecord& record : records) {
        for (const ClipStoredItem& item : record.items) {
            for (const ClipBlobReference& reference : item.representations)
                counts[reference.digest] = reference.byteCount;
        }
    }
    for (const ClipRecord& record : records) {
        for (const ClipManagedAsset& asset : record.managedAssets.value_or(std::vector<ClipManagedAsset> {}))
            counts[QStringLiteral("asset:") + asset.relativePath] = asset.byteCount;
    }
    qint64 total = 0;
    for (const auto& [key, count] : counts)
        total += count;
    return total;
}

} // namespace

// Expects the newest record first. Protected records are kept and do not use up the count; the
// preserved one passes the age, count and size limits but is still counted. Throws storageFull
// when only such records are left and they exceed the size limit.
std::vector<ClipRecord> ClipStore::prune(const std::vector<ClipRecord>& records, const QDateTime& now,
    const std::optional<QUuid>& preserving) const
{
    const QDateTime cutoff = m_configuration.retentionCutoff(now);
    std::vector<ClipRecord> kept;
    qint64 counter = 0;
    for (const ClipRecord& record : records) {
        const bool preserved = preserving && record.id == *preserving;
        if (record.isProtected()) {
            kept.push_back(record);
            continue;
        }
        if (record.lastCopiedAt < cutoff && !preserved)
            continue;
        // With a limit of 2 and unprotected records A, B, C, the third is dropped; a protected
        // record between them changes nothing.
        ++counter;
        if (counter <= m_configuration.maximumRecentCount || preserved)
            kept.push_back(record);
    }
    // The size is measured anew after each removal, because dropping a record frees nothing that
    // another record still shares.
    while (sizeOf(kept) > m_configuration.maximumTotalBytes) {
        auto victim = kept.rbegin();
        while (victim != kept.rend() && (victim->isProtected() || (preserving && victim->id == *preserving)))
            ++victim;
        if (victim == kept.rend())
            throw ClipStoreFailure(ClipStoreError::storageFull);
        // base() of a reverse iterator points one past its element, so the step forward is what
        // makes it point at the victim itself.
        kept.erase(std::next(victim).base());
    }
    return kept;
}

void ClipStore::enforceRetention(const QDateTime& now)
{
    std::lock_guard guard(m_lock);
    commit(prune(m_stored, now, std::nullopt));
}

void ClipStore::updateConfiguration(const ClipStoreConfiguration& configuration, const QDateTime& now)
{
    std::lock_guard guard(m_lock);
    const ClipStoreConfiguration previous = m_configuration;
    // Rebuilt through the constructor so that fields set directly are brought into range again.
    m_configuration = ClipStoreConfiguration(configuration.maximumRecentCount, configuration.retentionDays,
        configuration.maximumSnapshotBytes, configuration.maximumTotalBytes, configuration.excludedBundleIDs);
    // prune reads m_configuration, so the new limits must be in place first. If the history cannot
    // meet them or the commit fails, the old limits return.
    try {
        commit(prune(m_stored, now, std::nullopt));
    } catch (...) {
        m_configuration = previous;
        throw;
    }
}
