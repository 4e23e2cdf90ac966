/*
 * Runs one FamilySocket against a raw socket end that the test reads and writes by hand. Incoming
 * bytes are gathered up to a newline, decoded and handed to onMessage in order; a bad line, too
 * much buffered input or the end of the stream closes the connection. Outgoing messages go
 * straight to the kernel, and what it will not take waits in a queue that a writer empties. Tests
 * that need a new pair call TearDown, reset the counters and call SetUp, in that order, because
 * closing the old socket still counts in closes.
 */
#include "Family/FamilySocket.h"

#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using Family::FamilyMessage;
using Family::FamilySocket;
using TestSupport::waitUntil;

namespace {

// One connection under test and the raw other end, which the test writes and reads by hand.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The connection takes over fds[0], and the test closes that end only through it. The
        // handlers are set before start, so the first line to arrive already finds them.
        socket = FamilySocket::create(fds[0]);
        raw = fds[1];
        socket->onMessage = [this](const FamilyMessage& m) { received.push_back(m); };
        socket->onClose = [this] { ++closes; };
        socket->start();
    }
    void TearDown() override
    {
        if (socket && !socket->isClosed())
            socket->close();
        // A test that has closed this end sets raw to -1, since closing the same number again
        // could hit a descriptor opened in between.
        if (raw >= 0)
            ::close(raw);
    }

    // Answers false once the connection under test has gone.
    bool writeRaw(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // send may take only part of the bytes, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the test program.
            const ssize_t n
                = ::send(raw, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Everything the raw end can read now; `eof` tells whether the other side closed.
    QByteArray readRaw(bool* eof = nullptr)
    {
        QByteArray out;
        char buffer[4096];
        for (;;) {
            // MSG_DONTWAIT makes an empty socket return -1 instead of blocking. Only 0 means that
            // the peer has closed, so eof stays false when there is merely nothing to read yet.
            const ssize_t n = ::recv(raw, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                out.append(buffer, n);
                continue;
            }
            if (eof)
                *eof = n == 0;
            return out;
        }
    }
    static QByteArray line(const char* kind)
    {
        return QByteArray(R"({"version":1,"kind":")") + kind + "\"}\n";
    }
    // Fills the kernel's buffer towards the raw end until the connection has to queue.
    void fillUntilQueued()
    {
        // A small send buffer fills after fewer messages; the bound of the loop below keeps the
        // test from running forever if nothing is ever queued.
        int small = 4096;
        ::setsockopt(socket->descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        FamilyMessage filler(QStringLiteral("clipPointer"));
        filler.session = QUuid::createUuid();
        for (int i = 0; i < 100000 && !socket->hasWriter(); ++i)
            socket->send(filler);
        ASSERT_TRUE(socket->hasWriter());
        ASSERT_FALSE(socket->isClosed());
    }
    static FamilyMessage messageOfLength(qsizetype length)
    {
        // The empty kind gives the fixed part of the text, and each k adds exactly one byte
        // because JSON does not escape it. length must not be below that fixed part.
        FamilyMessage message { QString() };
        const qsizetype base = message.encode()->size();
        message.kind = QString(length - base, QLatin1Char('k'));
        EXPECT_EQ(message.encode()->size(), length);
        return message;
    }

    std::shared_ptr<FamilySocket> socket;
    int raw = -1;
    std::vector<FamilyMessage> received;
    int closes = 0;
};

} // namespace

TEST_F(SocketPair, LinesArriveInOrderWhateverTheReadsCutThem)
{
    writeRaw(line("one") + line("two"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].kind, "one");
    EXPECT_EQ(received[1].kind, "two");

    const QByteArray split = line("three");
    writeRaw(split.left(5));
    // Waiting for the exact count keeps the pieces in separate reads. The newline comes only with
    // the last piece, so 5 and then 15 bytes stay buffered with nothing delivered.
    ASSERT_TRUE(waitUntil([&] { return socket->bufferedInput() == 5; }));
    writeRaw(split.mid(5, 10));
    ASSERT_TRUE(waitUntil([&] { return socket->bufferedInput() == 15; }));
    EXPECT_EQ(received.size(), 2u);
    writeRaw(split.mid(15));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[2].kind, "three");
    EXPECT_EQ(closes, 0);
}

TEST_F(SocketPair, InputBeyondTheLimitClosesWithoutDelivering)
{
    writeRaw(QByteArray(FamilySocket::kBufferLimit, ' '));
    ASSERT_TRUE(waitUntil([&] { return socket->bufferedInput() == FamilySocket::kBufferLimit; }));
    EXPECT_FALSE(socket->isClosed());
    writeRaw("\n");
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_TRUE(received.empty());
}

TEST_F(SocketPair, AnUndecodableLineClosesAfterTheGoodOnes)
{
    for (const char* bad : { "\n", "not json\n", "{\"kind\":\"ready\"}\n", "{\"version\":1}\n",
             "{\"version\":1,\"kind\":\"ready\",\"ready\":1}\n" }) {
        SCOPED_TRACE(bad);
        TearDown();
        received.clear();
        closes = 0;
        SetUp();
        writeRaw(line("before") + bad + line("after"));
        ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].kind, "before");
        bool eof = false;
        readRaw(&eof);
        EXPECT_TRUE(eof);
    }
}

