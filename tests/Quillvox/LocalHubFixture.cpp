/*
 * Answers HTTP requests on a loopback port from a table of canned responses, one request per
 * connection. onConnection hooks up each socket; onData gathers its bytes until the headers are
 * complete, then replies and either closes or stalls. It all runs on signals, so the hub's thread
 * needs a running event loop.
 */
#include "LocalHubFixture.h"

#include <QHostAddress>

LocalHub::LocalHub()
{
    // Port 0 lets the system pick a free port, which address() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHub::onConnection);
}

QString LocalHub::address() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
}

void LocalHub::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHub::onData(QTcpSocket* socket)
{
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
    // Invalidates the `pending` reference, so the request line is copied out first.
    m_pending.remove(socket);
    const QString path = requestLine.size() >= 2 ? QString::fromUtf8(requestLine[1]) : QString();
    m_requested.append(path);

    Response response;
    if (auto it = m_responses.constFind(path); it != m_responses.constEnd())
        response = *it;
    else
        response = Response { 404, QByteArrayLiteral("Not Found") };
    const QByteArray reason = response.status == 200 ? "OK" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // Content-Length already announced the whole body: with 10 bytes and stallAfter 4, the client
    // gets 4 and waits for 6 more.
    if (response.stallAfter >= 0) {
        socket->write(response.body.left(response.stallAfter));
        socket->flush();
        ++m_stalled;
        return;
    }
    socket->write(response.body);
    socket->disconnectFromHost();
}
