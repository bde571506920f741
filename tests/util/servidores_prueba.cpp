/*
 * Plays canned answers to test clients over loopback, and supplies a free port and a throwaway
 * certificate. Each server takes its sockets from a pending queue, waits for the blank line that
 * ends the request headers, and then writes the bytes it was built with. Everything after
 * listening is driven by signals and timers, so the test has to keep the event loop running. A
 * server is reachable only after escuchar(), which returns the port the system chose, or 0 when
 * listening failed.
 */
#include "util/servidores_prueba.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace lanzador::pruebas {

namespace {

// Peeks, so the bytes stay buffered: headers that arrive in two pieces fail the first look and are
// seen whole at the next readyRead. A request body is not waited for.
bool cabeceras_completas(QTcpSocket *conexion)
{
    return conexion->peek(conexion->bytesAvailable()).contains("\r\n\r\n");
}

} // namespace

quint16 servidores_puerto_libre()
{
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 puerto = servidor.serverPort();
    servidor.close();
    return puerto;
}

ServidorCrudo::ServidorCrudo(QByteArray respuesta, bool cerrar, QObject *parent)
    : QObject(parent), m_respuesta(std::move(respuesta)), m_cerrar(cerrar)
{
    connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *conexion = m_servidor.nextPendingConnection()) {
            ++m_conexiones;
            conexion->setParent(this);
            connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion] {
                if (m_respuesta.isEmpty() || !cabeceras_completas(conexion))
                    return;
                // The request is drained so that the next readyRead starts from an empty buffer;
                // otherwise the old headers would match again and earn a second answer on a
                // connection left open.
                conexion->readAll();
                conexion->write(m_respuesta);
                if (m_cerrar)
                    conexion->disconnectFromHost();
            });
        }
    });
}

quint16 ServidorCrudo::escuchar()
{
    return m_servidor.listen(QHostAddress::LocalHost, 0) ? m_servidor.serverPort() : 0;
}

ServidorLento::ServidorLento(Guion guion, QObject *parent)
    : QObject(parent), m_guion(std::move(guion))
{
    connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *conexion = m_servidor.nextPendingConnection()) {
            conexion->setParent(this);
            // The connection is the timer's context, so nothing fires for a socket already
            // destroyed. abort() also discards what is still queued, which ends an endless answer
            // too.
            QTimer::singleShot(m_guion.fin_ms, conexion, [conexion] { conexion->abort(); });
            // Holds what has arrived between one readyRead and the next, as a request may come in
            // several reads.
            auto pedida = std::make_shared<QByteArray>();
            connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion, pedida] {
                pedida->append(conexion->readAll());
                const qsizetype fin = pedida->indexOf("\r\n\r\n");
                if (fin < 0)
                    return;
                // Cuts off the request just seen, blank line included, and keeps what follows it.
                // For "GET / HTTP/1.1" and its blank line, fin is 14 and 18 bytes go.
                pedida->remove(0, fin + 4);
                ++m_peticiones;
                QTimer::singleShot(m_guion.espera_ms, conexion, [this, conexion] { _responder(conexion); });
            });
        }
    });
}

