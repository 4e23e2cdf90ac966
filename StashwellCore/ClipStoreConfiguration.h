#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// The history's limits. Each integer is at least 1: a limit of 0 or less would make the store
// drop or refuse everything, so it is raised to 1 on construction. The retention days have a
// ceiling too, so that the age arithmetic cannot overflow whatever a settings file holds.
struct ClipStoreConfiguration {
    // Ten thousand years: older than any date a history can hold, so more days change nothing.
    static constexpr qint64 maximumRetentionDays = 3'650'000;

    qint64 maximumRecentCount = 1;
    qint64 retentionDays = 1;
    qint64 maximumSnapshotBytes = 1;
    qint64 maximumTotalBytes = 1;
    QSet<QString> excludedBundleIDs;

    ClipStoreConfiguration() = default;
    ClipStoreConfiguration(qint64 maximumRecentCount, qint64 retentionDays, qint64 maximumSnapshotBytes,
        qint64 maximumTotalBytes, QSet<QString> excludedBundleIDs);

    // The limits the clipboard program runs with: 500 recent clips, 32 MiB per clip, 250 MiB in all.
    static ClipStoreConfiguration standard(qint64 retentionDays, QSet<QString> excludedBundleIDs);

    // The moment before which an unprotected record is too old, `retentionDays` clamped first.
    QDateTime retentionCutoff(const QDateTime& now) const;

    bool operator==(const ClipStoreConfiguration&) const = default;
};
