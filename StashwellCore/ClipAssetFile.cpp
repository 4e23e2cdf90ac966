#include "StashwellCore/ClipAssetFile.h"

#include "StashwellCore/ClipStoreError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClipAssetFile {

namespace {

constexpr qint64 kChunk = 65536;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QByteArray readRegularFile(
    const QString& path, qint64 maximumBytes, const std::function<void(qint64)>& afterChunk)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type check below refuses it.
    const Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
    struct stat before { };
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode))
        throw ClipStoreFailure(ClipStoreError::unsupportedAsset);
    if (before.st_size < 0 || before.st_size > maximumBytes)
        throw ClipStoreFailure(ClipStoreError::snapshotTooLarge);

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(before.st_size));
    QByteArray buffer(kChunk, '\0');
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), kChunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw ClipStoreFailure(ClipStoreError::assetChanged);
        }
        if (count == 0)
            break;
        if (count > maximumBytes - bytes.size())
            throw ClipStoreFailure(ClipStoreError::snapshotTooLarge);
        bytes.append(buffer.constData(), count);
        if (afterChunk)
            afterChunk(bytes.size());
    }

    struct stat after { };
    if (::fstat(file.get(), &after) != 0 || after.st_size != before.st_size || bytes.size() != before.st_size
        || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        throw ClipStoreFailure(ClipStoreError::assetChanged);
    return bytes;
}

} // namespace ClipAssetFile
