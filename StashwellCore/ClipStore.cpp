/*
 * Opens the clipboard history kept in one folder, checks it strictly before believing it, and
 * writes each new state back. The constructor runs in a fixed order: lock the folder, refuse
 * links, clear leftovers, read the history, set aside payloads that have none, and only then
 * parse. A change reaches the disk through commit, which writes payloads and history with
 * m_writer, then replaces m_stored, then sweeps whatever the new list no longer names. The sweeps
 * delete by comparing folder contents with that list, so they must run only after the history that
 * drops a payload is on disk.
 */
#include "StashwellCore/ClipStore.h"

#include "Platform/PrivateFiles.h"
#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellCore/ClipDigest.h"
#include "StashwellCore/ClipStoreError.h"
#include "StashwellCore/ClipStoreOwnership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <set>
#include <tuple>

Q_LOGGING_CATEGORY(lcClipStore, "dev.larkwen.stashwell.store", QtInfoMsg)

namespace {

// 32 MiB for each single asset. ClipStoreAssets.cpp has its own constant of the same value;
// raising only that one would let a copy be saved that load then rejects along with the whole
// history.
constexpr qint64 kMaximumAssetBytes = 33554432;
// The history holds only the records; the payloads live in their own files. 16 MiB is tens of
// thousands of records, far beyond what the retention keeps.
constexpr qint64 kMaximumManifestBytes = 16 * 1024 * 1024;
// A folder needs the execute bit, or its owner could not open anything inside it.
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;

// mkpath also succeeds when the folder is already there, so this can run at every opening.
void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw ClipStoreFailure::fileSystem(QStringLiteral("Could not create the folder %1.").arg(path));
}

void makePrivate(const QString& path)
{
    if (!QFile::setPermissions(path, kFolderMode))
        throw ClipStoreFailure::fileSystem(QStringLiteral("Could not make the folder %1 private.").arg(path));
}

// isSymLink looks at the path itself, so a link whose target is gone is refused too. A path that
// does not exist passes and is created later.
void refuseLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        throw ClipStoreFailure::fileSystem(
            QStringLiteral("%1 is a symbolic link, not a folder of Stashwell's own; it was left as it is.")
                .arg(path));
}

// Accepts exactly "<UUID>/<name>". Empty parts are kept in the split, so "<UUID>//a" has three
// parts and fails, and "<UUID>/" fails on its empty name. A name of ".." would lead back to the
// asset folder itself.
bool isValidAssetPath(const ClipManagedAsset& asset)
{
    const QStringList parts = asset.relativePath.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 2 || !ClipDigest::isUuidText(parts[0]))
        return false;
    const QString& name = parts[1];
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    return asset.byteCount >= 0 && asset.byteCount <= kMaximumAssetBytes;
}

// One record that fails here makes load refuse the whole history, so a tighter rule would lock out
// histories that were written under the looser one.
bool isValidRecord(const ClipRecord& record)
{
    if (!ClipDigest::isValid(record.fingerprint))
        return false;
    if (record.managedAssets) {
        for (const ClipManagedAsset& asset : *record.managedAssets) {
            if (!isValidAssetPath(asset))
                return false;
        }
    }
    // 1 to 128 items pass; 0 or 129 fail.
    if (record.items.empty() || record.items.size() > 128)
        return false;
    for (const ClipStoredItem& item : record.items) {
        if (item.representations.empty())
            return false;
        for (const ClipBlobReference& reference : item.representations) {
            // A digest is also the name of a file in the blobs folder, so its form matters beyond
            // comparing it.
            if (!ClipDigest::isValid(reference.digest) || reference.byteCount < 0
                || !ClipCapturePolicy::isSupported(reference.type))
                return false;
        }
    }
    return true;
}

} // namespace

