#include "Platform/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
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

// The process's file creation mask, read without changing it (umask() both sets and reads it,
// which would race with other threads creating files).
mode_t processUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    return 022;
}

// Gives `from` the name `to` unless something is there already; answers the errno of a failure.
std::optional<int> renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without that rename: a hard link is made only where nothing is.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return std::nullopt;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Nor hard links (a memory card's file system): the best that is left.
    struct stat there { };
    if (::lstat(to.constData(), &there) == 0)
        return EEXIST;
    if (::rename(from.constData(), to.constData()) != 0)
        return errno;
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
    return writeFileAtomicallyInFolder(target, data);
}

std::optional<QString> writeFileAtomicallyInFolder(
    const QString& path, const QByteArray& data, FileAccess access, Existing existing)
{
    const QString target = clean(path);
    const QFileInfo info(target);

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

    const mode_t mode = access == FileAccess::ownerOnly ? kFileMode : (0666 & ~processUmask());
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, data)) {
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
    const QByteArray targetName = QFile::encodeName(target);
    if (existing == Existing::keep) {
        if (auto error = renameWithoutReplacing(temporary, targetName))
            return fail("Could not save", *error);
    } else if (::rename(temporary.constData(), targetName.constData()) != 0) {
        return fail("Could not save", errno);
    }

    // The replacement itself lives in the folder; without this a power loss could bring the old
    // name back. The file is in place either way, so a folder that refuses is no failure.
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

bool isAtomicWriteTemporary(const QString& name)
{
    // "." + target + "." + the six characters mkostemp puts in place of XXXXXX.
    if (name.size() < 9 || !name.startsWith(QLatin1Char('.')) || name.at(name.size() - 7) != QLatin1Char('.'))
        return false;
    for (qsizetype i = name.size() - 6; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    }
    return true;
}

int removeAtomicWriteTemporaries(
    const QString& folder, int minimumAgeSeconds, const std::function<bool(const QString&)>& targetMatches)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isSymLink() || !entry.isFile() || !isAtomicWriteTemporary(name))
            continue;
        if (targetMatches && !targetMatches(name.mid(1, name.size() - 8)))
            continue;
        if (minimumAgeSeconds > 0 && entry.lastModified().toUTC().secsTo(now) < minimumAgeSeconds)
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

std::optional<QByteArray> readWholeFile(
    const QString& path, qint64 maximumBytes, QString* error, bool* missing)
{
    const QByteArray name = QFile::encodeName(path);
    if (missing)
        *missing = false;
    auto refuse = [&](const QString& text) -> std::optional<QByteArray> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // O_NONBLOCK: a FIFO put in a data file's place must not hold the program until a writer
    // comes; the type check below refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        struct stat link { };
        if (reason == ENOENT && missing && ::lstat(name.constData(), &link) != 0)
            *missing = true;
        return refuse(QStringLiteral("Could not read %1: %2").arg(path, systemReason(reason)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return refuse(QStringLiteral("Could not read %1: %2").arg(path, systemReason(errno)));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("%1 is not a regular file and was not read.").arg(path));
    const QString tooLarge
        = QStringLiteral("%1 is larger than %2 bytes and was not read.").arg(path).arg(maximumBytes);
    if (info.st_size > maximumBytes)
        return refuse(tooLarge);
    // Back to blocking reads: a regular file never waits, and a file that grows while it is read
    // is stopped at the limit below.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    constexpr qint64 kChunk = 65536;
    char buffer[kChunk];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return refuse(QStringLiteral("Could not read %1: %2").arg(path, systemReason(errno)));
        }
        if (count == 0)
            break;
        if (count > maximumBytes - bytes.size())
            return refuse(tooLarge);
        bytes.append(buffer, count);
    }
    return bytes;
}

} // namespace Platform
