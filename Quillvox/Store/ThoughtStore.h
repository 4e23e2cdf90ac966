#pragma once

#include "Quillvox/Models/Thought.h"
#include "Quillvox/Store/CaptureJournal.h"
#include "Quillvox/Store/OutboxAgeClock.h"
#include "Quillvox/Store/StoreError.h"
#include "Quillvox/Store/StoreFileManager.h"
#include "Quillvox/Store/StoreResult.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class SerialQueue;
} // namespace Platform

namespace Quillvox {

// The one owner of the dictation program's thoughts. It keeps the list in memory and
// "thoughts.json" identical to it: every change is written before the operation returns, and a
// change that cannot be written is taken back. It also owns the "Audio" folder and the capture
// journal that lets a recording survive a crash, and repairs what a crash left at the next start.
// Main thread only.
class ThoughtStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Quillvox::Thought> thoughts READ thoughts NOTIFY thoughtsChanged)
    Q_PROPERTY(QList<Quillvox::Thought> activeThoughts READ activeThoughts NOTIFY thoughtsChanged)
    Q_PROPERTY(double outboxArchiveAfter READ outboxArchiveAfter WRITE setOutboxArchiveAfter NOTIFY
            outboxArchiveAfterChanged)

public:
    using DateSource = std::function<QDateTime()>;
    using UptimeSource = std::function<double()>;

    // Loads the store; never fails: whatever ends the load is kept in loadError(), and the store
    // then refuses every write so the file it could not read is never overwritten.
    // No root: the user's data folder + "Quillvox". No interval: the stored setting, else 300 s.
    // No clock: the system date. No uptime: the system's monotonic time.
    // With a `reader`, "thoughts.json" is read and decoded there and the store is loading() until
    // its answer is back on this thread; without one it is read at once.
    explicit ThoughtStore(std::shared_ptr<StoreFileManager> fileManager = {},
        std::optional<QString> rootDirectory = std::nullopt,
        std::optional<double> archiveAfter = std::nullopt, DateSource clock = {}, UptimeSource uptime = {},
        QObject* parent = nullptr, Platform::SerialQueue* reader = nullptr);
    ~ThoughtStore() override;

    static QString defaultRootDirectory();

    const QList<Thought>& thoughts() const { return m_thoughts; }
    // The outbox: not archived, not failed, with text, and not used unless pinned; newest first.
    QList<Thought> activeThoughts() const;
    static bool isInOutbox(const Thought& thought);

    const QString& rootDirectory() const { return m_rootDirectory; }
    const QString& audioDirectory() const { return m_audioDirectory; }
    const QString& databasePath() const { return m_databasePath; }
    const std::optional<StoreError>& loadError() const { return m_loadError; }
    // While the file is being read, the store holds no thoughts and refuses every write: nothing
    // is written over a file not yet read.
    bool isLoading() const { return m_loading; }
    // Runs `then` on this thread once the load is over (at once when it is), whether or not it
    // succeeded; nothing when `context` is gone by then.
    void whenLoaded(QObject* context, std::function<void()> then);
    CaptureJournal& captureJournal() { return *m_captureJournal; }
    // Where a thought's recording lies; nothing when it has none or its stored name is not a
    // bare recording name.
    std::optional<QString> audioPath(const Thought& thought) const;

    double outboxArchiveAfter() const { return m_outboxArchiveAfter; }
    void setOutboxArchiveAfter(double seconds);

    // A saved recording becomes a thought that waits for transcription.
    StoreResult<Thought> beginThought(const QString& audioPath, double duration, const QLocale& locale);
    std::optional<StoreError> preservePreview(const QUuid& id, const QString& text);
    std::optional<StoreError> markTranscribing(const QUuid& id);
    std::optional<StoreError> finishTranscription(const QUuid& id, const QString& transcript);
    std::optional<StoreError> markFailed(const QUuid& id, const QString& message,
        const std::optional<QString>& partialTranscript = std::nullopt);
    std::optional<StoreError> markUsed(const QUuid& id);
    std::optional<StoreError> restore(const QUuid& id);
    std::optional<StoreError> togglePinned(const QUuid& id);
    std::optional<StoreError> archive(const QUuid& id, const QSet<QUuid>& preservingVisibleIDs = {});
    std::optional<StoreError> archiveOutboxIDs(const QSet<QUuid>& ids);
    QSet<QUuid> expiredOutboxIDs(const QSet<QUuid>& excluding = {});
    // Whether any thought in the outbox will expire one day (there is one, unpinned, and the
    // interval counts): otherwise nobody needs to look for expired ones.
    bool outboxMayExpire() const;
    void beginOutboxInteraction(const QUuid& id);
    void endOutboxInteraction(const QUuid& id);
    std::optional<StoreError> deleteThought(const QUuid& id);
    void pruneAudio(int olderThanDays, const QDateTime& now);
    std::optional<StoreError> discardPendingCapture(const QString& audioPath);

signals:
    void thoughtsChanged();
    void outboxArchiveAfterChanged();
    // The load is over: the thoughts are in, or loadError() says why not.
    void loaded();

private:
    struct ReadDatabase;
    static ReadDatabase readDatabase(StoreFileManager& files, const QString& path);
    void load(Platform::SerialQueue* reader);
    void finishLoad(ReadDatabase read);
    void failLoad(const StoreError& error);
    std::optional<StoreError> persist();
    std::optional<StoreError> update(const QUuid& id, const std::function<void(Thought&)>& mutation);
    // Only the captures of earlier runs (`earlier`), never one this run began while it loaded.
    std::optional<StoreError> recoverInterruptedCaptures(const QSet<QUuid>& earlier);
    void acknowledgeCapture(const QUuid& id);
    void setThoughts(QList<Thought> thoughts);
    void rollBack();
    void sortThoughts();
    QDateTime now() const { return m_clock(); }

    QList<Thought> m_thoughts;
    QString m_rootDirectory;
    QString m_audioDirectory;
    std::optional<StoreError> m_loadError;
    QList<Thought> m_committed;
    QString m_databasePath;
    std::shared_ptr<StoreFileManager> m_fileManager;
    std::unique_ptr<CaptureJournal> m_captureJournal;
    DateSource m_clock;
    UptimeSource m_uptime;
    OutboxAgeClock m_ageClock;
    QHash<QUuid, int> m_interactionCounts;
    double m_outboxArchiveAfter = 300;
    bool m_loading = false;
    // The captures the journal held before this run could begin one.
    QSet<QUuid> m_earlierCaptures;
};

} // namespace Quillvox
