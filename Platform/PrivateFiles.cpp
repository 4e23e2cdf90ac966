#include "Platform/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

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

// A file's new content in a temporary beside it, written whole and still open.
struct Temporary {
    QByteArray name;
    int fd = -1;

    void discard()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlink(name.constData());
    }
};

// Creates the temporary beside `target` ("." + its name + six random characters) and writes all
// of `data` to it; on failure nothing is left behind.
std::optional<QString> writeTemporary(
    const QString& target, const QByteArray& data, mode_t mode, Temporary& temporary)
{
    const QFileInfo info(target);
    temporary.name = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName())
        + QByteArrayLiteral(".XXXXXX");
    temporary.fd = ::mkostemp(temporary.name.data(), O_CLOEXEC);
    if (temporary.fd < 0)
        return QStringLiteral("Could not write %1: %2").arg(target, systemReason(errno));
    if (::fchmod(temporary.fd, mode) != 0 || !writeAll(temporary.fd, data)) {
        const int error = errno;
        temporary.discard();
        return QStringLiteral("Could not write %1: %2").arg(target, systemReason(error));
    }
    return std::nullopt;
}

// Flushes an open file to the disk and checks that all of its `size` bytes are there; answers the
// errno of a failure.
std::optional<int> flushFile(int fd, qint64 size)
{
    if (::fsync(fd) != 0)
        return errno;
    struct stat written { };
    if (::fstat(fd, &written) != 0 || written.st_size != size)
        return EIO;
    return std::nullopt;
}

// Flushes the names in a folder to the disk. The files are in place either way, so a folder that
// refuses (a file system that cannot) is no failure.
void flushFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Runs `job` for each index below `count`, several at once: flushes of different files then wait
// for the disk together, where one after the other each would wait for it in turn.
void sideBySide(std::size_t count, const std::function<void(std::size_t)>& job)
{
    constexpr std::size_t kMostAtOnce = 8;
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        for (std::size_t index = next++; index < count; index = next++)
            job(index);
    };
    std::vector<std::thread> helpers;
    for (std::size_t started = 1; started < std::min(count, kMostAtOnce); ++started) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: this one does the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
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
    const mode_t mode = access == FileAccess::ownerOnly ? kFileMode : (0666 & ~processUmask());
    Temporary temporary;
    if (auto error = writeTemporary(target, data, mode, temporary))
        return error;
    auto fail = [&](int error) {
        temporary.discard();
        return QStringLiteral("Could not save %1: %2").arg(target, systemReason(error));
    };
    if (const auto error = flushFile(temporary.fd, data.size()))
        return fail(*error);
    const int fd = std::exchange(temporary.fd, -1);
    if (::close(fd) != 0)
        return fail(errno);
    const QByteArray targetName = QFile::encodeName(target);
    if (existing == Existing::keep) {
        if (auto error = renameWithoutReplacing(temporary.name, targetName))
            return fail(*error);
    } else if (::rename(temporary.name.constData(), targetName.constData()) != 0) {
        return fail(errno);
    }

    // The replacement itself lives in the folder; without this a power loss could bring the old
    // name back.
    flushFolder(info.path());
    return std::nullopt;
}

std::optional<QString> writeFilesThenReplace(
    const std::vector<FileContent>& newFiles, const QString& path, const QByteArray& data)
{
    const QString target = clean(path);
    QStringList folders;
    for (const FileContent& file : newFiles) {
        const QString folder = QFileInfo(clean(file.path)).path();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : folders + QStringList { QFileInfo(target).path() }) {
        if (auto error = ensureFolder(folder))
            return error;
    }

    // Each new file is whole before it takes its name, and stays open to be flushed.
    struct Placed {
        QString path;
        int fd;
        qint64 size;
    };
    std::vector<Placed> placed;
    const auto closePlaced = [&] {
        for (Placed& file : placed)
            ::close(std::exchange(file.fd, -1));
    };
    for (const FileContent& file : newFiles) {
        const QString name = clean(file.path);
        Temporary temporary;
        if (auto error = writeTemporary(name, file.data, kFileMode, temporary)) {
            closePlaced();
            return error;
        }
        if (::rename(temporary.name.constData(), QFile::encodeName(name).constData()) != 0) {
            const int error = errno;
            temporary.discard();
            closePlaced();
            return QStringLiteral("Could not save %1: %2").arg(name, systemReason(error));
        }
        placed.push_back({ name, temporary.fd, file.data.size() });
    }
    Temporary replacement;
    if (auto error = writeTemporary(target, data, kFileMode, replacement)) {
        closePlaced();
        return error;
    }

    // Nothing of this depends on the rest: the new files, their folders and the replacement's
    // temporary all go to the disk at once.
    const std::size_t count = placed.size() + std::size_t(folders.size()) + 1;
    std::vector<std::optional<QString>> errors(count);
    sideBySide(count, [&](std::size_t index) {
        if (index < placed.size()) {
            const Placed& file = placed[index];
            if (const auto error = flushFile(file.fd, file.size))
                errors[index] = QStringLiteral("Could not save %1: %2").arg(file.path, systemReason(*error));
        } else if (index < count - 1) {
            flushFolder(folders.at(qsizetype(index - placed.size())));
        } else if (const auto error = flushFile(replacement.fd, data.size())) {
            errors[index] = QStringLiteral("Could not save %1: %2").arg(target, systemReason(*error));
        }
    });
    closePlaced();
    const auto failed
        = std::find_if(errors.begin(), errors.end(), [](const auto& error) { return error.has_value(); });
    if (failed != errors.end()) {
        replacement.discard();
        return **failed;
    }
    const int fd = std::exchange(replacement.fd, -1);
    if (::close(fd) != 0
        || ::rename(replacement.name.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        replacement.discard();
        return QStringLiteral("Could not save %1: %2").arg(target, systemReason(error));
    }
    flushFolder(QFileInfo(target).path());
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
