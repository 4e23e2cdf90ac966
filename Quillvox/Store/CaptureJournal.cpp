/*
 * Keeps a JSON file per recording that may still need recovery, named after the entry's id.
 * prepare() writes the entry, complete() rewrites it with a duration, and acknowledge() or
 * discard() removes it. pending() reads the folder anew on each call, so the files themselves are
 * the journal's state and nothing is cached. Entries it cannot use stay on disk and are left out
 * of the list. recoverableAudio() tells whether the audio an entry names can be opened and holds
 * frames.
 */
#include "Quillvox/Store/CaptureJournal.h"

#include "Quillvox/Models/AudioFileName.h"
#include "Quillvox/Models/IsoDate.h"
#include "Quillvox/Store/AudioFileLength.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <cmath>

namespace Quillvox {

namespace {

Q_LOGGING_CATEGORY(lcJournal, "com.larkwen.quillvox.journal", QtInfoMsg)

QString uuidString(const QUuid& id)
{
    // Upper case matters: pending() compares file names exactly, so another spelling of the same
    // id would not match.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void logRetained(const QString& description)
{
    qCWarning(lcJournal).noquote()
        << QStringLiteral("Quillvox capture journal entry retained: %1").arg(description);
}

} // namespace

QJsonObject CaptureJournal::Capture::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidString(id));
    object.insert(QStringLiteral("audioFileName"), audioFileName);
    object.insert(QStringLiteral("startedAt"), IsoDate::format(startedAt));
    object.insert(QStringLiteral("localeIdentifier"), localeIdentifier);
    if (duration)
        object.insert(QStringLiteral("duration"), *duration);
    return object;
}

// Stops at the first bad value and, when error is given, puts the reason there; on success error
// is left untouched.
std::optional<CaptureJournal::Capture> CaptureJournal::Capture::fromJson(
    const QJsonObject& object, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue audioFileName = object.value(QStringLiteral("audioFileName"));
    const QJsonValue startedAt = object.value(QStringLiteral("startedAt"));
    const QJsonValue localeIdentifier = object.value(QStringLiteral("localeIdentifier"));
    const QJsonValue duration = object.value(QStringLiteral("duration"));
    if (!id.isString() || !audioFileName.isString() || !startedAt.isString() || !localeIdentifier.isString())
        return fail(QStringLiteral("The journal entry lacks a required value."));
    Capture capture;
    capture.id = QUuid::fromString(id.toString());
    // QUuid also accepts the form in braces, which has 38 characters; the length test insists on
    // 36, which is 32 digits and 4 hyphens.
    if (id.toString().size() != 36 || capture.id.isNull())
        return fail(QStringLiteral("The journal entry's id is not a UUID."));
    const auto started = IsoDate::parseLenient(startedAt.toString());
    if (!started)
        return fail(QStringLiteral("The journal entry's start time is not a date in the expected format."));
    capture.startedAt = *started;
    capture.audioFileName = audioFileName.toString();
    capture.localeIdentifier = localeIdentifier.toString();
    // An absent duration and an explicit null both mean that none is known; toJson() leaves the
    // key out in that case.
    if (!duration.isUndefined() && !duration.isNull()) {
        if (!duration.isDouble())
            return fail(QStringLiteral("The journal entry's duration is not a number."));
        capture.duration = duration.toDouble();
    }
    return capture;
}

QString CaptureJournal::message(JournalError error)
{
    switch (error) {
    case JournalError::invalidAudioLocation:
        return QStringLiteral("The recording is outside Quillvox’s audio folder.");
    case JournalError::alreadyPrepared:
        return QStringLiteral("This recording is already awaiting recovery.");
    }
    return {};
}

StoreError CaptureJournal::makeError(JournalError error)
{
    return { QStringLiteral("Quillvox.CaptureJournal.JournalError"), static_cast<int>(error),
        message(error) };
}

// A trailing slash in the root does no harm: /data/ first gives /data//CaptureJournal, which
// cleanPath() turns into /data/CaptureJournal. Given no file manager, the journal makes its own.
CaptureJournal::CaptureJournal(const QString& rootDirectory, std::shared_ptr<StoreFileManager> fileManager)
    // Without a root there is no journal: nothing is listed and nothing can be prepared, rather
    // than entries landing at the top of the file system.
    : m_directory(rootDirectory.isEmpty()
            ? QString()
            : QDir::cleanPath(rootDirectory + QStringLiteral("/CaptureJournal")))
    , m_audioDirectory(
          rootDirectory.isEmpty() ? QString() : QDir::cleanPath(rootDirectory + QStringLiteral("/Audio")))
    , m_fileManager(fileManager ? std::move(fileManager) : std::make_shared<StoreFileManager>())
{
}

QString CaptureJournal::entryFileName(const QUuid& id)
{
    return uuidString(id) + QStringLiteral(".json");
}

QString CaptureJournal::entryPath(const QUuid& id) const
{
    return m_directory + QLatin1Char('/') + entryFileName(id);
}

