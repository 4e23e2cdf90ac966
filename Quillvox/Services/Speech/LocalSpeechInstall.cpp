/*
 * Downloads the files of a manifest one by one, checks each, and puts the finished folder in place
 * by renaming. start() prepares the staging folder, then fetchNext() and onFileFinished()
 * alternate, driven by network signals, until no file is left and finishInstall() does the swap.
 * Every failure after start() leads to end(), which cleans up and reports once. The object relies
 * on the event loop of its thread, and m_index, m_done and m_partial describe the file in hand.
 */
#include "Quillvox/Services/Speech/LocalSpeechInstall.h"

#include "Platform/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSpeechDownload, "com.larkwen.quillvox.speech.download", QtInfoMsg)

namespace {
// Reading in pieces keeps memory use flat for large files and gives verify() regular points at
// which to notice a cancellation.
constexpr qint64 kHashPiece = 1'048'576;

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

LocalSpeechInstall::LocalSpeechInstall(LocalSpeechManifest manifest, QString root, LocalSpeechSource source,
    Platform::CancellationToken cancel, Progress progress, Finished finished)
    : m_manifest(std::move(manifest))
    , m_root(std::move(root))
    , m_source(std::move(source))
    , m_cancel(std::move(cancel))
    , m_progress(std::move(progress))
    , m_finished(std::move(finished))
{
}

LocalSpeechInstall::~LocalSpeechInstall()
{
    if (!m_ended) {
        // Torn down mid-way (the program is quitting): leave nothing half-made behind.
        if (m_reply) {
            // abort() makes the reply emit finished; without disconnecting first, onFileFinished()
            // would run on an object being destroyed and call m_finished.
            m_reply->disconnect(this);
            m_reply->abort();
        }
        // Destroying the QTemporaryFile also deletes the file on disk. m_finished is not called on
        // this path.
        m_partial.reset();
        removeStaging();
    }
}

void LocalSpeechInstall::start()
{
    // Checked before anything is created, so a bad manifest leaves the disk untouched.
    if (auto invalid = m_manifest.validate())
        return end(invalid);
    if (auto error = Platform::ensurePrivateFolder(m_root))
        return end(SpeechFailure::other(*error));
    m_staging = QDir(m_root).filePath(QStringLiteral("download-") + uuidText());
    if (auto error = Platform::ensurePrivateFolder(m_staging)) {
        // An empty name tells removeStaging() that there is no folder to delete.
        m_staging.clear();
        return end(SpeechFailure::other(*error));
    }
    m_total = m_manifest.totalBytes();
    m_network = std::make_unique<QNetworkAccessManager>();
    fetchNext();
}

void LocalSpeechInstall::abortTransfer()
{
    // The aborted reply still emits finished, and onFileFinished() ends the install. Set the
    // cancel token first: otherwise the outcome is reported as a network error instead of a
    // cancellation.
    if (m_reply)
        m_reply->abort();
}

void LocalSpeechInstall::fetchNext()
{
    if (m_index >= m_manifest.files.size())
        return finishInstall();
    if (m_cancel.isCancelled())
        return end(SpeechFailure::cancellation());
    const auto& entry = m_manifest.files.at(m_index);
    const auto address = m_source.addressOf(m_manifest, entry);
    if (!address)
        return end(SpeechFailure::local(LocalSpeechError::invalidManifest()));

    // The file lands beside the staging folder, so that moving it in is a rename.
    m_partial = std::make_unique<QTemporaryFile>(QDir(m_root).filePath(QStringLiteral("part-XXXXXX")));
    if (!m_partial->open())
        return end(SpeechFailure::other(m_partial->errorString()));
    // The failure belongs to a single transfer; onReadyRead() would ignore the data of the next
    // file if it stayed set.
    m_writeFailure.reset();

    QNetworkRequest request(*address);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &LocalSpeechInstall::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &LocalSpeechInstall::onFileFinished);
}

