#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString systemReason(int error)
{
    return qt_error_string(error);
}

QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Folders that belong to the user's whole session rather than to one program: closing them
// would lock other programs out of their own data.
bool isSharedFolder(const QString& folder)
{
    if (folder == QLatin1String("/"))
        return true;
    for (const auto location : { QStandardPaths::HomeLocation, QStandardPaths::GenericDataLocation,
             QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
             QStandardPaths::TempLocation }) {
        const QString shared = QStandardPaths::writableLocation(location);
        if (shared.isEmpty())
            continue;
        const QString root = clean(shared);
        if (root == folder || root.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

std::optional<QString> ensureFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat info { };
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("%1 exists and is not a folder.").arg(folder);
        if ((info.st_mode & 077) == 0 || isSharedFolder(folder))
            return std::nullopt;
        // Only take away; a folder its owner made read-only stays so, and the write that needs
        // it then fails with the system's own reason.
        if (::chmod(name.constData(), info.st_mode & 0700) != 0)
            return QStringLiteral("Could not make the folder %1 private: %2")
                .arg(folder, systemReason(errno));
        return std::nullopt;
    }
    if (errno != ENOENT)
        return QStringLiteral("Could not reach the folder %1: %2").arg(folder, systemReason(errno));

    const QString parent = QFileInfo(folder).path();
    if (parent != folder) {
        if (auto error = ensureFolder(parent))
            return error;
    }
    const bool shared = isSharedFolder(folder);
    if (::mkdir(name.constData(), shared ? 0777 : kFolderMode) != 0) {
        const int error = errno;
        if (error == EEXIST) // made meanwhile by someone else: judge it as it is
            return ensureFolder(folder);
        return QStringLiteral("Could not create the folder %1: %2").arg(folder, systemReason(error));
    }
    // The creation mode passes through the process's umask; ours is exactly owner-only.
    if (!shared && ::chmod(name.constData(), kFolderMode) != 0)
        return QStringLiteral("Could not make the folder %1 private: %2").arg(folder, systemReason(errno));
    return std::nullopt;
}

// Writes all of `data`, resuming after interruptions and short writes.
bool writeAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

} // namespace

std::optional<QString> ensurePrivateFolder(const QString& path)
{
    return ensureFolder(clean(path));
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QString target = clean(path);
    const QFileInfo info(target);
    if (auto error = ensureFolder(info.path()))
        return error;

    // The new content goes to a private temporary file beside the target, which replaces the
    // target only once all of it is on the disk.
    QByteArray temporary = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName())
        + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("Could not write %1: %2").arg(target, systemReason(errno));
    auto fail = [&](const char* what, int error) {
        ::unlink(temporary.constData());
        return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), target, systemReason(error));
    };

    if (::fchmod(fd, kFileMode) != 0 || !writeAll(fd, data)) {
        const int error = errno;
        ::close(fd);
        return fail("Could not write", error);
    }
    struct stat written { };
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("Could not save", error);
    }
    if (::fstat(fd, &written) != 0 || written.st_size != data.size()) {
        ::close(fd);
        return fail("Could not save", EIO);
    }
    if (::close(fd) != 0)
        return fail("Could not save", errno);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        return fail("Could not save", errno);

    // The replacement itself lives in the folder; without this a power loss could bring the old
    // name back. The file is in place either way, so a folder that refuses is no failure.
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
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
