/*
 * Takes the lock in the constructor without waiting and gives it up by closing the descriptor in
 * the destructor; the lock file itself stays on disk.
 */
#include "StashwellCore/ClipStoreOwnership.h"

#include "StashwellCore/ClipStoreError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ClipStoreOwnership::ClipStoreOwnership(const QString& lockFilePath)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    // O_NOFOLLOW refuses a symbolic link at the path. O_CLOEXEC keeps programs started later from
    // inheriting the descriptor, and with it the lock.
    m_descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_descriptor < 0) {
        throw ClipStoreFailure::fileSystem(
            QStringLiteral("Could not open %1: %2")
                .arg(lockFilePath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    int result;
    do {
        result = ::flock(m_descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, because close may change errno. The close is needed here: a constructor
        // that throws gets no destructor call.
        const int error = errno;
        ::close(m_descriptor);
        m_descriptor = -1;
        if (error == EWOULDBLOCK)
            throw ClipStoreFailure(ClipStoreError::storeInUse);
        throw ClipStoreFailure::fileSystem(
            QStringLiteral("Could not lock %1: %2")
                .arg(lockFilePath, QString::fromLocal8Bit(std::strerror(error))));
    }
}

ClipStoreOwnership::~ClipStoreOwnership()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
