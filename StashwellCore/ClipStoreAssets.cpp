// Keeping copies of a file clip's files in the store, and telling which files are still there.

#include "StashwellCore/ClipAssetFile.h"
#include "StashwellCore/ClipContent.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Caps all files of one clip together, where the constant of the same name in ClipStore.cpp limits
// each recorded asset. Keep this one no larger than that.
constexpr qint64 kMaximumAssetBytes = 33554432;
const QString kFileURL = QStringLiteral("public.file-url");

// The file URL a representation names, when its bytes are UTF-8 text of a file URL.
std::optional<QUrl> fileURL(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString runs the decoding now, so hasError below has something to
    // report. Being stateless, the decoder also counts a sequence cut off at the end as an error.
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    // Strict mode refuses text that would need repair, such as a bare space; isLocalFile then
    // turns away every scheme but "file".
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url;
}

} // namespace

// Copies the files into a staging folder, renames it into place, then records a clip that points
// at the copies. m_lock is held throughout, so no other change can sweep the half-filled folder.
// The mutex is not recursive, so only the Locked variants may be called from here.
ClipRecord ClipStore::saveAsset(const QUuid& id, const QDateTime& now)
{
    std::lock_guard guard(m_lock);
    const auto found
        = std::find_if(m_stored.begin(), m_stored.end(), [&](const ClipRecord& r) { return r.id == id; });
    if (found == m_stored.end())
        throw ClipStoreFailure(ClipStoreError::missingRecord);
    if (found->managedAssets && !found->managedAssets->empty()) {
        // Its copies exist already: keeping the clip is all that is asked.
        std::vector<ClipRecord> copy = m_stored.vector();
        // `found` points into the shared list, which never changes, so its position is carried
        // over to the copy.
        ClipRecord& record = copy[static_cast<std::size_t>(found - m_stored.begin())];
        record.isSaved = true;
        // Taken before commit, which moves the list away from under `record`.
        const ClipRecord result = record;
        commit(std::move(copy));
        return result;
    }
    const ClipSnapshot original = loadSnapshotLocked(id);
    if (found->kind != ClipKind::file)
        throw ClipStoreFailure(ClipStoreError::unsupportedAsset);

    // Both folders carry the same UUID, by which removeUnreferencedAssets recognises either of
    // them.
    const QString folderName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString finalFolder = m_assets + QLatin1Char('/') + folderName;
    const QString stagingFolder = m_assets + QStringLiteral("/.staging-") + folderName;
    // The plain call sets the private mode at creation and fails if the folder exists, so no wider
    // mode ever shows.
    if (::mkdir(QFile::encodeName(stagingFolder).constData(), 0700) != 0) {
        throw ClipStoreFailure::fileSystem(
            QStringLiteral("Could not create the folder %1: %2")
                .arg(stagingFolder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Which folder exists depends on how far the work got, so both are removed; a missing one does
    // no harm.
    const auto removeFolders = [&] {
        QDir(stagingFolder).removeRecursively();
        QDir(finalFolder).removeRecursively();
    };

    try {
        // One allowance for the whole clip: with 32 MiB, a first file of 20 MiB leaves 12 MiB for
        // the rest.
        const qint64 budget = std::min(m_configuration.maximumSnapshotBytes, kMaximumAssetBytes);
        qint64 total = 0;
        std::vector<ClipManagedAsset> assets;
        std::vector<ClipItem> items;
        for (std::size_t index = 0; index < original.items.size(); ++index) {
            const auto& representations = original.items[index].representations;
            const auto representation = std::find_if(representations.begin(), representations.end(),
                [](const ClipRepresentation& r) { return r.type == kFileURL; });
            // One item without a usable file URL fails the whole save, so a clip is never kept
            // with some of its files left out.
            if (representation == representations.end())
                throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
            const auto url = fileURL(representation->data);
            if (!url)
                throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
            const QString path = url->toLocalFile();
            const QString fileName = ClipContent::fileName(*url);
            // Programs are folders of many files; a copy of one would not run.
            if (QFileInfo(fileName).suffix().toLower() == QStringLiteral("app"))
                throw ClipStoreFailure(ClipStoreError::unsupportedAsset);

            const QByteArray bytes
                = ClipAssetFile::readRegularFile(path, std::max<qint64>(0, budget - total));
            total += bytes.size();

            // The number keeps equal names apart: "1-notes.txt" and "2-notes.txt".
            const QString copyName = QString::number(index + 1) + QLatin1Char('-') + fileName;
            // Counted in UTF-8 bytes with the prefix, as file systems commonly limit names: after
            // "1-" a name of 253 bytes fits, one of 254 does not.
            if (copyName.toUtf8().size() > 255)
                throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
            writeFile(stagingFolder + QLatin1Char('/') + copyName, bytes);
            if (!QFile::setPermissions(
                    stagingFolder + QLatin1Char('/') + copyName, QFile::ReadOwner | QFile::WriteOwner))
                throw ClipStoreFailure::fileSystem(
                    QStringLiteral("Could not make %1 private.").arg(copyName));

            // Already names the final folder, although the file still lies in staging; the rename
            // below makes it true.
            const QString relativePath = folderName + QLatin1Char('/') + copyName;
            assets.push_back({ relativePath, bytes.size() });
            items.push_back(ClipItem { { { kFileURL, assetURLText(relativePath).toUtf8() } } });
        }
        // Must come before captureLocked, so that the history never names a folder that is not yet
        // there.
        if (!QDir().rename(stagingFolder, finalFolder))
            throw ClipStoreFailure::fileSystem(
                QStringLiteral("Could not move %1 into place.").arg(stagingFolder));

        const ClipSnapshot copies { std::move(items), now, original.sourceBundleID };
        const auto record = captureLocked(copies, now, assets);
        // Nothing comes back when a capture rule turns the snapshot down; throwing leads to the
        // handler below, which removes the copies.
        if (!record)
            throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
        QDir(stagingFolder).removeRecursively();
        return *record;
    } catch (const ClipStoreFailure&) {
        removeFolders();
        throw;
    }
}

// Gives one entry per file representation, in item order. Bytes that are no file URL still take a
// place, as an empty entry, so positions hold. It takes no lock itself, as loadSnapshot does its
// own locking.
std::vector<std::optional<QUrl>> ClipStore::fileURLs(const QUuid& id) const
{
    const ClipSnapshot snapshot = loadSnapshot(id);
    std::vector<std::optional<QUrl>> result;
    for (const ClipItem& item : snapshot.items) {
        for (const ClipRepresentation& representation : item.representations) {
            if (representation.type != kFileURL)
                continue;
            result.push_back(fileURL(representation.data));
        }
    }
    return result;
}
