#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Platform {

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Give up when no data moved for this long, and when the whole exchange took this long.
    std::chrono::milliseconds idleTimeout { 20'000 };
    std::chrono::milliseconds totalTimeout { 40'000 };
    // Whether redirects are followed (each hop still asks `allowRedirect`); when not, a 3xx reply
    // is delivered as the response.
    bool followRedirects = true;
};

struct HttpResponseHead {
    int status = 0;
    // The address finally reached, after any redirect.
    QUrl url;
    std::optional<qint64> contentLength;
};

struct HttpError {
    enum class Kind {
        transport, // no connection, time-out, TLS failure, reply cut off...
        redirectRefused, // `allowRedirect` said no to a hop
        notHttp, // the peer did not answer HTTP
    };
    Kind kind = Kind::transport;
    // Our own words: never the request's address, which may carry a secret.
    QString text;
};

// What the caller hears of one exchange. Returning false from a handler stops the exchange at
// once, and nothing further is called. Otherwise `onFinished` is called exactly once (with
// nothing on success), unless the call is cancelled first. Handlers run on the thread that
// started the exchange, never inside `start()`.
struct HttpHandlers {
    std::function<bool(const QUrl& next)> allowRedirect;
    std::function<bool(const HttpResponseHead& head)> onHead;
    std::function<bool(const QByteArray& chunk)> onData;
    std::function<void(const std::optional<HttpError>& error)> onFinished;
};

// One exchange in flight. Destroying it cancels it.
class HttpCall {
public:
    virtual ~HttpCall() = default;
    // Stops the exchange; no handler is called afterwards.
    virtual void cancel() = 0;
};

// HTTP for the programs: nothing is cached or written to disk, no cookie is kept, bodies arrive
// as they stream in.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual std::unique_ptr<HttpCall> start(const HttpRequest& request, HttpHandlers handlers) = 0;
};

} // namespace Platform
