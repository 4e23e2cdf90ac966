/*
 * Loads the saved thoughts, repairs what an interrupted run left in them and writes changes back.
 * The constructor sets up the paths and the journal and calls load, which notes the earlier
 * captures and has the file read, at once or on a queue; finishLoad then repairs, recovers and
 * archives. Changes are made in m_thoughts first and persisted afterwards; m_committed holds the
 * list to return to, and rollBack does so when a write fails.
 */
#include "Quillvox/Store/ThoughtStore.h"

#include "Platform/MainThread.h"
#include "Platform/PrivateFiles.h"
#include "Platform/SerialQueue.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Store/AudioFileLength.h"
#include "Quillvox/Store/ThoughtStoreError.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcThoughtStore, "com.larkwen.quillvox.store", QtInfoMsg)

namespace {

// The dictation program's own user defaults, where its settings keep the outbox time.
constexpr const char* kAppDefaultsDomain = "com.larkwen.quillvox";
constexpr double kDefaultOutboxArchiveAfter = 300;

const QString kInterruptedTranscription
    = QStringLiteral("Recording recovered after interruption. Retry transcription.");
const QString kInterruptedCapture
    = QStringLiteral("Recording recovered after interruption. Audio kept; retry transcription.");

// A file that could not be read is never written again during this run (every write is refused
// while the load error stands); the text tells the user so and what to do.
StoreError keptAsItIs(StoreError error)
{
    error.description += QStringLiteral(
        " The file was left untouched; repair it or move it away, then start Quillvox again to dictate.");
    return error;
}

// Only differences between two readings mean anything: the clock's zero is unspecified, but it
// never runs backwards, whatever happens to the system date.
double systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double storedOutboxArchiveAfter()
{
    Platform::TypedSettings defaults(QString::fromLatin1(kAppDefaultsDomain));
    return defaults.doubleValue(QStringLiteral("family.outboxArchiveAfter"))
        .value_or(kDefaultOutboxArchiveAfter);
}

} // namespace

ThoughtStore::ThoughtStore(std::shared_ptr<StoreFileManager> fileManager,
    std::optional<QString> rootDirectory, std::optional<double> archiveAfter, DateSource clock,
    UptimeSource uptime, QObject* parent, Platform::SerialQueue* reader)
    : QObject(parent)
    , m_fileManager(fileManager ? std::move(fileManager) : std::make_shared<StoreFileManager>())
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_uptime(uptime ? std::move(uptime) : systemUptime)
{
    m_outboxArchiveAfter = archiveAfter ? *archiveAfter : storedOutboxArchiveAfter();
    m_rootDirectory = rootDirectory ? QDir::cleanPath(*rootDirectory) : defaultRootDirectory();
    if (!m_rootDirectory.isEmpty()) {
        m_audioDirectory = m_rootDirectory + QStringLiteral("/Audio");
        m_databasePath = m_rootDirectory + QStringLiteral("/thoughts.json");
    }
    m_captureJournal = std::make_unique<CaptureJournal>(m_rootDirectory, m_fileManager);
    load(reader);
}

ThoughtStore::~ThoughtStore() = default;

QString ThoughtStore::defaultRootDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QDir::cleanPath(base + QStringLiteral("/Quillvox"));
}

// What the reading of "thoughts.json" came back with.
struct ThoughtStore::ReadDatabase {
    bool exists = false;
    QList<Thought> thoughts;
    std::optional<StoreError> error;
};

// Touches no member of the store, because it may run on the reader's queue. A missing file is no
// error but a first start: exists stays false and the list empty.
ThoughtStore::ReadDatabase ThoughtStore::readDatabase(StoreFileManager& files, const QString& path)
{
    ReadDatabase read;
    if (!files.fileExists(path))
        return read;
    read.exists = true;
    auto data = files.read(path);
    if (!data) {
        read.error = keptAsItIs(data.error());
        return read;
    }
    QString reason;
    auto decoded = Thought::decodeList(data.value(), &reason);
    if (!decoded) {
        read.error = keptAsItIs(StoreError::decoding(
            QStringLiteral("Quillvox cannot read its thoughts in %1: %2").arg(path, reason)));
        return read;
    }
    read.thoughts = std::move(*decoded);
    return read;
}

