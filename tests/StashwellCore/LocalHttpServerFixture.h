#pragma once

#include "Platform/HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace TestSupport {

// A tiny HTTP/1.1 server on 127.0.0.1 for one test: it records what it is asked and answers
// what the test scripts. Each answer closes its connection.
class LocalHttpServer final : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QMap<QByteArray, QByteArray> headers; // names lower-case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Content-Length to declare; by default the body's size. `declareLength` false sends none
        // (the body ends when the connection closes).
        std::optional<qint64> declaredLength;
        bool declareLength = true;
        // Send only this many body bytes, then keep the connection open without a word.
        std::optional<qint64> stallAfter;
    };

    LocalHttpServer();
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:PORT"
    QUrl origin() const;

    std::function<Reply(const Request&)> respond;
    QList<Request> requests;
    // Body bytes written so far by stalled replies (to know the client has had some).
    qint64 stalledBytesWritten = 0;

private:
    void onConnection();
    QTcpServer m_server;
};

// Sends requests for https://HOST to a local server in plain HTTP, and shows the caller the
// addresses as if they had stayed on HTTPS, so the client's own address checks run unchanged
// (redirect hops included). Hosts it does not know pass through as they are.
class LoopbackRouteTransport final : public Platform::HttpTransport {
public:
    explicit LoopbackRouteTransport(Platform::HttpTransport& inner)
        : m_inner(inner)
    {
    }
    void route(const QString& host, const QUrl& localOrigin) { m_routes.insert(host, localOrigin); }

    std::unique_ptr<Platform::HttpCall> start(
        const Platform::HttpRequest& request, Platform::HttpHandlers handlers) override;

    // Body chunks handed to callers so far.
    int chunksDelivered() const { return *m_chunks; }
    int started = 0;

private:
    QUrl toLocal(const QUrl& url) const;
    QUrl fromLocal(const QUrl& url) const;

    Platform::HttpTransport& m_inner;
    QMap<QString, QUrl> m_routes;
    std::shared_ptr<int> m_chunks = std::make_shared<int>(0);
};

} // namespace TestSupport
