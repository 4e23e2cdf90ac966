#pragma once

#include "StashwellCore/ClipKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

// The persisted form of the clipboard history. Payloads live in blob files named by their digest;
// a record only refers to them.

// One stored representation: its type and the digest and length of its payload.
struct ClipBlobReference {
    QString type;
    QString digest;
    qint64 byteCount = 0;

    bool operator==(const ClipBlobReference&) const = default;
    QJsonObject toJson() const;
    static std::optional<ClipBlobReference> fromJson(const QJsonObject& object);
};

// One stored pasteboard item.
struct ClipStoredItem {
    std::vector<ClipBlobReference> representations;

    bool operator==(const ClipStoredItem&) const = default;
    QJsonObject toJson() const;
    static std::optional<ClipStoredItem> fromJson(const QJsonObject& object);
};

// One file copied into the store's asset folder: "<UUID folder>/<copy name>" and its length.
struct ClipManagedAsset {
    QString relativePath;
    qint64 byteCount = 0;

    bool operator==(const ClipManagedAsset&) const = default;
    QJsonObject toJson() const;
    static std::optional<ClipManagedAsset> fromJson(const QJsonObject& object);
};

// One history entry.
struct ClipRecord {
    QUuid id;
    QString fingerprint;
    QDateTime createdAt;
    QDateTime lastCopiedAt;
    std::optional<QString> sourceBundleID;
    bool isPinned = false;
    bool isSaved = false;
    ClipKind kind = ClipKind::text;
    QString preview;
    std::vector<ClipStoredItem> items;
    std::optional<std::vector<ClipManagedAsset>> managedAssets;

    bool operator==(const ClipRecord&) const = default;

    // The payload bytes the record refers to, each distinct blob once; assets are not counted.
    qint64 byteCount() const;
    bool isProtected() const { return isPinned || isSaved; }

    QJsonObject toJson() const;
    // Nothing when a required key is missing, a value has the wrong JSON type or "kind" is unknown.
    static std::optional<ClipRecord> fromJson(const QJsonObject& object);
};

// Dates of the history are seconds since 1 January 2001 00:00:00 UTC, with a fraction.
namespace ClipDates {
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);
} // namespace ClipDates
