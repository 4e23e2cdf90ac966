/*
 * Mounts a small tmpfs on a temporary folder, so that tests can meet a full or read-only disk. The
 * constructor keeps the reason for a failure in m_missing, and callers should check missing()
 * before using the disk.
 */
#include "TinyDisk.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport {

TinyDisk::TinyDisk(int kibibytes)
{
    if (!m_dir.isValid()) {
        m_missing = QStringLiteral("no temporary folder for the tiny disk");
        return;
    }
    // 64 gives "size=64k,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0755";
    if (::mount("tovren-tiny", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData())
        != 0)
        m_missing = QStringLiteral("needs to mount a tmpfs (as root): %1").arg(qt_error_string(errno));
}

TinyDisk::~TinyDisk()
{
    // The lazy unmount works even while files there are open, and comes before m_dir removes its
    // folder.
    if (!m_missing)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

std::optional<QString> TinyDisk::missing() const
{
    return m_missing;
}

void TinyDisk::fill()
{
    const int fd = ::open(QFile::encodeName(file(QStringLiteral("filler"))).constData(),
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Large pieces first, then ever smaller ones, until not one byte more fits.
    static const char zeros[4096] = {};
    // The sizes run 4096, 2048 and so on down to 1; halving 1 gives 0 and ends the loop.
    for (size_t piece = sizeof zeros; piece > 0; piece /= 2) {
        while (::write(fd, zeros, piece) == static_cast<ssize_t>(piece)) { }
    }
    ::close(fd);
}

bool TinyDisk::makeReadOnly()
{
    // A remount needs no source or type. It fails, and gives false, while a file is open for
    // writing.
    return !m_missing
        && ::mount(
               nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
        == 0;
}

} // namespace TestSupport
