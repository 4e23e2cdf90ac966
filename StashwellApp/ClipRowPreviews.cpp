/*
 * Fills in chooser rows by sending store reads to one worker queue and taking the answers back on
 * the main thread. `read` batches what the rows need, `readOne` works it out on the worker, and
 * `finishReads` stores the answers and reports the changed ids in one call. Thumbnails take a
 * parallel path of one job each through `readThumbnail` and `finishThumbnail`, and are stored only
 * when `keepThumbnail` is called. The pending sets stop a second request for a clip already on its
 * way; like the kept tables, they are left to the main thread and have no lock.
 */
#include "StashwellApp/ClipRowPreviews.h"

#include "Platform/MainThread.h"
#include "Platform/ProgramDirectory.h"
#include "Platform/SerialQueue.h"
#include "StashwellApp/ClipThumbnail.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QLoggingCategory>
#include <QPointer>

namespace {

Q_LOGGING_CATEGORY(lcPreviews, "dev.larkwen.stashwell.model", QtInfoMsg)

// A reference names one GIF in well under a kilobyte; more than this is not one of ours, and is
// not read past it.
constexpr qint64 kReactionReferenceLimit = 64 * 1024;

} // namespace

const QString ClipRowPreviews::kReactionReference
    = QStringLiteral("com.larkwen.stashwell.reaction-reference");

// One row preview to read on the worker: a reaction's reference, or a file row's files (only
// looked at again when their URLs were read before).
struct ClipRowPreviews::Read {
    QUuid id;
    bool reaction = false;
    std::optional<std::vector<ClipFileAvailability>> knownFiles;
};

// What the worker found for one Read. `read` is false when the clip could not be read.
struct ClipRowPreviews::Answer {
    QUuid id;
    bool reaction = false;
    bool read = false;
    std::optional<ReactionGIF> gif;
    std::vector<ClipFileAvailability> files;
};

ClipRowPreviews::ClipRowPreviews(Platform::ProgramDirectory& programs)
    : m_programs(programs)
    , m_worker(std::make_unique<Platform::SerialQueue>(QStringLiteral("dev.larkwen.stashwell.thumbnails")))
{
}

ClipRowPreviews::~ClipRowPreviews()
{
    // Cancelling comes before the worker is destroyed, so jobs still queued find it cancelled and
    // return without touching the store.
    m_lifetime.cancel();
    m_worker.reset();
}

bool ClipRowPreviews::holdsType(const ClipRecord& record, const QString& type)
{
    for (const ClipStoredItem& item : record.items) {
        for (const ClipBlobReference& representation : item.representations) {
            if (representation.type == type)
                return true;
        }
    }
    return false;
}

void ClipRowPreviews::forget()
{
    // Advancing makes `finishReads` drop answers still on their way, and clearing the pending set
    // lets the same ids be asked for again at once.
    m_reads.advance();
    m_readsPending.clear();
    m_references.clear();
    m_fileRows.clear();
}

void ClipRowPreviews::keepOnly(const ClipRecordList& history)
{
    if (m_thumbnails.isEmpty() && m_references.isEmpty() && m_fileRows.isEmpty())
        return;
    QSet<QUuid> stored;
    for (const ClipRecord& record : history) {
        // Only ids that some table holds are collected, so the set stays small however long the
        // history is.
        if (m_thumbnails.contains(record.id) || m_references.contains(record.id)
            || m_fileRows.contains(record.id))
            stored.insert(record.id);
    }
    const auto prune = [&stored](auto& kept) {
        // `erase` gives the next position, so the iterator is stepped by hand only past entries
        // that stay.
        for (auto it = kept.begin(); it != kept.end();) {
            if (stored.contains(it.key()))
                ++it;
            else
                it = kept.erase(it);
        }
    };
    prune(m_thumbnails);
    prune(m_references);
    prune(m_fileRows);
}

// Runs on the worker, hence static: it works from its arguments alone and reaches none of the main
// thread's tables.
ClipRowPreviews::Answer ClipRowPreviews::readOne(
    const ClipStore& store, const ClipFileLookout& files, const Read& read)
{
    Answer answer { read.id, read.reaction, false, std::nullopt, {} };
    try {
        if (read.reaction) {
            const auto start = store.loadStart(read.id, { kReactionReference }, kReactionReferenceLimit);
            // A reference over the limit, say 70,000 bytes against 65,536, leaves `gif` empty but
            // still counts as read, so it is not asked for again.
            if (start && start->isWhole())
                answer.gif = ReactionGIF::fromJsonBytes(start->start);
        } else if (read.knownFiles) {
            std::vector<std::optional<QUrl>> urls;
            for (const ClipFileAvailability& known : *read.knownFiles)
                urls.push_back(known.url);
            answer.files = files.look(urls);
        } else {
            answer.files = files.look(store.fileURLs(read.id));
        }
        answer.read = true;
    } catch (const ClipStoreFailure& failure) {
        qCDebug(lcPreviews) << "A clip's row preview could not be read:" << failure.message();
    }
    return answer;
}

