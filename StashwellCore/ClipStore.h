#pragma once

#include "Platform/PrivateFiles.h"
#include "StashwellCore/ClipRecord.h"
#include "StashwellCore/ClipRecordList.h"
#include "StashwellCore/ClipSnapshot.h"
#include "StashwellCore/ClipStoreConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ClipStoreOwnership;

// The start of one stored representation, as far as a reader asked for it, and its whole size.
struct ClipRepresentationStart {
    QString type;
    QByteArray start;
    qint64 byteCount = 0;

    bool isWhole() const { return start.size() == byteCount; }
};

// The clipboard history on disk: "history.json" with the records newest first, one blob file per
// distinct payload under "blobs", and files saved as assets under "Assets".
//
// Every change copies the committed list, changes the copy and commits it; the list in memory
// changes only once the new "history.json" is on disk, so a failed write loses nothing. Every
// operation throws ClipStoreFailure and is safe to call from the capture worker and the main
// thread alike. A change holds the store's lock for its whole length. A reader holds it only to
// take the committed list (a ClipRecordList, shared, never changed) and walks it, reads and
// checks blobs after letting it go: neither a read of megabytes nor a walk of tens of thousands
// of records holds up another call.
//
// While a store is open it holds an exclusive lock on "history.lock" in its folder, so that a
// second running copy of the program cannot rewrite the history and delete the first one's blobs.
class ClipStore {
public:
    // Writes new payload files, then replaces a whole file atomically (mode 0600), never naming a
    // payload before it is on the disk (Platform::writeFilesThenReplace); answers an error text on
    // failure. Tests replace it to make a particular write fail.
    using FileWriter = std::function<std::optional<QString>(
        const std::vector<Platform::FileContent>& newFiles, const QString& path, const QByteArray& data)>;
    // Called by loadSnapshot once it has found the record and before it reads a blob, on the
    // reading thread. Tests hold a read there.
    using BlobReadHook = std::function<void(const QUuid& id)>;

    // Opens the history in `directory`, creating the folder when it is missing. A damaged or newer
    // "history.json" is refused (corruptStore, unsupportedVersion) and left exactly as it was.
    // Without a history, payloads and saved copies found in the folder are moved aside into
    // "recovered-<time>" (recoveredFolder()) before anything could remove them.
    ClipStore(const QString& directory, const ClipStoreConfiguration& configuration, FileWriter writer = {});
    ~ClipStore();
    ClipStore(const ClipStore&) = delete;
    ClipStore& operator=(const ClipStore&) = delete;

    // "Stashwell" in the user's data folder.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }
    QString blobsPath() const { return m_blobs; }
    QString assetsPath() const { return m_assets; }
    QString manifestPath() const { return m_manifest; }
    ClipStoreConfiguration configuration() const;
    // Where the payloads found without a history were put at opening, if any were.
    std::optional<QString> recoveredFolder() const { return m_recoveredFolder; }

    // Records a snapshot at the front of the history, or moves the record of the same content
    // there. Nothing when the snapshot is not to be recorded by rule (a marker type, an excluded
    // source).
    std::optional<ClipRecord> capture(const ClipSnapshot& snapshot, const QDateTime& now);

    // Applies the age, count and size limits to the committed history.
    void enforceRetention(const QDateTime& now);
    // Takes new limits and applies them; on failure the old limits stay in force.
    void updateConfiguration(const ClipStoreConfiguration& configuration, const QDateTime& now);

    // The committed history, newest first; costs a reference count whatever its length.
    ClipRecordList records() const;
    // The first `limit` records whose preview and source contain every white-space separated
    // term, ignoring case; saved and pinned ones only when `savedOnly`.
    ClipRecordList search(const QString& query, bool savedOnly, std::size_t limit = SIZE_MAX) const;
    // The same, among `records`.
    static ClipRecordList matching(
        const ClipRecordList& records, const QString& query, bool savedOnly, std::size_t limit = SIZE_MAX);
    // Rebuilds a record's pasteboard state from its blobs, checking each blob's length and digest.
    ClipSnapshot loadSnapshot(const QUuid& id) const;
    // The first `limit` bytes of the record's first representation of one of `types` (in the order
    // of its items and representations), read no further: a preview of a clip of megabytes needs
    // only what it shows. The blob's length is checked; its digest only when it is read whole, as
    // that needs every byte. Nothing when the record has none of those types.
    std::optional<ClipRepresentationStart> loadStart(
        const QUuid& id, const QStringList& types, qint64 limit) const;
    void setSaved(bool saved, const QUuid& id);
    void setPinned(bool pinned, const QUuid& id);
    void deleteRecord(const QUuid& id);
    void clear(bool includingSaved);

    // Copies the files behind a file clip into the store and records a new saved clip whose file
    // URLs point at the copies, so it keeps working whatever happens to the originals. A clip that
    // already has copies is only marked saved. On failure no copy is left behind.
    ClipRecord saveAsset(const QUuid& id, const QDateTime& now);
    // Each file representation of a clip: its URL, or nothing where its bytes are not a file URL.
    // Whether something is still there is asked of a `ClipFileLookout`.
    std::vector<std::optional<QUrl>> fileURLs(const QUuid& id) const;

    // Set before the store is shared between threads.
    void setBlobReadHook(BlobReadHook hook) { m_blobRead = std::move(hook); }

private:
    std::optional<ClipRecord> captureLocked(const ClipSnapshot& snapshot, const QDateTime& now,
        const std::optional<std::vector<ClipManagedAsset>>& managedAssets);
    ClipSnapshot loadSnapshotLocked(const QUuid& id) const;
    // Needs no lock: the list is the caller's.
    static const ClipRecord& findRecord(const ClipRecordList& records, const QUuid& id);
    // Needs no lock: it reads only the blobs the record names.
    ClipSnapshot readSnapshot(const ClipRecord& record) const;
    std::vector<ClipRecord> prune(const std::vector<ClipRecord>& records, const QDateTime& now,
        const std::optional<QUuid>& preserving) const;
    // Writes `newBlobs` and then the history of `records`, and takes that history.
    void commit(std::vector<ClipRecord> records, const std::vector<Platform::FileContent>& newBlobs = {});
    void removeUnreferencedBlobs(const std::vector<ClipRecord>& records) const;
    void removeUnreferencedAssets(const std::vector<ClipRecord>& records) const;
    // The bytes of "history.json"; nothing when there is none. Throws when it cannot be read.
    std::optional<QByteArray> readManifest(bool* missing) const;
    // Moves the payloads and asset folders that no history references into one new
    // "recovered-<time>" folder in the store's folder.
    void keepUnreferencedPayloads();
    void load(const QByteArray& bytes);
    // The URL text of a saved asset's copy, as a file URL of the pasteboard names it.
    QString assetURLText(const QString& relativePath) const;
    void writeFile(const QString& path, const QByteArray& data) const;

    mutable std::mutex m_lock;
    QString m_directory;
    QString m_blobs;
    QString m_manifest;
    QString m_assets;
    ClipStoreConfiguration m_configuration;
    ClipRecordList m_stored;
    FileWriter m_writer;
    std::unique_ptr<ClipStoreOwnership> m_ownership;
    std::optional<QString> m_recoveredFolder;
    BlobReadHook m_blobRead;
};
