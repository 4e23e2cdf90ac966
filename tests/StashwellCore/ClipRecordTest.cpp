#include "StashwellCore/ClipRecord.h"

#include "ClipStoreFixture.h"
#include "StashwellCore/ClipStoreConfiguration.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ClipTesting;

namespace {

const QString kDigestA = QString(64, QLatin1Char('a'));
const QString kDigestB = QString(64, QLatin1Char('b'));

ClipRecord sampleRecord()
{
    ClipRecord record;
    record.id = QUuid::fromString(QStringLiteral("6f1c2e4a-0b3d-4e5f-8a9b-0c1d2e3f4a5b"));
    record.fingerprint = kDigestA;
    record.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC);
    record.lastCopiedAt = baseTime();
    record.kind = ClipKind::image;
    record.preview = QStringLiteral("Image");
    record.items = { ClipStoredItem { { { kPng, kDigestB, 10 }, { kUtf8, kDigestB, 10 } } } };
    return record;
}

QJsonObject decodeObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(ClipRecord, EncodesTheStoredFormAndReadsItBack)
{
    ClipRecord record = sampleRecord();
    const QJsonObject json = record.toJson();
    EXPECT_EQ(
        json.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2E4A-0B3D-4E5F-8A9B-0C1D2E3F4A5B"));
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toDouble(), 60.5);
    EXPECT_EQ(json.value(QStringLiteral("kind")).toString(), QStringLiteral("image"));
    // Absent optionals are left out entirely.
    EXPECT_FALSE(json.contains(QStringLiteral("sourceBundleID")));
    EXPECT_FALSE(json.contains(QStringLiteral("managedAssets")));
    EXPECT_EQ(ClipRecord::fromJson(json), record);

    // An empty list of assets is a list, not an absence.
    record.managedAssets = std::vector<ClipManagedAsset> {};
    record.sourceBundleID = QStringLiteral("org.kde.kate");
    const QJsonObject withEmpty = record.toJson();
    EXPECT_TRUE(withEmpty.value(QStringLiteral("managedAssets")).isArray());
    const auto back = ClipRecord::fromJson(withEmpty);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->managedAssets.has_value());
    EXPECT_TRUE(back->managedAssets->empty());
    EXPECT_EQ(*back, record);
}

TEST(ClipRecord, NullOptionalsReadAsAbsentAndLowerCaseIdsAreRead)
{
    QJsonObject json = sampleRecord().toJson();
    json.insert(QStringLiteral("sourceBundleID"), QJsonValue::Null);
    json.insert(QStringLiteral("managedAssets"), QJsonValue::Null);
    json.insert(QStringLiteral("id"), QStringLiteral("6f1c2e4a-0b3d-4e5f-8a9b-0c1d2e3f4a5b"));
    json.insert(QStringLiteral("somethingNewer"), 3);
    const auto record = ClipRecord::fromJson(json);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->sourceBundleID);
    EXPECT_FALSE(record->managedAssets);
    EXPECT_EQ(record->id, sampleRecord().id);
}

TEST(ClipRecord, RefusesMissingOrMistypedFields)
{
    const QJsonObject good = sampleRecord().toJson();
    const std::vector<std::pair<const char*, QJsonValue>> damage {
        { "kind", QStringLiteral("video") },
        { "id", QStringLiteral("not-a-uuid") },
        { "isSaved", 1 },
        { "createdAt", QStringLiteral("2026-01-01") },
        { "preview", QJsonValue::Null },
        { "items", QJsonObject {} },
        { "sourceBundleID", 7 },
    };
    for (const auto& [key, value] : damage) {
        QJsonObject broken = good;
        broken.insert(QLatin1String(key), value);
        EXPECT_FALSE(ClipRecord::fromJson(broken)) << key;
    }
    for (const char* key : { "id", "fingerprint", "createdAt", "lastCopiedAt", "isPinned", "isSaved", "kind",
             "preview", "items" }) {
        QJsonObject broken = good;
        broken.remove(QLatin1String(key));
        EXPECT_FALSE(ClipRecord::fromJson(broken)) << key;
    }
    // Nested damage: a fractional byte count, a reference without its digest.
    EXPECT_FALSE(ClipRecord::fromJson(
        decodeObject(QJsonDocument(good).toJson().replace("\"byteCount\": 10", "\"byteCount\": 10.5"))));
    QJsonObject noDigest = good;
    noDigest.insert(QStringLiteral("items"),
        QJsonArray { QJsonObject { { QStringLiteral("representations"),
            QJsonArray { QJsonObject {
                { QStringLiteral("type"), kUtf8 }, { QStringLiteral("byteCount"), 1 } } } } } });
    EXPECT_FALSE(ClipRecord::fromJson(noDigest));
}

TEST(ClipRecord, ByteCountCountsEachBlobOnceAndNoAssets)
{
    ClipRecord record = sampleRecord();
    record.managedAssets = std::vector<ClipManagedAsset> { { QStringLiteral("x/y"), 500 } };
    EXPECT_EQ(record.byteCount(), 10);
    record.items.push_back(ClipStoredItem { { { kUtf8, kDigestA, 7 } } });
    EXPECT_EQ(record.byteCount(), 17);
}

TEST(ClipStoreConfiguration, RaisesLimitsBelowOneToOne)
{
    const ClipStoreConfiguration configuration(0, -5, 0, 0, { QStringLiteral("a") });
    EXPECT_EQ(configuration.maximumRecentCount, 1);
    EXPECT_EQ(configuration.retentionDays, 1);
    EXPECT_EQ(configuration.maximumSnapshotBytes, 1);
    EXPECT_EQ(configuration.maximumTotalBytes, 1);
    EXPECT_EQ(configuration.excludedBundleIDs, QSet<QString> { QStringLiteral("a") });
}