void LocalSpeechInstall::onReadyRead()
{
    if (!m_reply || m_writeFailure)
        return;
    const auto& entry = m_manifest.files.at(m_index);
    const QByteArray data = m_reply->readAll();
    // A file longer than the manifest says can only fail its check: it is stopped here rather
    // than written out to the end, however long the server goes on.
    if (m_partial->size() + data.size() > entry.bytes) {
        m_writeFailure = SpeechFailure::local(LocalSpeechError::invalidDownload(entry.file));
        // The failure is recorded first because abort() can run onFileFinished(), and with it
        // end(), before it returns. m_partial may be gone by then, so the method must return at
        // once.
        m_reply->abort();
        return;
    }
    if (m_partial->write(data) != data.size()) {
        // A full disk: stop fetching, report the file system's words.
        m_writeFailure = SpeechFailure::other(m_partial->errorString());
        m_reply->abort();
        return;
    }
    reportProgress(m_done + m_partial->size());
}

void LocalSpeechInstall::reportProgress(qint64 bytes)
{
    if (!m_progress || m_total <= 0)
        return;
    // With the last report at 0.100, 0.104 is skipped and 0.106 goes out. 1.0 bypasses the step,
    // so it can be reported when the last bytes arrive and again once that file is verified.
    const double fraction = std::clamp(double(bytes) / double(m_total), 0.0, 1.0);
    // Every half percent is enough for a progress bar; reporting each network read would only
    // queue redraws.
    if (fraction < 1.0 && fraction - m_reported < kProgressStep)
        return;
    m_reported = fraction;
    m_progress(fraction);
}

void LocalSpeechInstall::onFileFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    reply->deleteLater();
    m_reply = nullptr;
    if (reply->error() == QNetworkReply::NoError)
        onReadyRead(); // whatever is still buffered
    const auto& entry = m_manifest.files.at(m_index);

    // Comes before the reply's own error: onReadyRead() aborted the transfer, so the reply would
    // only say that it was cancelled and hide the real cause.
    if (m_writeFailure)
        return end(m_writeFailure);
    if (m_cancel.isCancelled())
        return end(SpeechFailure::cancellation());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Replies from schemes other than HTTP may carry no status, so it is judged only when present.
    // Anything but 200 is refused, even 206, since a partial body is not the file.
    if (status.isValid() && status.toInt() != 200) {
        qCWarning(lcSpeechDownload, "%s answered HTTP %d", qPrintable(entry.file), status.toInt());
        return end(SpeechFailure::local(LocalSpeechError::invalidDownload(entry.file)));
    }
    // Covers a missing file when the reply has no HTTP status, as with a local file address.
    if (reply->error() == QNetworkReply::ContentNotFoundError)
        return end(SpeechFailure::local(LocalSpeechError::invalidDownload(entry.file)));
    if (reply->error() != QNetworkReply::NoError)
        return end(SpeechFailure::other(reply->errorString()));

    // verify() opens the file again by name, and bytes still in this object's buffer would be
    // missing from the size and the digest.
    if (!m_partial->flush())
        return end(SpeechFailure::other(m_partial->errorString()));
    if (auto mismatch = verify(m_partial->fileName(), entry, m_cancel))
        return end(mismatch);

    const QString target = QDir(m_staging).filePath(entry.file);
    // An entry's name may contain subfolders, which must exist before the rename.
    if (auto error = Platform::ensurePrivateFolder(QFileInfo(target).absolutePath()))
        return end(SpeechFailure::other(*error));
    m_partial->close();
    if (!m_partial->rename(target))
        return end(SpeechFailure::other(m_partial->errorString()));
    // After the rename the object refers to the file in staging, and its destructor would delete
    // it there.
    m_partial->setAutoRemove(false);
    m_partial.reset();

    // For files of 300 and 700 bytes, the first brings m_done to 300 and the fraction to 0.3; the
    // second file's reads then count up from there.
    m_done += entry.bytes;
    ++m_index;
    // reportProgress() ignores a total of zero, which would leave the bar without a report, so 1.0
    // is sent directly.
    if (m_total > 0)
        reportProgress(m_done);
    else if (m_progress)
        m_progress(1.0);
    fetchNext();
}

