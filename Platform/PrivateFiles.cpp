#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Platform {

namespace {
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
} // namespace

std::optional<QString> ensurePrivateFolder(const QString& path)
{
    QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 exists and is not a folder.").arg(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent != info.absoluteFilePath() && !QFileInfo::exists(parent)) {
            if (auto error = ensurePrivateFolder(parent))
                return error;
        }
        if (!QDir().mkdir(path) && !QFileInfo(path).isDir())
            return QStringLiteral("Could not create the folder %1.").arg(path);
    }
    if (!QFile::setPermissions(path, kFolderMode))
        return QStringLiteral("Could not make the folder %1 private.").arg(path);
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    if (auto error = ensurePrivateFolder(info.absolutePath()))
        return error;
    return writeFileAtomicallyInFolder(path, data);
}

std::optional<QString> writeFileAtomicallyInFolder(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not open %1 for writing: %2").arg(path, file.errorString());
    // The temporary file becomes the real one on commit; make it private before any byte lands.
    if (!file.setPermissions(kFileMode)) {
        file.cancelWriting();
        return QStringLiteral("Could not make %1 private.").arg(path);
    }
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write %1: %2").arg(path, reason);
    }
    if (!file.commit())
        return QStringLiteral("Could not save %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace Platform
