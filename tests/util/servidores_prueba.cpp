#include "util/servidores_prueba.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace lanzador::pruebas {

namespace {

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

std::optional<CertificadoPrueba> servidores_certificado_propio(const QString &carpeta)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return std::nullopt;
    const QDir dir(carpeta);
    const QString ruta_clave = dir.filePath(QStringLiteral("clave.pem"));
    const QString ruta_cert = dir.filePath(QStringLiteral("certificado.pem"));
    QProcess proceso;
    proceso.start(openssl, {
        QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
        QStringLiteral("-keyout"), ruta_clave, QStringLiteral("-out"), ruta_cert,
    });
    if (!proceso.waitForFinished(60000) || proceso.exitStatus() != QProcess::NormalExit
        || proceso.exitCode() != 0)
        return std::nullopt;

    QFile fichero_cert(ruta_cert);
    QFile fichero_clave(ruta_clave);
    if (!fichero_cert.open(QIODevice::ReadOnly) || !fichero_clave.open(QIODevice::ReadOnly))
        return std::nullopt;
    CertificadoPrueba resultado{QSslCertificate(fichero_cert.readAll(), QSsl::Pem),
                                QSslKey(fichero_clave.readAll(), QSsl::Rsa, QSsl::Pem)};
    if (resultado.certificado.isNull() || resultado.clave.isNull())
        return std::nullopt;
    return resultado;
}

ServidorTls::ServidorTls(const CertificadoPrueba &certificado, QObject *parent)
    : QObject(parent)
{
    QSslConfiguration configuracion = QSslConfiguration::defaultConfiguration();
    configuracion.setLocalCertificate(certificado.certificado);
    configuracion.setPrivateKey(certificado.clave);
    configuracion.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_servidor.setSslConfiguration(configuracion);

    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *conexion = m_servidor.nextPendingConnection()) {
            conexion->setParent(this);
            auto responder = [conexion] {
                if (!cabeceras_completas(conexion))
                    return;
                conexion->readAll();
                conexion->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                conexion->disconnectFromHost();
            };
            connect(conexion, &QTcpSocket::readyRead, conexion, responder);
            responder();
        }
    });
}

quint16 ServidorTls::escuchar()
{
    return m_servidor.listen(QHostAddress::LocalHost, 0) ? m_servidor.serverPort() : 0;
}

} // namespace lanzador::pruebas