void ThoughtStore::load(Platform::SerialQueue* reader)
{
    if (m_rootDirectory.isEmpty())
        return failLoad(StoreError::file(QStringLiteral("There is no folder for Quillvox's data.")));
    if (auto error = m_fileManager->createFolder(m_audioDirectory))
        return failLoad(*error);
    // What writes cut short by the program's end left behind (the program runs once per user,
    // so no write of another is in progress here).
    Platform::removeAtomicWriteTemporaries(
        m_rootDirectory, 0, [](const QString& target) { return target == QLatin1String("thoughts.json"); });
    Platform::removeAtomicWriteTemporaries(m_rootDirectory + QStringLiteral("/CaptureJournal"));
    // Read now, before a recording of this run can be journalled: only these are recovered.
    if (auto entries = m_captureJournal->pending()) {
        for (const CaptureJournal::Capture& entry : entries.value())
            m_earlierCaptures.insert(entry.id);
    }

    if (!reader)
        return finishLoad(readDatabase(*m_fileManager, m_databasePath));
    // Years of dictation take a while to read and decode: the program answers meanwhile.
    m_loading = true;
    // The store may be destroyed while the queue reads. The task therefore holds its own share of
    // the file manager and a copy of the path, and the pointer is tested only back on the main
    // thread, where the store lives.
    QPointer<ThoughtStore> self(this);
    reader->post([self, files = m_fileManager, path = m_databasePath] {
        ReadDatabase read = readDatabase(*files, path);
        Platform::postToMain([self, read = std::move(read)]() mutable {
            if (self)
                self->finishLoad(std::move(read));
        });
    });
}

// The callback runs inside this call when no load is in progress, otherwise once at the next
// loaded signal; callers must be ready for both.
void ThoughtStore::whenLoaded(QObject* context, std::function<void()> then)
{
    if (!m_loading) {
        then();
        return;
    }
    connect(this, &ThoughtStore::loaded, context, std::move(then), Qt::SingleShotConnection);
}

void ThoughtStore::finishLoad(ReadDatabase read)
{
    // Has to come first, as persist refuses to write while this is set. The guard then emits
    // loaded on every way out, failure included.
    m_loading = false;
    const auto ended = qScopeGuard([this] { emit loaded(); });
    if (read.error)
        return failLoad(*read.error);
    // Every write below happens only when the load changed something: rewriting a long
    // history at each start costs seconds, and on a full disk a needless write is a risk.
    bool changed = !read.exists; // a first start writes the empty list
    m_thoughts = std::move(read.thoughts);
    sortThoughts();
    // Taken before the repairs, so that rolling back a failed write restores what the file holds.
    m_committed = m_thoughts;

    // A transcription cannot have survived the last run; its audio waits for a retry.
    for (Thought& thought : m_thoughts) {
        if (thought.state == ThoughtState::transcribing) {
            thought.state = ThoughtState::failed;
            thought.errorMessage = kInterruptedTranscription;
            changed = true;
        }
    }
    if (changed) {
        if (auto error = persist()) {
            rollBack();
            return failLoad(*error);
        }
    }

    // Runs before the archiving pass below, which then also archives the thoughts recovered here,
    // since their state is failed.
    if (auto error = recoverInterruptedCaptures(m_earlierCaptures))
        return failLoad(*error);

    changed = false;
    const QDateTime current = now();
    for (Thought& thought : m_thoughts) {
        if (thought.state == ThoughtState::ready && !thought.readyAt) {
            // A recording cannot have ended later than now; the bound also keeps a damaged huge
            // duration from overflowing the date.
            const double length
                = (std::isnan(thought.duration) || thought.duration < 0) ? 0 : thought.duration;
            // Created at 10:00:00 with a duration of 90 gives 90000 ms and a finish at 10:01:30;
            // readyAt becomes that or the current time, whichever is earlier.
            const double milliseconds = std::min(length * 1000.0, 1e15);
            const QDateTime finished
                = thought.createdAt.addMSecs(static_cast<qint64>(std::llround(milliseconds)));
            thought.readyAt = std::min(finished, current);
            changed = true;
        }
        // A transcript of blanks only counts as no text. Thoughts already archived are not
        // touched, so the next start finds nothing to write for them.
        if ((thought.state == ThoughtState::failed || thought.transcript.trimmed().isEmpty())
            && thought.isArchived != true) {
            thought.isArchived = true;
            changed = true;
        }
    }
    if (changed) {
        if (auto error = persist()) {
            rollBack();
            return failLoad(*error);
        }
    }
    emit thoughtsChanged();

    if (auto error = archiveOutboxIDs(expiredOutboxIDs({})))
        return failLoad(*error);
}

// Setting m_loadError is what makes persist refuse later writes. The signal goes out even though
// the list may be unchanged, so listeners can look at the error.
void ThoughtStore::failLoad(const StoreError& error)
{
    m_loadError = error;
    qCWarning(lcThoughtStore).noquote()
        << QStringLiteral("Quillvox store load failed: %1").arg(error.description);
    emit thoughtsChanged();
}