void ClipRowPreviews::read(const std::shared_ptr<ClipStore>& store, const ClipRecordList& shown, size_t count)
{
    std::vector<Read> reads;
    for (size_t i = 0; i < count && i < shown.size(); ++i) {
        const ClipRecord& record = shown[i];
        if (m_readsPending.contains(record.id))
            continue;
        // The reference is checked before the kind, so a clip that holds one is not looked at as a
        // file row.
        if (holdsType(record, kReactionReference)) {
            if (!m_references.contains(record.id))
                reads.push_back({ record.id, true, std::nullopt });
        } else if (record.kind == ClipKind::file) {
            const auto known = m_fileRows.constFind(record.id);
            // URLs already listed are sent along and spare the store a read; a row whose listing
            // failed goes without them and is read afresh.
            if (known != m_fileRows.constEnd() && known->listed)
                reads.push_back({ record.id, false, known->files });
            else
                reads.push_back({ record.id, false, std::nullopt });
        }
    }
    if (reads.empty())
        return;
    // Marked before the post, which moves `reads` away.
    for (const Read& read : reads)
        m_readsPending.insert(read.id);
    // The token is taken now, on the main thread, so a `forget` before the answer arrives makes it
    // stale. The shared pointers keep the store and the lookout alive for the job.
    m_worker->post([store, files = m_fileLookout, reads = std::move(reads), token = m_reads.current(),
                       weak = QPointer<ClipRowPreviews>(this), lifetime = m_lifetime] {
        std::vector<Answer> answers;
        answers.reserve(reads.size());
        for (const Read& read : reads) {
            // The previews are going: nobody is left to answer.
            if (lifetime.isCancelled())
                return;
            answers.push_back(readOne(*store, *files, read));
        }
        // `weak` is tested on the main thread and not here on the worker, where the previews could
        // go between the test and the call.
        Platform::postToMain([weak, token, answers = std::move(answers)] {
            if (weak)
                weak->finishReads(token, answers);
        });
    });
}

void ClipRowPreviews::finishReads(Platform::Generation::Token token, const std::vector<Answer>& answers)
{
    // Read from a history that was replaced since; its requests were forgotten with it.
    if (!m_reads.isCurrent(token))
        return;
    QSet<QUuid> changed;
    for (const Answer& answer : answers) {
        m_readsPending.remove(answer.id);
        if (answer.reaction) {
            // Read again at the next showing: the blob may be back by then.
            if (!answer.read)
                continue;
            // An empty `gif` is stored too: the entry's presence is what says the reference was
            // read.
            m_references.insert(answer.id, answer.gif);
        } else {
            FileRow next { answer.files, answer.read, std::nullopt };
            const auto known = m_fileRows.constFind(answer.id);
            // An unchanged row stays out of `changed`, so looking again at the same files does not
            // report it.
            if (known != m_fileRows.constEnd() && known->files == next.files && known->listed == next.listed)
                continue;
            const ClipFileAvailability* first = next.files.empty() ? nullptr : &next.files.front();
            if (first && first->url) {
                // The icon goes by the name and kind alone; asked again only when those change.
                const bool sameFirst = known != m_fileRows.constEnd() && !known->files.empty()
                    && known->files.front().url == first->url
                    && known->files.front().isDirectory == first->isDirectory;
                // With files A and B, B going missing changes the row, yet the icon found for A is
                // carried over, even when there was none.
                if (sameFirst) {
                    next.icon = known->icon;
                } else {
                    const QImage icon
                        = m_programs.fileIcon(first->url->toLocalFile(), first->isDirectory, kFileIconSize);
                    if (!icon.isNull())
                        next.icon = icon;
                }
            }
            // Inserting can invalidate `known`, so this waits until the old icon has been taken
            // from it.
            m_fileRows.insert(answer.id, std::move(next));
        }
        changed.insert(answer.id);
    }
    if (!changed.isEmpty())
        onRowsRead(changed);
}

void ClipRowPreviews::readThumbnail(const std::shared_ptr<ClipStore>& store, const ClipRecord& record)
{
    if (record.kind != ClipKind::image && record.kind != ClipKind::mixed)
        return;
    if (m_thumbnails.contains(record.id) || m_thumbnailsPending.contains(record.id))
        return;
    m_thumbnailsPending.insert(record.id);
    const QUuid id = record.id;
    m_worker->post([store, id, weak = QPointer<ClipRowPreviews>(this), lifetime = m_lifetime] {
        if (lifetime.isCancelled())
            return;
        QImage image;
        try {
            const ClipSnapshot snapshot = store->loadSnapshot(id);
            if (const ClipRepresentation* representation = ClipThumbnail::imageRepresentation(snapshot))
                image = ClipThumbnail::decode(representation->data, true);
        } catch (const ClipStoreFailure&) {
            // A missing or damaged blob has no thumbnail; the next showing tries again.
        }
        // Posted even when the image is null, since `finishThumbnail` clears the pending mark;
        // otherwise `readThumbnail` would skip this clip from then on.
        Platform::postToMain([weak, id, image] {
            if (weak)
                weak->finishThumbnail(id, image);
        });
    });
}

void ClipRowPreviews::finishThumbnail(const QUuid& id, const QImage& image)
{
    m_thumbnailsPending.remove(id);
    if (!image.isNull())
        onThumbnail(id, image);
}

void ClipRowPreviews::keepThumbnail(const QUuid& id, const QImage& image)
{
    m_thumbnails.insert(id, image);
}

const QImage* ClipRowPreviews::thumbnail(const QUuid& id) const
{
    const auto kept = m_thumbnails.constFind(id);
    // The pointer leads into the table, so use it before the table next changes; the same goes for
    // `fileRow` and `reference`.
    return kept == m_thumbnails.constEnd() ? nullptr : &*kept;
}

const ClipRowPreviews::FileRow* ClipRowPreviews::fileRow(const QUuid& id) const
{
    const auto kept = m_fileRows.constFind(id);
    return kept == m_fileRows.constEnd() ? nullptr : &*kept;
}

const std::optional<ReactionGIF>* ClipRowPreviews::reference(const QUuid& id) const
{
    const auto kept = m_references.constFind(id);
    return kept == m_references.constEnd() ? nullptr : &*kept;
}
