/*
 * Serves scripted HTTP replies over loopback and lets code that asks for HTTPS addresses reach
 * such a server. Each accepted socket gathers bytes in its own buffer until head and body are
 * complete; the request is then recorded, passed to `respond`, and the reply written. The route
 * transport wraps another transport: it rewrites the address on the way out and turns it back in
 * the redirect and head callbacks. The server works from socket signals, so it answers only while
 * its thread's event loop runs.
 */
#include "LocalHttpServerFixture.h"

#include <QPointer>
#include <QTcpSocket>

namespace TestSupport {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
    // Port 0 lets the system pick a free port, so several servers can run side by side; `port()`
    // and `origin()` depend on this call having succeeded.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("local HTTP server cannot listen");
}

QUrl LocalHttpServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void LocalHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, so take them until none is left.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // TCP may split a request anywhere, so the bytes must outlast a single `readyRead`; the
        // handler shares ownership of them.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QTcpSocket> guard(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, guard, buffer] {
            if (!guard)
                return;
            buffer->append(guard->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.insert(
                        lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
            }
            // A missing or unreadable length counts as 0. With a 50-byte head and a length of 20,
            // the request is complete at 74 bytes, 4 of them the blank line.
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headEnd + 4 + length)
                return;
            request.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            requests.append(request);

            Reply reply = respond ? respond(request) : Reply { 404, {}, {}, {}, true, {} };
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                + reasonPhrase(reply.status) + "\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                head += name + ": " + value + "\r\n";
            if (reply.declareLength)
                head += "Content-Length: "
                    + QByteArray::number(reply.declaredLength.value_or(reply.body.size())) + "\r\n";
            head += "\r\n";
            guard->write(head);
            // The head has already declared its length, so the client keeps waiting for the rest.
            // Returning here skips the disconnect.
            if (reply.stallAfter) {
                guard->write(reply.body.left(*reply.stallAfter));
                stalledBytesWritten += std::min<qint64>(*reply.stallAfter, reply.body.size());
                return;
            }
            guard->write(reply.body);
            // Closes only after the pending bytes have been written, so the body is not cut off.
            guard->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

QUrl LoopbackRouteTransport::toLocal(const QUrl& url) const
{
    if (url.scheme() != QStringLiteral("https") || !m_routes.contains(url.host()))
        return url;
    const QUrl origin = m_routes.value(url.host());
    QUrl local = url;
    local.setScheme(origin.scheme());
    local.setHost(origin.host());
    local.setPort(origin.port());
    return local;
}

QUrl LoopbackRouteTransport::fromLocal(const QUrl& url) const
{
    for (auto route = m_routes.cbegin(); route != m_routes.cend(); ++route) {
        if (url.scheme() == route.value().scheme() && url.host() == route.value().host()
            && url.port() == route.value().port()) {
            QUrl shown = url;
            shown.setScheme(QStringLiteral("https"));
            shown.setHost(route.key());
            shown.setPort(-1);
            return shown;
        }
    }
    return url;
}

std::unique_ptr<Platform::HttpCall> LoopbackRouteTransport::start(
    const Platform::HttpRequest& request, Platform::HttpHandlers handlers)
{
    ++started;
    Platform::HttpRequest local = request;
    local.url = toLocal(request.url);
    Platform::HttpHandlers wrapped;
    // A caller without a redirect handler refuses every hop, while missing head and data handlers
    // let the transfer go on. These two wrappers use `this`, so this object must outlive the call;
    // the chunk counter is shared instead.
    wrapped.allowRedirect = [this, inner = handlers.allowRedirect](
                                const QUrl& next) { return inner && inner(fromLocal(next)); };
    wrapped.onHead = [this, inner = handlers.onHead](const Platform::HttpResponseHead& head) {
        Platform::HttpResponseHead shown = head;
        shown.url = fromLocal(head.url);
        return !inner || inner(shown);
    };
    wrapped.onData = [chunks = m_chunks, inner = handlers.onData](const QByteArray& chunk) {
        ++*chunks;
        return !inner || inner(chunk);
    };
    wrapped.onFinished = handlers.onFinished;
    return m_inner.start(local, std::move(wrapped));
}

} // namespace TestSupport
