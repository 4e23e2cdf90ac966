/*
 * Carries out the store's file operations through Platform helpers and Qt, and turns their
 * failures into a StoreError of the file domain. The class keeps no state, so each call looks at
 * the disk anew.
 */
#include "Quillvox/Store/StoreFileManager.h"

#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Quillvox {

std::optional<StoreError> StoreFileManager::createFolder(const QString& path)
{
    if (auto error = Platform::ensurePrivateFolder(path))
        return StoreError::file(*error);
    return std::nullopt;
}

bool StoreFileManager::fileExists(const QString& path) const
{
    // QFileInfo::exists follows a link, so a link whose target is gone would count as missing; the
    // second test makes it count as present.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

StoreResult<QByteArray> StoreFileManager::read(const QString& path)
{
    // The store's files hold texts and small records, never audio: 32 MiB is years of dictation.
    constexpr qint64 kMaximumBytes = 32 * 1024 * 1024;
    QString reason;
    if (auto data = Platform::readWholeFile(path, kMaximumBytes, &reason))
        return *data;
    return StoreError::file(reason);
}

std::optional<StoreError> StoreFileManager::writeAtomically(const QString& path, const QByteArray& data)
{
    if (auto error = Platform::writeFileAtomically(path, data))
        return StoreError::file(*error);
    return std::nullopt;
}

std::optional<StoreError> StoreFileManager::remove(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        return StoreError::file(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
    return std::nullopt;
}

StoreResult<QStringList> StoreFileManager::contents(const QString& folder)
{
    const QDir dir(folder);
    // entryList gives an empty list for a folder it cannot read, so without this check a failure
    // would look like an empty folder.
    if (!dir.exists() || !dir.isReadable())
        return StoreError::file(QStringLiteral("Could not list the folder %1.").arg(folder));
    return dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

StoreResult<StoreFileManager::Properties> StoreFileManager::properties(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return StoreError::file(QStringLiteral("The file %1 does not exist.").arg(path));
    Properties properties;
    properties.isSymbolicLink = info.isSymLink();
    // isFile and size look at a link's target; a link is therefore never reported as a regular
    // file, and its size is given as 0.
    properties.isRegularFile = !info.isSymLink() && info.isFile();
    properties.size = info.isSymLink() ? 0 : info.size();
    return properties;
}

} // namespace Quillvox
