/*
 * Runs the network transport over real loopback connections and compares what its caller is told
 * with what the server received. Each test passes the handlers of an Outcome to `start`, waits for
 * a callback to change that Outcome, then checks the fields. The server answers from the test's
 * own event loop, so the waits are what let an exchange move on. Time comes from a manual clock,
 * which lets the deadline test pass 40 seconds without waiting for them.
 */
#include "Platform/Linux/NetworkHttpTransport.h"

#include "LocalHttpServerFixture.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <QTcpServer>

using TestSupport::LocalHttpServer;

namespace {

// What one exchange told its caller.
struct Outcome {
    // Holds the last head received; a later one would replace it. Empty means the caller was never
    // shown a head.
    std::optional<Platform::HttpResponseHead> head;
    QByteArray body;
    int chunks = 0;
    QList<QUrl> redirectsAsked;
    bool finished = false;
    std::optional<Platform::HttpError> error;

    // The handlers write into this object through `this`, so it must stay in place while the call
    // can still report. The tests declare it before the call, so the call is destroyed first.
    Platform::HttpHandlers handlers(bool allowRedirects = true)
    {
        Platform::HttpHandlers h;
        h.allowRedirect = [this, allowRedirects](const QUrl& next) {
            redirectsAsked.append(next);
            return allowRedirects;
        };
        h.onHead = [this](const Platform::HttpResponseHead& received) {
            head = received;
            return true;
        };
        h.onData = [this](const QByteArray& chunk) {
            body += chunk;
            ++chunks;
            return true;
        };
        h.onFinished = [this](const std::optional<Platform::HttpError>& e) {
            finished = true;
            error = e;
        };
        return h;
    }
};

Platform::HttpRequest get(const QUrl& url)
{
    Platform::HttpRequest request;
    request.url = url;
    return request;
}

// `path` starts with a slash and may carry a query, since it is appended to the origin as text
// before parsing.
QUrl at(const LocalHttpServer& server, const QString& path)
{
    return QUrl(server.origin().toString() + path);
}

} // namespace

TEST(NetworkHttpTransport, SendsTheRequestAndStreamsTheReplyWithItsHead)
{
    Platform::ManualClock clock;
    Platform::NetworkHttpTransport transport(clock);
    LocalHttpServer server;
    // Large enough that the body need not arrive in one piece; the test compares the joined bytes
    // and does not count chunks.
    const QByteArray big(300'000, 'b');
    server.respond = [&](const LocalHttpServer::Request& request) {
        LocalHttpServer::Reply reply;
        // A POST gets its own body back, so the second exchange shows that the body went out and
        // returned unchanged.
        reply.body = request.method == "POST" ? request.body : big;
        reply.headers.emplaceBack("Set-Cookie", "tracker=1; Path=/");
        return reply;
    };

    Outcome first;
    // The returned call is kept in a variable for the whole exchange, here and in the other tests.
    auto call = transport.start(get(at(server, QStringLiteral("/a?x=1"))), first.handlers());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first.finished; }));
    EXPECT_EQ(first.error, std::nullopt);
    ASSERT_TRUE(first.head);
    EXPECT_EQ(first.head->status, 200);
    EXPECT_EQ(first.head->contentLength, big.size());
    EXPECT_EQ(first.head->url, at(server, QStringLiteral("/a?x=1")));
    EXPECT_EQ(first.body, big);

    Platform::HttpRequest post = get(at(server, QStringLiteral("/b")));
    post.method = "POST";
    post.headers.emplaceBack("Content-Type", "application/json");
    post.body = R"({"customer_id":"c"})";
    Outcome second;
    auto postCall = transport.start(post, second.handlers());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second.finished; }));
    EXPECT_EQ(second.body, post.body);
    // Stops the test here if a request is missing, because `at()` below needs both entries.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests.at(0).target, QByteArray("/a?x=1"));
    EXPECT_EQ(server.requests.at(1).method, QByteArray("POST"));
    // The server stores header names in lower case, so look them up that way.
    EXPECT_EQ(server.requests.at(1).headers.value("content-type"), QByteArray("application/json"));
    // The cookie the server set is neither kept nor sent back.
    EXPECT_FALSE(server.requests.at(1).headers.contains("cookie"));
}