// Writes the head, then the body at once or by timer, and runs `terminar` after the last piece.
// With a body of 10 bytes, trozo 4 and cada_ms 50, the ticks send 4, 4 and 2 bytes, and the third
// one finishes. An empty body finishes on the first tick.
void ServidorLento::_responder(QTcpSocket *conexion)
{
    conexion->write(m_guion.cabeza);
    auto resto = std::make_shared<QByteArray>(m_guion.cuerpo);
    auto terminar = [this, conexion] {
        if (m_guion.sin_fin) {
            const QByteArray relleno(64 * 1024, 'x');
            auto seguir = [conexion, relleno] {
                // Keeps at least 256 KiB queued (4 blocks of 64 KiB) and tops it up whenever
                // bytesWritten reports progress, so memory stays bounded however slowly the client
                // reads.
                while (conexion->bytesToWrite() < 4 * relleno.size())
                    conexion->write(relleno);
            };
            connect(conexion, &QTcpSocket::bytesWritten, conexion, seguir);
            seguir();
        } else if (m_guion.cerrar) {
            // Closes only after the queued bytes have been sent, unlike abort().
            conexion->disconnectFromHost();
        }
    };
    if (m_guion.cada_ms <= 0) {
        conexion->write(*resto);
        terminar();
        return;
    }
    // Owned by the connection, so the drip ends with it.
    auto *goteo = new QTimer(conexion);
    goteo->setInterval(m_guion.cada_ms);
    connect(goteo, &QTimer::timeout, conexion, [this, conexion, goteo, resto, terminar] {
        // The client may have given up on it.
        if (conexion->state() != QAbstractSocket::ConnectedState) {
            goteo->stop();
            return;
        }
        conexion->write(resto->left(m_guion.trozo));
        resto->remove(0, m_guion.trozo);
        if (resto->isEmpty()) {
            goteo->stop();
            terminar();
        }
    });
    goteo->start();
}

quint16 ServidorLento::escuchar()
{
    return m_servidor.listen(QHostAddress::LocalHost, 0) ? m_servidor.serverPort() : 0;
}

std::optional<CertificadoPrueba> servidores_certificado_propio(const QString &carpeta)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return std::nullopt;
    const QDir dir(carpeta);
    const QString ruta_clave = dir.filePath(QStringLiteral("clave.pem"));
    const QString ruta_cert = dir.filePath(QStringLiteral("certificado.pem"));
    QProcess proceso;
    // With -nodes the key is written without a passphrase, so it can be read back below without
    // asking for one.
    proceso.start(openssl, {
        QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
        QStringLiteral("-keyout"), ruta_clave, QStringLiteral("-out"), ruta_cert,
    });
    // False both when the command could not start and when it runs past 60 seconds.
    if (!proceso.waitForFinished(60000) || proceso.exitStatus() != QProcess::NormalExit
        || proceso.exitCode() != 0)
        return std::nullopt;

    QFile fichero_cert(ruta_cert);
    QFile fichero_clave(ruta_clave);
    if (!fichero_cert.open(QIODevice::ReadOnly) || !fichero_clave.open(QIODevice::ReadOnly))
        return std::nullopt;
    CertificadoPrueba resultado{QSslCertificate(fichero_cert.readAll(), QSsl::Pem),
                                QSslKey(fichero_clave.readAll(), QSsl::Rsa, QSsl::Pem)};
    // Files that exist but do not parse give null objects, which count as a failure as well.
    if (resultado.certificado.isNull() || resultado.clave.isNull())
        return std::nullopt;
    return resultado;
}

ServidorTls::ServidorTls(const CertificadoPrueba &certificado, QObject *parent, QByteArray respuesta)
    : QObject(parent), m_respuesta(std::move(respuesta))
{
    QSslConfiguration configuracion = QSslConfiguration::defaultConfiguration();
    configuracion.setLocalCertificate(certificado.certificado);
    configuracion.setPrivateKey(certificado.clave);
    // The server asks the client for no certificate of its own.
    configuracion.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_servidor.setSslConfiguration(configuracion);

    // QSslServer queues a socket once its handshake is done, and this signal follows the queueing;
    // newConnection can come before there is anything to take.
    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *conexion = m_servidor.nextPendingConnection()) {
            conexion->setParent(this);
            auto responder = [this, conexion] {
                if (!cabeceras_completas(conexion))
                    return;
                conexion->readAll();
                conexion->write(m_respuesta);
                conexion->disconnectFromHost();
            };
            connect(conexion, &QTcpSocket::readyRead, conexion, responder);
            // The request may already have been decrypted before readyRead was connected, and no
            // further signal would come for it. If it is incomplete, this call does nothing and
            // the signal takes over.
            responder();
        }
    });
}

quint16 ServidorTls::escuchar()
{
    return m_servidor.listen(QHostAddress::LocalHost, 0) ? m_servidor.serverPort() : 0;
}

} // namespace lanzador::pruebas
