#pragma once

#include "Family/FamilyMessage.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace Family {

// One connected local stream socket of the family, from one end: a program's link to the
// broker, or a connection the broker accepted. It frames messages as JSON lines, never blocks,
// keeps both buffers bounded, and on any fault closes itself and says so once through onClose.
//
// Every method is called on one thread (the runtime's transport thread), whose event loop
// delivers the socket's readiness. Handlers hold the connection weakly, so a connection that is
// gone ignores late events; while a handler runs, the connection keeps itself alive.
class FamilySocket final : public std::enable_shared_from_this<FamilySocket> {
public:
    static constexpr qsizetype kReadChunk = 4096;
    static constexpr qsizetype kBufferLimit = 16384;

    // Takes ownership of a connected descriptor.
    static std::shared_ptr<FamilySocket> create(int fd);
    ~FamilySocket();
    FamilySocket(const FamilySocket&) = delete;
    FamilySocket& operator=(const FamilySocket&) = delete;

    std::function<void(const FamilyMessage&)> onMessage = [](const FamilyMessage&) {};
    std::function<void()> onClose = [] {};

    // Non-blocking, close-on-exec, and starts reading.
    void start();
    // Drains what the socket has; called whenever the descriptor is readable.
    void read();
    // Queues one line and writes what the socket takes now. Failures close the connection.
    void send(const FamilyMessage& message);
    // Writes queued output; called by send() and whenever the socket takes more.
    void flush();
    // Idempotent: releases the descriptor and calls onClose once.
    void close();

    bool isClosed() const { return m_closed; }
    int descriptor() const { return m_fd; }
    // What a test can observe of the buffers.
    bool hasWriter() const { return m_writer != nullptr; }
    qsizetype pendingOutput() const { return m_output.size(); }
    qsizetype bufferedInput() const { return m_input.size(); }

private:
    explicit FamilySocket(int fd)
        : m_fd(fd)
    {
    }
    void dropWriter();
    void dropReader();

    int m_fd;
    QSocketNotifier* m_reader = nullptr;
    QSocketNotifier* m_writer = nullptr;
    QByteArray m_input;
    QByteArray m_output;
    bool m_closed = false;
};

} // namespace Family
