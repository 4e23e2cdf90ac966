#include "StashwellCore/ClipStoreConfiguration.h"

#include <algorithm>

ClipStoreConfiguration::ClipStoreConfiguration(qint64 maximumRecentCount, qint64 retentionDays,
    qint64 maximumSnapshotBytes, qint64 maximumTotalBytes, QSet<QString> excludedBundleIDs)
    : maximumRecentCount(std::max<qint64>(1, maximumRecentCount))
    , retentionDays(std::max<qint64>(1, retentionDays))
    , maximumSnapshotBytes(std::max<qint64>(1, maximumSnapshotBytes))
    , maximumTotalBytes(std::max<qint64>(1, maximumTotalBytes))
    , excludedBundleIDs(std::move(excludedBundleIDs))
{
}

ClipStoreConfiguration ClipStoreConfiguration::standard(qint64 retentionDays, QSet<QString> excludedBundleIDs)
{
    return ClipStoreConfiguration(500, retentionDays, 33554432, 262144000, std::move(excludedBundleIDs));
}