// Two servers on different ports make the hop visible: the first only redirects, and the second's
// request count shows whether the target was contacted.
TEST(NetworkHttpTransport, AsksAboutEveryRedirectHopAndStopsOnRefusal)
{
    Platform::ManualClock clock;
    Platform::NetworkHttpTransport transport(clock);
    LocalHttpServer first;
    LocalHttpServer second;
    second.respond = [](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply { 200, {}, "landed", {}, true, {} };
    };
    first.respond = [&](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply { 302,
            { { "Location", at(second, QStringLiteral("/to")).toEncoded() } }, {}, {}, true, {} };
    };

    Outcome followed;
    auto call = transport.start(get(at(first, QStringLiteral("/from"))), followed.handlers(true));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return followed.finished; }));
    // Exactly one question for one hop, with the full target address.
    EXPECT_EQ(followed.redirectsAsked, QList<QUrl> { at(second, QStringLiteral("/to")) });
    ASSERT_TRUE(followed.head);
    EXPECT_EQ(followed.head->url, at(second, QStringLiteral("/to")));
    EXPECT_EQ(followed.body, QByteArray("landed"));

    Outcome refused;
    auto refusedCall = transport.start(get(at(first, QStringLiteral("/from"))), refused.handlers(false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return refused.finished; }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, Platform::HttpError::Kind::redirectRefused);
    // The refused 302 is not passed on as a head either; the caller gets just the error.
    EXPECT_FALSE(refused.head);
    // Still the one request from the followed exchange, so the refusal came before the target was
    // contacted.
    EXPECT_EQ(second.requests.size(), 1);

    // Without following, the redirect itself is the answer and nothing is asked.
    Platform::HttpRequest manual = get(at(first, QStringLiteral("/from")));
    manual.followRedirects = false;
    Outcome unfollowed;
    // These handlers would allow a redirect, so an empty `redirectsAsked` means the question was
    // never put, not that it was refused.
    auto manualCall = transport.start(manual, unfollowed.handlers(true));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return unfollowed.finished; }));
    EXPECT_TRUE(unfollowed.redirectsAsked.isEmpty());
    ASSERT_TRUE(unfollowed.head);
    EXPECT_EQ(unfollowed.head->status, 302);
    EXPECT_EQ(second.requests.size(), 1);
}

// The server declares 10,000 bytes, sends 1,000 and keeps the connection open, so the body cannot
// end by itself; only the cancel or the deadline stops it.
TEST(NetworkHttpTransport, CancelAndDeadlineStopAStalledBody)
{
    Platform::ManualClock clock;
    Platform::NetworkHttpTransport transport(clock);
    LocalHttpServer server;
    server.respond = [](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply reply;
        reply.body = QByteArray(10'000, 's');
        reply.stallAfter = 1'000;
        return reply;
    };

    Outcome cancelled;
    auto call = transport.start(get(at(server, QStringLiteral("/slow"))), cancelled.handlers());
    // Waits for a first chunk so that the cancel falls in the middle of the body and not before
    // the reply.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cancelled.chunks > 0; }));
    call->cancel();
    TestSupport::drainEvents();
    // A cancelled call stays silent: `onFinished` is not called, not even with an error.
    EXPECT_FALSE(cancelled.finished);

    Outcome timedOut;
    Platform::HttpRequest request = get(at(server, QStringLiteral("/slow")));
    request.totalTimeout = std::chrono::seconds(40);
    auto slowCall = transport.start(request, timedOut.handlers());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return timedOut.chunks > 0; }));
    // One second short of the 40-second limit, the stalled request must still be open.
    clock.advanceSeconds(39);
    TestSupport::drainEvents();
    EXPECT_FALSE(timedOut.finished);
    clock.advanceSeconds(1);
    // No events are drained after the last second, so the timeout must be reported from within the
    // clock's advance.
    ASSERT_TRUE(timedOut.finished);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->kind, Platform::HttpError::Kind::transport);
    EXPECT_EQ(timedOut.error->text, QStringLiteral("The request timed out."));
}

// The path carries a key-like word, and the error text must repeat neither that word nor the host,
// since such text may be shown or logged.
TEST(NetworkHttpTransport, ATransportFailureIsToldWithoutTheAddress)
{
    Platform::ManualClock clock;
    Platform::NetworkHttpTransport transport(clock);
    // A port that was just free: nobody listens there.
    quint16 port = 0;
    {
        // The inner scope closes the probe before the request starts, which leaves its port
        // without a listener; the number is copied out first.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Outcome outcome;
    auto call = transport.start(
        get(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/SECRETKEY/gifs/trending").arg(port))),
        outcome.handlers());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcome.finished; }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind, Platform::HttpError::Kind::transport);
    EXPECT_FALSE(outcome.error->text.contains(QStringLiteral("SECRETKEY")));
    EXPECT_FALSE(outcome.error->text.contains(QStringLiteral("127.0.0.1")));
}
