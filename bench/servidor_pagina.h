/*
 * A minimal HTTP server driven by Qt signals: the constructor listens and wires up each accepted
 * socket, and replies go out only while an event loop runs.
 */
#pragma once

// Answers every request on loopback with the same small page, for the
// benchmarks that load a dashboard.
#include <QTcpServer>
#include <QTcpSocket>

class ServidorPagina : public QTcpServer
{
public:
    ServidorPagina()
    {
        // Port 0 lets the system pick a free port, which url() reads back.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray cuerpo = "<html><head><title>Panel</title></head><body>"
                                              "<h1>Panel</h1><p>Contenido de prueba</p></body></html>";
                    // The socket is left open after the reply, so Content-Length marks where the
                    // body ends.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                             + QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo);
                });
                // Without this, closed sockets would pile up until the server is destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};
