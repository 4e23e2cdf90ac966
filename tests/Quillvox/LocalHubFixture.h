#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A model hub on 127.0.0.1 that serves files by path, for download tests. A response can
// answer another status, or send part of its body and then hold the connection open.
class LocalHub : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        qsizetype stallAfter = -1; // send this many body bytes, then wait forever
    };

    LocalHub();
    bool isListening() const { return m_server.isListening(); }
    // "http://127.0.0.1:<port>/"
    QString address() const;
    void serve(const QString& path, Response response) { m_responses.insert(path, std::move(response)); }
    QStringList requested() const { return m_requested; }
    int stalledCount() const { return m_stalled; }

private:
    void onConnection();
    void onData(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requested;
    int m_stalled = 0;
};
