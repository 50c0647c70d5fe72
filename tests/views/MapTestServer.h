/*
 * Serves fixed HTTP replies on the loopback address and records what was asked for. After Listen,
 * each connection's bytes gather in a buffer until the blank line that ends the headers. The
 * target from the request line is recorded, then answered from the exact-target table, the prefix
 * table, or with a 404. The connection is closed after each reply. Serve and ServePrefix fill the
 * tables read by Answer. The request list and connection count are what the tests inspect.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the map tests: serves fixed bodies by request target
// and counts connections and requests.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

class CMapTestServer : public QObject {
public:
    struct CBody {
        QByteArray strType;
        QByteArray data;
    };

    CMapTestServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { OnConnection(); });
    }

    // Port 0 lets the system pick a free port; Port() reports it.
    bool Listen(quint16 nPort = 0) { return m_server.listen(QHostAddress::LocalHost, nPort); }
    void Close() { m_server.close(); }
    quint16 Port() const { return m_server.serverPort(); }

    // Target is the path with its query, as in the request line.
    void Serve(const QByteArray& target, const QByteArray& strType, const QByteArray& data)
    {
        // A second call for the same target replaces the body.
        m_bodies[target] = CBody{strType, data};
    }
    // Everything under prefix gets the same body.
    void ServePrefix(const QByteArray& prefix, const QByteArray& strType, const QByteArray& data)
    {
        m_prefixBodies[prefix] = CBody{strType, data};
    }

    int Connections() const { return m_nConnections; }
    // Counts exact matches, query included.
    int Requests(const QByteArray& target) const { return m_requests.count(target); }
    const QList<QByteArray>& AllRequests() const { return m_requests; }

private:
    void OnConnection()
    {
        // One signal can cover several waiting connections, so all are taken.
        while (QTcpSocket* pSocket = m_server.nextPendingConnection()) {
            ++m_nConnections;
            // Parented so sockets still open are deleted with the server.
            pSocket->setParent(this);
            // Shared with the lambda because headers can arrive over several reads.
            auto pBuffer = std::make_shared<QByteArray>();
            QObject::connect(pSocket, &QTcpSocket::disconnected, pSocket, &QObject::deleteLater);
            QObject::connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket, pBuffer] {
                pBuffer->append(pSocket->readAll());
                // Only the headers are awaited; any request body is ignored.
                int nEnd = pBuffer->indexOf("\r\n\r\n");
                if (nEnd < 0)
                    return;
                // "GET /tiles/2/1/1.png HTTP/1.1" gives the target "/tiles/2/1/1.png"; a line with
                // no space records an empty target.
                QList<QByteArray> line = pBuffer->left(pBuffer->indexOf("\r\n")).split(' ');
                pBuffer->clear();
                QByteArray target = line.size() >= 2 ? line[1] : QByteArray();
                m_requests.append(target);
                Answer(pSocket, target);
            });
        }
    }

    void Answer(QTcpSocket* pSocket, const QByteArray& target)
    {
        const CBody* pBody = nullptr;
        auto it = m_bodies.constFind(target);
        if (it != m_bodies.constEnd())
            pBody = &it.value();
        // Used only without an exact match; QMap walks keys in byte order, so the first
        // overlapping prefix in that order wins.
        for (auto p = m_prefixBodies.constBegin(); !pBody && p != m_prefixBodies.constEnd(); ++p)
            if (target.startsWith(p.key()))
                pBody = &p.value();
        QByteArray reply;
        if (pBody) {
            // no-store keeps the browser from caching the reply, so a repeated fetch reaches the
            // server again.
            reply = "HTTP/1.1 200 OK\r\nContent-Type: " + pBody->strType
                    + "\r\nCache-Control: no-store\r\nContent-Length: " + QByteArray::number(pBody->data.size())
                    + "\r\nConnection: close\r\n\r\n" + pBody->data;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        pSocket->write(reply);
        // Pending written data is sent before the socket closes.
        pSocket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QByteArray, CBody> m_bodies;
    QMap<QByteArray, CBody> m_prefixBodies;
    QList<QByteArray> m_requests;
    int m_nConnections = 0;
};
