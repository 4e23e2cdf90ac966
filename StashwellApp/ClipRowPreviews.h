#pragma once

#include "Platform/Generation.h"
#include "StashwellCore/ClipFileAvailability.h"
#include "StashwellCore/ClipFileLookout.h"
#include "StashwellCore/ClipRecord.h"
#include "StashwellCore/ClipRecordList.h"
#include "StashwellCore/ReactionModels.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClipStore;

namespace Platform {
class ProgramDirectory;
class SerialQueue;
} // namespace Platform

// What the chooser's rows show beyond their history records, read from the clips on one worker
// of its own ("dev.larkwen.stashwell.thumbnails") and kept by record until the record leaves the
// history: image thumbnails; each reaction clip's GIF as its stored reference names it, read at
// its first showing (a clip's payload never changes); and each file row's files, looked at again
// at every showing since they may have gone meanwhile, with the desktop's icon for the first.
// Answers come back on the main thread through `onRowsRead` and `onThumbnail`. Main thread only.
class ClipRowPreviews : public QObject {
public:
    // The type of a reaction clip's stored reference to its GIF.
    static const QString kReactionReference;
    // Pixels asked of the desktop for a file row's icon.
    static constexpr int kFileIconSize = 64;

    // What a file row last found of its files: each file URL of the clip and whether something is
    // there, and the desktop's icon for the first one.
    struct FileRow {
        std::vector<ClipFileAvailability> files;
        // False when the clip's URLs could not be read; they are read again at the next showing.
        bool listed = false;
        std::optional<QImage> icon;
    };

    explicit ClipRowPreviews(Platform::ProgramDirectory& programs);
    // Queued reads see the cancellation and end at once; the worker then stops.
    ~ClipRowPreviews() override;

    // The records whose reference or files were read and changed.
    std::function<void(const QSet<QUuid>&)> onRowsRead = [](const QSet<QUuid>&) {};
    // A thumbnail was decoded for the record; it is kept only where the owner keeps it.
    std::function<void(const QUuid&, const QImage&)> onThumbnail = [](const QUuid&, const QImage&) {};

    static bool holdsType(const ClipRecord& record, const QString& type);

    // The history was replaced: nothing read of the old one describes the new one's clips.
    void forget();
    // Drops what was kept for records no longer in the history.
    void keepOnly(const ClipRecordList& history);
    // Reads what the first `count` of `shown` still need. One job for the rows of one showing,
    // answered once: the rows change together, and the chooser redraws once.
    void read(const std::shared_ptr<ClipStore>& store, const ClipRecordList& shown, size_t count);
    // Decodes the record's thumbnail unless it is kept or on its way; images only.
    void readThumbnail(const std::shared_ptr<ClipStore>& store, const ClipRecord& record);
    void keepThumbnail(const QUuid& id, const QImage& image);

    const QImage* thumbnail(const QUuid& id) const;
    const FileRow* fileRow(const QUuid& id) const;
    // Nothing until read; then the GIF, or nothing inside when the reference names none.
    const std::optional<ReactionGIF>* reference(const QUuid& id) const;

    const QHash<QUuid, QImage>& thumbnails() const { return m_thumbnails; }
    const QSet<QUuid>& thumbnailsPending() const { return m_thumbnailsPending; }
    const QSet<QUuid>& readsPending() const { return m_readsPending; }
    Platform::SerialQueue& worker() { return *m_worker; }

private:
    struct Read;
    struct Answer;
    static Answer readOne(const ClipStore& store, const ClipFileLookout& files, const Read& read);
    void finishReads(Platform::Generation::Token token, const std::vector<Answer>& answers);
    void finishThumbnail(const QUuid& id, const QImage& image);

    Platform::ProgramDirectory& m_programs;
    QHash<QUuid, QImage> m_thumbnails;
    QSet<QUuid> m_thumbnailsPending;
    QHash<QUuid, std::optional<ReactionGIF>> m_references;
    QHash<QUuid, FileRow> m_fileRows;
    QSet<QUuid> m_readsPending;
    // Advanced when the history is replaced: reads of the old one are dropped.
    Platform::Generation m_reads;
    // Cancelled when the previews go, so queued jobs do no work for nobody.
    Platform::CancellationToken m_lifetime;
    // Asks whether files are there, never longer than its limit on the worker.
    std::shared_ptr<ClipFileLookout> m_fileLookout = std::make_shared<ClipFileLookout>();
    std::unique_ptr<Platform::SerialQueue> m_worker;
};
