/*
 * Holds the history's limits within usable ranges and turns the retention days into a cutoff date.
 */
#include "StashwellCore/ClipStoreConfiguration.h"

#include <algorithm>

ClipStoreConfiguration::ClipStoreConfiguration(qint64 maximumRecentCount, qint64 retentionDays,
    qint64 maximumSnapshotBytes, qint64 maximumTotalBytes, QSet<QString> excludedBundleIDs)
    : maximumRecentCount(std::max<qint64>(1, maximumRecentCount))
    , retentionDays(std::clamp<qint64>(retentionDays, 1, maximumRetentionDays))
    , maximumSnapshotBytes(std::max<qint64>(1, maximumSnapshotBytes))
    , maximumTotalBytes(std::max<qint64>(1, maximumTotalBytes))
    , excludedBundleIDs(std::move(excludedBundleIDs))
{
}

// With 30 days the cutoff lies 2,592,000 seconds before now. At the ceiling the product is
// 315,360,000,000, far inside a qint64.
QDateTime ClipStoreConfiguration::retentionCutoff(const QDateTime& now) const
{
    // The fields can be set directly, past the constructor's rule: clamp again before multiplying.
    return now.addSecs(-std::clamp<qint64>(retentionDays, 1, maximumRetentionDays) * 86400);
}

ClipStoreConfiguration ClipStoreConfiguration::standard(qint64 retentionDays, QSet<QString> excludedBundleIDs)
{
    // Going through the constructor means a retentionDays of 0 from the caller becomes 1.
    return ClipStoreConfiguration(500, retentionDays, 33554432, 262144000, std::move(excludedBundleIDs));
}