// Members are initialised in the order the header declares them: m_directory must stay ahead of
// the three paths built from it. An empty writer falls back to the platform's atomic one.
ClipStore::ClipStore(const QString& directory, const ClipStoreConfiguration& configuration, FileWriter writer)
    : m_directory(QDir::cleanPath(QDir(directory).absolutePath()))
    , m_blobs(m_directory + QStringLiteral("/blobs"))
    , m_manifest(m_directory + QStringLiteral("/history.json"))
    , m_assets(m_directory + QStringLiteral("/Assets"))
    , m_configuration(configuration)
    , m_writer(writer ? std::move(writer) : FileWriter(Platform::writeFilesThenReplace))
{
    // Ownership first: a second copy must not even tighten the folders of the first one's history.
    makeFolder(m_directory);
    // The lock file lives inside the folder, which therefore has to exist first. m_ownership keeps
    // the lock for as long as the store lives.
    m_ownership = std::make_unique<ClipStoreOwnership>(m_directory + QStringLiteral("/history.lock"));
    // Without a history nothing references the payloads, and the first commit would sweep them
    // all away: a history the user moved aside, or one that a crash never let be written. They
    // are kept, untouched, where putting a history back beside them brings every clip back.
    // A link in place of a folder of ours would have us tighten, fill and sweep a folder
    // elsewhere: refused, and nothing touched.
    refuseLink(m_blobs);
    refuseLink(m_assets);
    // What writes cut short by the program's end left behind; no other writer runs here now.
    Platform::removeAtomicWriteTemporaries(
        m_directory, 0, [](const QString& target) { return target == QLatin1String("history.json"); });
    Platform::removeAtomicWriteTemporaries(
        m_blobs, 0, [](const QString& target) { return ClipDigest::isValid(target); });
    bool missingHistory = false;
    const auto bytes = readManifest(&missingHistory);
    // Has to come before load and any commit, and before the folders are created below, since it
    // renames the existing ones away.
    if (missingHistory)
        keepUnreferencedPayloads();
    // Makes the folder anew when it has just been moved aside.
    makeFolder(m_blobs);
    // Asked after the move and before makeFolder; any later and the answer would always be yes.
    const bool assetsExisted = QFileInfo::exists(m_assets);
    makeFolder(m_assets);
    makePrivate(m_directory);
    makePrivate(m_blobs);
    // A new asset folder is made private; an existing one keeps the mode its owner gave it.
    if (!assetsExisted)
        makePrivate(m_assets);
    // No bytes can only mean no history here, as readManifest throws on every other failure.
    // m_stored then stays the empty list.
    if (bytes)
        load(*bytes);
}

// Defined here because the header only forward-declares ClipStoreOwnership, and unique_ptr needs
// the full type to delete it.
ClipStore::~ClipStore() = default;

QString ClipStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Stashwell");
}

ClipStoreConfiguration ClipStore::configuration() const
{
    // The lock keeps a reader from copying the limits while another thread replaces them.
    std::lock_guard guard(m_lock);
    return m_configuration;
}

// A missing file gives nothing and sets *missing; any other failed read throws. Keeping the two
// apart matters: an unreadable history taken for an absent one would have its payloads moved
// aside. `missing` must not be null and should start out false.
std::optional<QByteArray> ClipStore::readManifest(bool* missing) const
{
    QString readError;
    auto bytes = Platform::readWholeFile(m_manifest, kMaximumManifestBytes, &readError, missing);
    if (!bytes && !*missing)
        throw ClipStoreFailure::fileSystem(readError);
    return bytes;
}

// Looks for names in the store's own form and does nothing when neither folder has one. A folder
// that has at least one is moved whole, so other files in it go along.
void ClipStore::keepUnreferencedPayloads()
{
    const auto holdsPayloads = [](const QString& folder, const std::function<bool(const QString&)>& ours) {
        const QStringList names
            = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return std::any_of(names.cbegin(), names.cend(), ours);
    };
    const bool blobs = holdsPayloads(m_blobs, [](const QString& name) { return ClipDigest::isValid(name); });
    const bool assets = holdsPayloads(m_assets, [](const QString& name) {
        // ".staging-" is nine characters, so mid(9) leaves the UUID; copies that were never moved
        // into place are kept as well.
        return ClipDigest::isUuidText(name.startsWith(QStringLiteral(".staging-")) ? name.mid(9) : name);
    });
    if (!blobs && !assets)
        return;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString target = m_directory + QStringLiteral("/recovered-") + stamp;
    // The stamp counts whole seconds, so a name can be taken: the next tries end in "-2", "-3" and
    // so on. exists() follows links and misses a dangling one, hence the second test.
    for (int suffix = 2; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++suffix)
        target = m_directory + QStringLiteral("/recovered-%1-%2").arg(stamp).arg(suffix);
    // Unlike mkpath, mkdir fails when the folder already exists, so the payloads always go into a
    // fresh one.
    if (!QDir().mkdir(target) || !QFile::setPermissions(target, kFolderMode))
        throw ClipStoreFailure::fileSystem(
            QStringLiteral("Could not create the folder %1 to keep the stored clips.").arg(target));
    // Whole folders are renamed, so every payload keeps its name, bytes and times.
    for (const auto& [present, from, name] : { std::tuple { blobs, m_blobs, QStringLiteral("blobs") },
             std::tuple { assets, m_assets, QStringLiteral("Assets") } }) {
        if (present && !QDir().rename(from, target + QLatin1Char('/') + name))
            throw ClipStoreFailure::fileSystem(
                QStringLiteral("Could not move %1 to %2 to keep the stored clips.").arg(from, target));
    }
    m_recoveredFolder = target;
}