TEST_F(SocketPair, AHandlerThatClosesStopsDelivery)
{
    socket->onMessage = [this](const FamilyMessage& m) {
        received.push_back(m);
        socket->close();
    };
    writeRaw(line("one") + line("two") + line("three"));
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    // Gives deliveries that might still be queued the chance to run, so that a late second message
    // would be noticed.
    TestSupport::drainEvents();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SocketPair, LineThenEndOfStream)
{
    writeRaw(line("last"));
    ::close(raw);
    raw = -1;
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, "last");
}

TEST_F(SocketPair, SendWritesOneLineAndCloseIsOnceOnly)
{
    FamilyMessage ready(QStringLiteral("ready"));
    ready.ready = true;
    socket->send(ready);
    // Read without waiting: send has to hand the line to the kernel before it returns.
    const QByteArray sent = readRaw();
    ASSERT_TRUE(sent.endsWith('\n'));
    EXPECT_EQ(sent.count('\n'), 1);
    EXPECT_EQ(FamilyMessage::decode(sent.chopped(1)), ready);

    socket->close();
    socket->close();
    EXPECT_EQ(closes, 1);
    // Sending on a closed connection is ignored: the other end sees the end of the stream and no
    // bytes.
    socket->send(ready);
    bool eof = false;
    EXPECT_TRUE(readRaw(&eof).isEmpty());
    EXPECT_TRUE(eof);
}

TEST_F(SocketPair, SendingWhatJsonCannotCarryCloses)
{
    FamilyMessage capture(QStringLiteral("capture"));
    capture.x = std::numeric_limits<double>::infinity();
    capture.y = 0;
    socket->send(capture);
    EXPECT_EQ(closes, 1);
    bool eof = false;
    EXPECT_TRUE(readRaw(&eof).isEmpty());
    EXPECT_TRUE(eof);
}

TEST_F(SocketPair, WritingToAGonePeerClosesInsteadOfKillingTheProcess)
{
    ::close(raw);
    raw = -1;
    socket->send(FamilyMessage(QStringLiteral("revoke")));
    // Reaching this line at all means no SIGPIPE; the write error closed the connection.
    EXPECT_EQ(closes, 1);
}

TEST_F(SocketPair, OneWriterWaitsForSpaceAndGoesWhenDrained)
{
    fillUntilQueued();
    const qsizetype pending = socket->pendingOutput();
    EXPECT_GT(pending, 0);
    socket->send(FamilyMessage(QStringLiteral("revoke")));
    EXPECT_TRUE(socket->hasWriter());
    EXPECT_GT(socket->pendingOutput(), pending);

    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        // Reading frees kernel space, and only then can the writer go on, so the draining has to
        // happen inside the wait.
        got += readRaw();
        return !socket->hasWriter();
    }));
    // The writer is done once the kernel has the bytes, so the last of them may still be waiting
    // to be read.
    got += readRaw();
    EXPECT_EQ(socket->pendingOutput(), 0);
    EXPECT_TRUE(got.endsWith(FamilyMessage(QStringLiteral("revoke")).encode().value() + '\n'));
    EXPECT_EQ(closes, 0);
}

TEST_F(SocketPair, QueuedOutputStaysBelowTheLimit)
{
    fillUntilQueued();
    const qsizetype pending = socket->pendingOutput();
    // Leaves enough room for the fixed part of a message, so messageOfLength is not asked for a
    // negative number of letters.
    ASSERT_LT(pending, FamilySocket::kBufferLimit - 200);
    // Queued bytes plus the new text must stay below the limit; its newline is not counted.
    socket->send(messageOfLength(FamilySocket::kBufferLimit - pending - 1));
    // With P bytes queued the text has limit - P - 1 bytes, so the check sees limit - 1 and
    // passes; the newline then brings the queue to exactly the limit.
    EXPECT_FALSE(socket->isClosed());
    EXPECT_EQ(socket->pendingOutput(), FamilySocket::kBufferLimit);

    TearDown();
    closes = 0;
    SetUp();
    fillUntilQueued();
    // One byte longer than before: queue and text together equal the limit, which is no longer
    // below it.
    socket->send(messageOfLength(FamilySocket::kBufferLimit - socket->pendingOutput()));
    EXPECT_TRUE(socket->isClosed());
    EXPECT_EQ(closes, 1);
}

// Random bytes in random cuts: the connection either delivers messages or closes, never crashes.
TEST_F(SocketPair, RandomStreamsEndCleanly)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        TearDown();
        received.clear();
        closes = 0;
        SetUp();
        QByteArray stream;
        for (int i = 0; i < 20; ++i) {
            if (random.bounded(3) == 0) {
                QByteArray noise(random.bounded(200), '\0');
                for (auto& c : noise)
                    c = char(random.bounded(256));
                stream += noise;
            } else {
                stream += line("ok");
            }
        }
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype cut = 1 + random.bounded(300);
            // Noise may already have closed the connection, and then the rest of the stream has
            // nowhere to go.
            if (!writeRaw(stream.mid(at, cut)))
                break;
            at += cut;
            TestSupport::drainEvents();
        }
        ::shutdown(raw, SHUT_WR);
        // Shutting down the write side ends the stream even for a connection that got this far, so
        // each round has to finish with exactly one close.
        ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    }
}
