#pragma once

#include "Family/FamilySocket.h"

#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;

// The far end of one family connection, driven by a test on the main thread: what it sent us,
// and whether it closed.
struct RawConnection {
    std::shared_ptr<Family::FamilySocket> socket;
    std::vector<Family::FamilyMessage> received;
    bool closed = false;

    void send(const Family::FamilyMessage& message) { socket->send(message); }
    // The received messages of one kind.
    std::vector<Family::FamilyMessage> ofKind(const char* kind) const;
    int count(const char* kind) const { return int(ofKind(kind).size()); }

    static std::unique_ptr<RawConnection> adopt(int fd);
};

// A test playing the broker: it holds "broker.lock" and listens on "v1.sock", so that runtimes
// become its clients.
class RawBroker {
public:
    explicit RawBroker(const QString& folder);
    ~RawBroker();
    bool listening() const { return m_listenFd >= 0; }
    std::vector<std::unique_ptr<RawConnection>> connections;

private:
    int m_lockFd = -1;
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// A test playing one family program connected to a runtime that is broker. Nothing when it
// cannot connect.
std::unique_ptr<RawConnection> connectRawPeer(const QString& folder, const QString& identifier);