// Works on a local list and assigns m_stored only at the end, so a history that fails any check is
// never taken in part.
void ClipStore::load(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw ClipStoreFailure(ClipStoreError::corruptStore);
    const QJsonObject manifest = document.object();
    const QJsonValue version = manifest.value(QStringLiteral("version"));
    const QJsonValue recordsValue = manifest.value(QStringLiteral("records"));
    // toInteger gives 0 for a number that is not whole: 1.0 equals its integer and passes, while
    // 1.5 is compared with 0 and counts as corrupt.
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInteger())
        || !recordsValue.isArray())
        throw ClipStoreFailure(ClipStoreError::corruptStore);

    std::vector<ClipRecord> records;
    for (const QJsonValue& value : recordsValue.toArray()) {
        auto record = value.isObject() ? ClipRecord::fromJson(value.toObject()) : std::nullopt;
        if (!record)
            throw ClipStoreFailure(ClipStoreError::corruptStore);
        records.push_back(std::move(*record));
    }
    // Judged after the records, so a record that does not parse is reported as corruptStore
    // whatever the version.
    if (version.toInteger() != 1)
        throw ClipStoreFailure(ClipStoreError::unsupportedVersion);

    // The set drops repeats: three records with two sharing an id leave two ids, and 2 != 3 is
    // corrupt. Records are looked up by id, so a repeat would hide one of them.
    QSet<QUuid> ids;
    for (const ClipRecord& record : records)
        ids.insert(record.id);
    if (static_cast<std::size_t>(ids.size()) != records.size())
        throw ClipStoreFailure(ClipStoreError::corruptStore);
    for (const ClipRecord& record : records) {
        if (!isValidRecord(record))
            throw ClipStoreFailure(ClipStoreError::corruptStore);
    }
    m_stored = ClipRecordList(std::move(records));
}

// Passes no payload files, only the one file to write. Going through m_writer lets a replaced
// writer fail asset copies too.
void ClipStore::writeFile(const QString& path, const QByteArray& data) const
{
    if (auto error = m_writer({}, path, data))
        throw ClipStoreFailure::fileSystem(*error);
}

// The caller must hold m_lock, as m_stored is replaced here without taking it.
void ClipStore::commit(std::vector<ClipRecord> records, const std::vector<Platform::FileContent>& newBlobs)
{
    QJsonArray array;
    for (const ClipRecord& record : records)
        array.append(record.toJson());
    // QJsonObject keeps its keys sorted, so the file comes out with sorted keys at every level.
    const QJsonObject manifest { { QStringLiteral("version"), 1 }, { QStringLiteral("records"), array } };
    // A failure throws before m_stored changes and before anything is swept, so memory still
    // matches the old history.
    if (auto error = m_writer(newBlobs, m_manifest, QJsonDocument(manifest).toJson(QJsonDocument::Compact)))
        throw ClipStoreFailure::fileSystem(*error);
    // The result is ignored on purpose: the new history is already on disk, and throwing now would
    // leave m_stored behind it.
    QFile::setPermissions(m_manifest, kFileMode);
    m_stored = ClipRecordList(std::move(records));
    // `records` has been moved from by now, so both sweeps must read m_stored.
    removeUnreferencedBlobs(m_stored);
    removeUnreferencedAssets(m_stored);
}

// Digests are gathered over all records first, because several may share one blob; it goes only
// when the last of them does. A failed removal is just logged, and the next commit lists the
// folder again.
void ClipStore::removeUnreferencedBlobs(const std::vector<ClipRecord>& records) const
{
    std::set<QString> referenced;
    for (const ClipRecord& record : records) {
        for (const ClipStoredItem& item : record.items) {
            for (const ClipBlobReference& reference : item.representations)
                referenced.insert(reference.digest);
        }
    }
    const QStringList names
        = QDir(m_blobs).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Only files named like a blob are ours to remove; anything else is left alone.
        if (ClipDigest::isValid(name) && !referenced.count(name)) {
            if (!QFile::remove(m_blobs + QLatin1Char('/') + name))
                qCDebug(lcClipStore) << "could not remove an unused blob" << name;
        }
    }
}

void ClipStore::removeUnreferencedAssets(const std::vector<ClipRecord>& records) const
{
    std::set<QString> referenced;
    for (const ClipRecord& record : records) {
        for (const ClipManagedAsset& asset :
            record.managedAssets.value_or(std::vector<ClipManagedAsset> {})) {
            // "<UUID>/1-a.txt" gives "<UUID>": assets are kept or removed by whole folder, not by
            // file.
            const QString folder
                = asset.relativePath.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
            if (!folder.isEmpty())
                referenced.insert(folder);
        }
    }
    const QFileInfoList entries
        = QDir(m_assets).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        QString name = entry.fileName();
        if (name.startsWith(QStringLiteral(".staging-")))
            name = name.mid(9);
        // Links are skipped because isDir follows them, and a recursive removal could then reach a
        // folder elsewhere.
        if (!ClipDigest::isUuidText(name) || referenced.count(name) || entry.isSymLink())
            continue;
        const bool removed = entry.isDir() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                           : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            qCDebug(lcClipStore) << "could not remove an unused asset folder" << entry.fileName();
    }
}

// toEncoded escapes the path, so "my file" becomes "my%20file"; the strict parse in fileURL needs
// that form to read it back.
QString ClipStore::assetURLText(const QString& relativePath) const
{
    return QString::fromUtf8(QUrl::fromLocalFile(m_assets + QLatin1Char('/') + relativePath).toEncoded());
}
