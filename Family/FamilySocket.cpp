/*
 * Carries messages as JSON lines over a non-blocking descriptor, driven by Qt socket notifiers.
 * Received bytes gather in m_input, are cut at newlines, decoded and passed to onMessage; sent
 * lines gather in m_output and drain through flush(). End of stream, an overfull buffer, an
 * undecodable line or a hard socket error all end in close(). Its m_closed flag is what stops the
 * other methods from touching a released descriptor.
 */
#include "Family/FamilySocket.h"

#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Family {

namespace {

// A notifier may be dropped from inside its own activation, so it goes later, disabled now so
// that it never sees the descriptor again.
void retire(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    if (notifier->thread() == QThread::currentThread())
        notifier->deleteLater();
    else
        QMetaObject::invokeMethod(notifier, &QObject::deleteLater, Qt::QueuedConnection);
    // Clears the caller's member through the reference, so a second call does nothing and flush()
    // can later create a fresh writer.
    notifier = nullptr;
}

} // namespace

std::shared_ptr<FamilySocket> FamilySocket::create(int fd)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<FamilySocket>(new FamilySocket(fd));
}

FamilySocket::~FamilySocket()
{
    // Owners close a connection before they forget it; one that is dropped open still gives its
    // descriptor back, without telling anyone.
    if (!m_closed) {
        // close() cannot serve here: shared_from_this() throws once the last shared_ptr is gone.
        retire(m_writer);
        retire(m_reader);
        ::close(m_fd);
    }
}

void FamilySocket::start()
{
    // Sockets have no per-descriptor no-SIGPIPE switch here; every send passes MSG_NOSIGNAL.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    if (m_closed || m_reader)
        return;
    m_reader = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    // The lambda holds a weak reference because a strong one would let the notifier keep its own
    // connection alive.
    QObject::connect(m_reader, &QSocketNotifier::activated, m_reader, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->read();
    });
}

void FamilySocket::read()
{
    if (m_closed)
        return;
    // A handler may drop the owner's reference; the connection stays until this call ends.
    const auto self = shared_from_this();
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n == 0) {
            close();
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR) {
                if (m_closed)
                    return;
                continue;
            }
            close();
            return;
        }
        m_input.append(chunk, n);
        // Checked before complete lines are taken out: 12289 bytes left over plus a full 4096-byte
        // chunk make 16385 and close the link.
        if (m_input.size() > kBufferLimit) {
            close();
            return;
        }
        qsizetype begin = 0;
        for (qsizetype newline; (newline = m_input.indexOf('\n', begin)) >= 0;) {
            const auto message
                = FamilyMessage::decode(QByteArrayView(m_input).sliced(begin, newline - begin));
            begin = newline + 1;
            if (!message) {
                close();
                return;
            }
            onMessage(*message);
            // The handler may have closed the connection, and the descriptor must not be read
            // again.
            if (m_closed)
                return;
        }
        // What stays is an unfinished line, completed by a later recv.
        m_input.remove(0, begin);
    }
}

void FamilySocket::send(const FamilyMessage& message)
{
    if (m_closed)
        return;
    const auto text = message.encode();
    // The >= leaves room for the newline: 16383 bytes of text still fit an empty buffer, 16384 do
    // not.
    if (!text || m_output.size() + text->size() >= kBufferLimit) {
        close();
        return;
    }
    m_output.append(*text);
    m_output.append('\n');
    flush();
}

void FamilySocket::flush()
{
    for (;;) {
        if (m_output.isEmpty() || m_closed) {
            // A writable socket would keep firing an enabled write notifier, so it exists only
            // while output waits.
            dropWriter();
            return;
        }
        const ssize_t n = ::send(m_fd, m_output.constData(), size_t(m_output.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_output.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_writer) {
                m_writer = new QSocketNotifier(m_fd, QSocketNotifier::Write);
                QObject::connect(m_writer, &QSocketNotifier::activated, m_writer, [weak = weak_from_this()] {
                    if (auto self = weak.lock())
                        self->flush();
                });
            }
            return;
        }
        if (n < 0 && errno == EINTR)
            continue;
        close();
        return;
    }
}

void FamilySocket::close()
{
    if (m_closed)
        return;
    // Set before onClose runs, so a handler that calls close() again returns at once.
    m_closed = true;
    const auto self = shared_from_this();
    // Notifiers go before the descriptor, whose number the system may reuse immediately.
    dropWriter();
    dropReader();
    ::close(m_fd);
    onClose();
}

void FamilySocket::dropWriter()
{
    retire(m_writer);
}

void FamilySocket::dropReader()
{
    retire(m_reader);
}

} // namespace Family
