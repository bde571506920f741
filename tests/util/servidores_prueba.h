#pragma once

// Loopback servers for the cases a QHttpServer cannot play: one that never
// answers, one that answers with raw bytes, and an https one with a
// self-signed certificate.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace lanzador::pruebas {

// A port on 127.0.0.1 that nothing listens on (taken and let go at once).
quint16 servidores_puerto_libre();

// Accepts connections on 127.0.0.1. Once a request's headers have arrived it
// writes `respuesta` (nothing when empty) and, when `cerrar`, closes the
// connection; otherwise it keeps it open without sending more.
class ServidorCrudo : public QObject
{
public:
    explicit ServidorCrudo(QByteArray respuesta = {}, bool cerrar = false, QObject *parent = nullptr);
    quint16 escuchar();
    int conexiones() const { return m_conexiones; }

private:
    QTcpServer m_servidor;
    QByteArray m_respuesta;
    bool m_cerrar;
    int m_conexiones = 0;
};

struct CertificadoPrueba {
    QSslCertificate certificado;
    QSslKey clave;
};

// A fresh self-signed certificate for 127.0.0.1 made with the openssl
// command in `carpeta`; no value when the command is missing or fails.
std::optional<CertificadoPrueba> servidores_certificado_propio(const QString &carpeta);

// https on 127.0.0.1: answers every request with 200 "ok" and closes.
class ServidorTls : public QObject
{
public:
    ServidorTls(const CertificadoPrueba &certificado, QObject *parent = nullptr);
    quint16 escuchar();

private:
    QSslServer m_servidor;
};

} // namespace lanzador::pruebas