void LocalSpeechInstall::finishInstall()
{
    // The last look at the token: from here on the swap runs to its end, so a cancellation cannot
    // leave it half done.
    if (m_cancel.isCancelled())
        return end(SpeechFailure::cancellation());
    // Written while the folder is still in staging, so the revision folder has its marker from the
    // moment it appears.
    const QByteArray marker = QJsonDocument(m_manifest.toJson()).toJson(QJsonDocument::Compact);
    if (auto error
        = Platform::writeFileAtomically(QDir(m_staging).filePath(QString::fromLatin1(kMarkerFile)), marker))
        return end(SpeechFailure::other(*error));

    QDir root(m_root);
    const QString destination = root.filePath(m_manifest.revision);
    const QString previous = root.filePath(QStringLiteral("previous-") + uuidText());
    const bool hadDestination = QFileInfo::exists(destination);
    // The old folder is renamed, not deleted, so that it can be put back if the second rename
    // fails. Until that rename succeeds there is no folder at the destination.
    if (hadDestination && !root.rename(destination, previous))
        return end(
            SpeechFailure::other(QStringLiteral("The installed speech model could not be moved aside.")));
    if (!root.rename(m_staging, destination)) {
        if (hadDestination)
            root.rename(previous, destination);
        return end(SpeechFailure::other(
            QStringLiteral("The downloaded speech model could not be moved into place.")));
    }
    m_staging.clear();
    // The old model goes only after the new one is in place; a failure to delete it does not fail
    // the install.
    if (hadDestination)
        QDir(previous).removeRecursively();
    end(std::nullopt);
}

void LocalSpeechInstall::removeStaging()
{
    // The check is essential: QDir treats an empty path as the current directory, which would then
    // be deleted.
    if (!m_staging.isEmpty()) {
        QDir(m_staging).removeRecursively();
        m_staging.clear();
    }
}

void LocalSpeechInstall::end(std::optional<SpeechFailure> failure)
{
    if (m_ended)
        return;
    // Set before the clean-up, so that a second call does nothing and the destructor does not
    // repeat the work. m_finished comes last, when the disk is already clean, because its receiver
    // may give up this object.
    m_ended = true;
    m_partial.reset(); // removes the file in transfer
    removeStaging();
    if (failure && !failure->cancelled)
        qCWarning(lcSpeechDownload, "speech model install failed: %s", qPrintable(failure->message()));
    if (m_finished)
        m_finished(std::move(failure));
}

std::optional<SpeechFailure> LocalSpeechInstall::verify(
    const QString& path, const LocalSpeechManifest::File& expected, const Platform::CancellationToken& cancel)
{
    const QFileInfo info(path);
    if (!info.exists())
        return SpeechFailure::other(QStringLiteral("The file %1 does not exist.").arg(path));
    // The size costs no reading, so a truncated file is refused before any hashing.
    if (info.size() != expected.bytes)
        return SpeechFailure::local(LocalSpeechError::invalidDownload(expected.file));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SpeechFailure::other(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray piece = file.read(kHashPiece);
        if (piece.isEmpty())
            break;
        if (cancel.isCancelled())
            return SpeechFailure::cancellation();
        hash.addData(piece);
    }
    // An empty read means either the end of the file or a read error; only this check tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return SpeechFailure::other(file.errorString());
    // toHex() gives lower-case digits and the comparison is exact, so the manifest's digest must
    // be lower case too.
    if (QString::fromLatin1(hash.result().toHex()) != expected.sha256)
        return SpeechFailure::local(LocalSpeechError::invalidDownload(expected.file));
    return std::nullopt;
}
