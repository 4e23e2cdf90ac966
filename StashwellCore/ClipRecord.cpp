#include "StashwellCore/ClipRecord.h"

#include "StashwellCore/ClipDigest.h"

#include <QJsonArray>
#include <cmath>
#include <set>

namespace {

constexpr qint64 kReferenceEpochMSecs = 978307200000LL; // 2001-01-01T00:00:00Z

std::optional<QString> requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> requiredBool(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> requiredNumber(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// An integer field: a JSON number without a fraction that fits 64 bits exactly.
std::optional<qint64> requiredInteger(const QJsonObject& object, const char* key)
{
    const auto number = requiredNumber(object, key);
    if (!number || std::trunc(*number) != *number || std::fabs(*number) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(*number);
}

// An array of objects each decoded by `decode`; nothing when any element fails.
template <typename T, typename Decode>
std::optional<std::vector<T>> objectArray(const QJsonValue& value, Decode decode)
{
    if (!value.isArray())
        return std::nullopt;
    std::vector<T> result;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        auto decoded = decode(element.toObject());
        if (!decoded)
            return std::nullopt;
        result.push_back(std::move(*decoded));
    }
    return result;
}

template <typename T> QJsonArray toArray(const std::vector<T>& values)
{
    QJsonArray array;
    for (const T& value : values)
        array.append(value.toJson());
    return array;
}

} // namespace

namespace ClipDates {

double toReferenceSeconds(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceEpochMSecs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs + kReferenceEpochMSecs, Qt::UTC);
}

} // namespace ClipDates

QJsonObject ClipBlobReference::toJson() const
{
    return { { QStringLiteral("type"), type }, { QStringLiteral("digest"), digest },
        { QStringLiteral("byteCount"), static_cast<double>(byteCount) } };
}

std::optional<ClipBlobReference> ClipBlobReference::fromJson(const QJsonObject& object)
{
    auto type = requiredString(object, "type");
    auto digest = requiredString(object, "digest");
    auto byteCount = requiredInteger(object, "byteCount");
    if (!type || !digest || !byteCount)
        return std::nullopt;
    return ClipBlobReference { *type, *digest, *byteCount };
}

QJsonObject ClipStoredItem::toJson() const
{
    return { { QStringLiteral("representations"), toArray(representations) } };
}

std::optional<ClipStoredItem> ClipStoredItem::fromJson(const QJsonObject& object)
{
    auto representations = objectArray<ClipBlobReference>(
        object.value(QStringLiteral("representations")), ClipBlobReference::fromJson);
    if (!representations)
        return std::nullopt;
    return ClipStoredItem { std::move(*representations) };
}

QJsonObject ClipManagedAsset::toJson() const
{
    return { { QStringLiteral("relativePath"), relativePath },
        { QStringLiteral("byteCount"), static_cast<double>(byteCount) } };
}

std::optional<ClipManagedAsset> ClipManagedAsset::fromJson(const QJsonObject& object)
{
    auto relativePath = requiredString(object, "relativePath");
    auto byteCount = requiredInteger(object, "byteCount");
    if (!relativePath || !byteCount)
        return std::nullopt;
    return ClipManagedAsset { *relativePath, *byteCount };
}

qint64 ClipRecord::byteCount() const
{
    // Two references to one digest are one blob on disk, so they count once.
    std::set<QString> seen;
    qint64 total = 0;
    for (const ClipStoredItem& item : items) {
        for (const ClipBlobReference& reference : item.representations) {
            if (seen.insert(reference.digest).second)
                total += reference.byteCount;
        }
    }
    return total;
}

QJsonObject ClipRecord::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("fingerprint"), fingerprint },
        { QStringLiteral("createdAt"), ClipDates::toReferenceSeconds(createdAt) },
        { QStringLiteral("lastCopiedAt"), ClipDates::toReferenceSeconds(lastCopiedAt) },
        { QStringLiteral("isPinned"), isPinned },
        { QStringLiteral("isSaved"), isSaved },
        { QStringLiteral("kind"), toString(kind) },
        { QStringLiteral("preview"), preview },
        { QStringLiteral("items"), toArray(items) },
    };
    if (sourceBundleID)
        object.insert(QStringLiteral("sourceBundleID"), *sourceBundleID);
    if (managedAssets)
        object.insert(QStringLiteral("managedAssets"), toArray(*managedAssets));
    return object;
}

std::optional<ClipRecord> ClipRecord::fromJson(const QJsonObject& object)
{
    ClipRecord record;
    const auto idText = requiredString(object, "id");
    if (!idText || !ClipDigest::isUuidText(*idText))
        return std::nullopt;
    record.id = QUuid::fromString(*idText);

    const auto fingerprint = requiredString(object, "fingerprint");
    const auto createdAt = requiredNumber(object, "createdAt");
    const auto lastCopiedAt = requiredNumber(object, "lastCopiedAt");
    const auto isPinned = requiredBool(object, "isPinned");
    const auto isSaved = requiredBool(object, "isSaved");
    const auto kindText = requiredString(object, "kind");
    const auto preview = requiredString(object, "preview");
    if (!fingerprint || !createdAt || !lastCopiedAt || !isPinned || !isSaved || !kindText || !preview)
        return std::nullopt;
    const auto kind = clipKindFromString(*kindText);
    if (!kind)
        return std::nullopt;
    record.fingerprint = *fingerprint;
    record.createdAt = ClipDates::fromReferenceSeconds(*createdAt);
    record.lastCopiedAt = ClipDates::fromReferenceSeconds(*lastCopiedAt);
    record.isPinned = *isPinned;
    record.isSaved = *isSaved;
    record.kind = *kind;
    record.preview = *preview;

    const QJsonValue source = object.value(QStringLiteral("sourceBundleID"));
    if (source.isString())
        record.sourceBundleID = source.toString();
    else if (!source.isUndefined() && !source.isNull())
        return std::nullopt;

    auto items = objectArray<ClipStoredItem>(object.value(QStringLiteral("items")), ClipStoredItem::fromJson);
    if (!items)
        return std::nullopt;
    record.items = std::move(*items);

    const QJsonValue assets = object.value(QStringLiteral("managedAssets"));
    if (!assets.isUndefined() && !assets.isNull()) {
        auto decoded = objectArray<ClipManagedAsset>(assets, ClipManagedAsset::fromJson);
        if (!decoded)
            return std::nullopt;
        record.managedAssets = std::move(*decoded);
    }
    return record;
}