std::optional<StoreError> ThoughtStore::persist()
{
    if (m_loadError)
        return m_loadError;
    if (m_loading)
        return StoreError::file(QStringLiteral("Quillvox is still reading its thoughts."));
    if (auto error = m_fileManager->writeAtomically(m_databasePath, Thought::encodeList(m_thoughts)))
        return error;
    // Moves on only after the write succeeded, so a rollback does not return to a list that failed
    // to reach the disk.
    m_committed = m_thoughts;
    return std::nullopt;
}

void ThoughtStore::setThoughts(QList<Thought> thoughts)
{
    m_thoughts = std::move(thoughts);
    emit thoughtsChanged();
}

void ThoughtStore::rollBack()
{
    setThoughts(m_committed);
}

void ThoughtStore::sortThoughts()
{
    std::stable_sort(m_thoughts.begin(), m_thoughts.end(),
        [](const Thought& a, const Thought& b) { return a.createdAt > b.createdAt; });
}

// Changes the thought in memory, tells listeners, and only then writes. When the write fails they
// get a second signal with the old list. An unknown id is answered before anything is changed.
std::optional<StoreError> ThoughtStore::update(const QUuid& id, const std::function<void(Thought&)>& mutation)
{
    auto found
        = std::find_if(m_thoughts.begin(), m_thoughts.end(), [&](const Thought& t) { return t.id == id; });
    if (found == m_thoughts.end())
        return makeError(ThoughtStoreError::thoughtNotFound);
    mutation(*found);
    found->updatedAt = now();
    // The iterator must not be used after this: sorting may put another thought in its place.
    sortThoughts();
    emit thoughtsChanged();
    if (auto error = persist()) {
        rollBack();
        return error;
    }
    return std::nullopt;
}

// A failure is only logged: the entry stays, and the next start finds the thought already saved
// and tries the deletion again.
void ThoughtStore::acknowledgeCapture(const QUuid& id)
{
    if (auto error = m_captureJournal->acknowledge(id)) {
        qCWarning(lcThoughtStore).noquote()
            << QStringLiteral("Quillvox capture acknowledgement postponed: %1").arg(error->description);
    }
}

// Turns earlier entries that have audio but no thought into failed thoughts the user can retry. An
// entry is deleted only when its recording is already in the list or once the new thoughts are
// written.
std::optional<StoreError> ThoughtStore::recoverInterruptedCaptures(const QSet<QUuid>& earlier)
{
    auto entries = m_captureJournal->pending();
    if (!entries)
        return entries.error();

    QList<QUuid> recovered;
    const QDateTime systemDate = QDateTime::currentDateTimeUtc();
    for (const CaptureJournal::Capture& entry : entries.value()) {
        // An entry of this run may belong to a recording still in progress.
        if (!earlier.contains(entry.id))
            continue;
        // Matching either the id or the audio file keeps one recording from appearing as two
        // thoughts.
        const bool saved = std::any_of(m_thoughts.cbegin(), m_thoughts.cend(),
            [&](const Thought& t) { return t.id == entry.id || t.audioRelativePath == entry.audioFileName; });
        if (saved) {
            acknowledgeCapture(entry.id);
            continue;
        }
        // Without audio there is nothing to keep yet; the entry waits for a later start.
        const auto audio = m_captureJournal->recoverableAudio(entry);
        if (!audio)
            continue;

        // A journalled duration wins if it is finite and not negative; otherwise the length is
        // read from the audio file, and 0 stands when that gives nothing.
        double duration = 0;
        if (entry.duration && std::isfinite(*entry.duration) && *entry.duration >= 0)
            duration = *entry.duration;
        else if (const auto length = AudioFileLength::read(*audio))
            duration = length->seconds();

        Thought thought;
        thought.id = entry.id;
        thought.createdAt = entry.startedAt;
        thought.updatedAt = systemDate;
        thought.duration = duration;
        thought.state = ThoughtState::failed;
        thought.audioRelativePath = entry.audioFileName;
        thought.localeIdentifier = entry.localeIdentifier;
        thought.errorMessage = kInterruptedCapture;
        m_thoughts.append(thought);
        recovered.append(entry.id);
    }
    if (recovered.isEmpty())
        return std::nullopt;

    sortThoughts();
    emit thoughtsChanged();
    if (auto error = persist()) {
        rollBack();
        return error;
    }
    // Until the write above succeeded, the entry was what tied the audio file to a thought;
    // deleting it earlier would leave the recording out of the list if the program died in
    // between.
    for (const QUuid& id : recovered)
        acknowledgeCapture(id);
    return std::nullopt;
}

} // namespace Quillvox