// Writes a new entry for audio that lies directly in the audio folder. Only the path is examined,
// so the audio file need not exist yet.
StoreResult<CaptureJournal::Capture> CaptureJournal::prepare(
    const QString& audioPath, const QLocale& locale, const QDateTime& startedAt)
{
    const QFileInfo info(audioPath);
    const QString name = info.fileName();
    // The folder must match exactly, so a file in a subfolder is refused. absolutePath() is
    // absolute, so the root must be too for a path to match.
    if (m_audioDirectory.isEmpty() || QDir::cleanPath(info.absolutePath()) != m_audioDirectory
        || !isValidAudioFileName(name))
        return makeError(JournalError::invalidAudioLocation);

    auto entries = pending();
    if (!entries)
        return entries.error();
    for (const Capture& entry : entries.value()) {
        // A second entry for the same audio is refused, though one that pending() leaves out is
        // not seen here.
        if (entry.audioFileName == name)
            return makeError(JournalError::alreadyPrepared);
    }

    Capture capture { QUuid::createUuid(), name, startedAt, locale.name(), std::nullopt };
    if (auto error = save(capture))
        return *error;
    return capture;
}

std::optional<StoreError> CaptureJournal::save(const Capture& capture)
{
    if (m_directory.isEmpty())
        return StoreError::file(QStringLiteral("Quillvox has no data folder for its capture journal."));
    // The folder is made on saving, so before the first save pending() may find none and reports
    // an empty journal.
    if (auto error = m_fileManager->createFolder(m_directory))
        return error;
    const QByteArray data = QJsonDocument(capture.toJson()).toJson(QJsonDocument::Indented);
    // The path depends only on the id, so saving the same capture again replaces its file instead
    // of adding one.
    return m_fileManager->writeAtomically(entryPath(capture.id), data);
}

// Fails only when the folder cannot be listed; an unreadable entry is logged and skipped so that
// it does not hide the others.
StoreResult<QList<CaptureJournal::Capture>> CaptureJournal::pending()
{
    QList<Capture> entries;
    if (m_directory.isEmpty() || !m_fileManager->fileExists(m_directory))
        return entries;
    auto names = m_fileManager->contents(m_directory);
    if (!names)
        return names.error();

    for (const QString& name : names.value()) {
        // The suffix alone is 5 characters long, so a file called just .json is skipped.
        if (!name.endsWith(QLatin1String(".json")) || name.size() <= 5)
            continue;
        const QString path = m_directory + QLatin1Char('/') + name;
        auto properties = m_fileManager->properties(path);
        if (!properties) {
            logRetained(properties.error().description);
            continue;
        }
        // Only plain files are entries: a link could point anywhere.
        if (!properties->isRegularFile || properties->isSymbolicLink)
            continue;
        auto data = m_fileManager->read(path);
        if (!data) {
            logRetained(data.error().description);
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data.value(), &parseError);
        QString reason;
        std::optional<Capture> capture;
        if (parseError.error != QJsonParseError::NoError)
            reason = QStringLiteral("%1 is not valid JSON: %2.").arg(name, parseError.errorString());
        else if (!document.isObject())
            reason = QStringLiteral("%1 is not a journal entry.").arg(name);
        else if (!(capture = Capture::fromJson(document.object(), &reason)))
            reason = QStringLiteral("%1: %2").arg(name, reason);
        if (!capture) {
            logRetained(reason);
            continue;
        }
        // The name must be the one save() would give, so a copy under another name does not count
        // as a second entry. The audio name is checked as well, because it is later joined to a
        // folder path.
        if (name != entryFileName(capture->id) || !isValidAudioFileName(capture->audioFileName))
            continue;
        entries.append(*capture);
    }
    return entries;
}

std::optional<QString> CaptureJournal::recoverableAudio(const Capture& capture) const
{
    if (m_audioDirectory.isEmpty() || !isValidAudioFileName(capture.audioFileName))
        return std::nullopt;
    const QString path = m_audioDirectory + QLatin1Char('/') + capture.audioFileName;
    auto properties = m_fileManager->properties(path);
    if (!properties || !properties->isRegularFile || properties->isSymbolicLink || properties->size <= 0)
        return std::nullopt;
    // recover() may rewrite the file's header, so links and anything but plain, non-empty files
    // are turned away before it.
    const auto length = AudioFileLength::recover(path);
    if (!length || length->frames <= 0)
        return std::nullopt;
    return path;
}

std::optional<StoreError> CaptureJournal::acknowledge(const QUuid& id)
{
    const QString path = entryPath(id);
    // An entry already gone counts as success, so acknowledging twice does no harm.
    if (!m_fileManager->fileExists(path))
        return std::nullopt;
    return m_fileManager->remove(path);
}

std::optional<StoreError> CaptureJournal::discard(
    const QUuid& thoughtID, const std::optional<QString>& audioFileName)
{
    auto entries = pending();
    if (!entries)
        return entries.error();
    for (const Capture& entry : entries.value()) {
        // Either match is enough: the entry's id or, when one is given, the audio name. Without an
        // audio name the id alone decides.
        if (entry.id != thoughtID && (!audioFileName || entry.audioFileName != *audioFileName))
            continue;
        const QString path = entryPath(entry.id);
        // The file was there when pending() read it; if it has gone since, there is nothing left
        // to remove.
        if (!m_fileManager->fileExists(path))
            continue;
        // The first failure ends the loop, so later matches stay on disk until discard() is called
        // again.
        if (auto error = m_fileManager->remove(path))
            return error;
    }
    return std::nullopt;
}

std::optional<StoreError> CaptureJournal::complete(const Capture& capture, double duration)
{
    Capture copy = capture;
    // A duration of -0.5 is stored as 0, while NaN or infinity, which JSON cannot express, leaves
    // the duration out.
    if (std::isfinite(duration))
        copy.duration = std::max(duration, 0.0);
    else
        copy.duration = std::nullopt;
    // The file is written whether or not it still exists, so calling this after acknowledge()
    // brings the entry back.
    return save(copy);
}

} // namespace Quillvox
