#pragma once

#include "Quillvox/Store/StoreError.h"
#include "Quillvox/Store/StoreFileManager.h"
#include "Quillvox/Store/StoreResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace Quillvox {

// Makes a dictation survive a crash between the start of its recording and the moment the
// thought store has saved it: one small entry per capture names the audio file before any audio
// is written, and stays until the thought is safely stored. The folder is the whole state.
class CaptureJournal {
public:
    struct Capture {
        QUuid id;
        QString audioFileName;
        QDateTime startedAt;
        QString localeIdentifier;
        std::optional<double> duration;

        QJsonObject toJson() const;
        static std::optional<Capture> fromJson(const QJsonObject& object, QString* error = nullptr);
        bool operator==(const Capture&) const = default;
    };

    enum class JournalError {
        invalidAudioLocation,
        alreadyPrepared,
    };
    static QString message(JournalError error);
    static StoreError makeError(JournalError error);

    CaptureJournal(const QString& rootDirectory, std::shared_ptr<StoreFileManager> fileManager);
    CaptureJournal(const CaptureJournal&) = delete;
    CaptureJournal& operator=(const CaptureJournal&) = delete;

    const QString& directory() const { return m_directory; }
    const QString& audioDirectory() const { return m_audioDirectory; }

    // Writes the entry of a recording that is about to start. The file must lie directly in the
    // audio folder with a valid ".caf" name, and must not have an entry already.
    StoreResult<Capture> prepare(const QString& audioPath, const QLocale& locale, const QDateTime& startedAt);
    // Every readable, consistent entry. Damaged entries are logged, skipped and left on disk.
    StoreResult<QList<Capture>> pending();
    // The entry's recording when it holds at least one frame of audio. A recording whose
    // program died while writing it has its header brought up to the audio on disk first.
    std::optional<QString> recoverableAudio(const Capture& capture) const;
    // Deletes the entry of that id; a missing entry is no error.
    std::optional<StoreError> acknowledge(const QUuid& id);
    // Deletes every entry of that thought or of that audio file. Audio files are left alone.
    std::optional<StoreError> discard(const QUuid& thoughtID, const std::optional<QString>& audioFileName);
    // Rewrites the entry with the recording's final length (negative as 0, not finite as none).
    std::optional<StoreError> complete(const Capture& capture, double duration);

    static QString entryFileName(const QUuid& id);

private:
    std::optional<StoreError> save(const Capture& capture);
    QString entryPath(const QUuid& id) const;

    QString m_directory;
    QString m_audioDirectory;
    std::shared_ptr<StoreFileManager> m_fileManager;
};

} // namespace Quillvox
