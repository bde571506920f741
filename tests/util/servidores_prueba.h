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

// Accepts connections on 127.0.0.1 and answers every request slowly, as its
// script says: espera_ms after the request's headers, it writes `cabeza` at
// once and then `cuerpo` in pieces of `trozo` bytes every `cada_ms` (all at
// once when cada_ms is 0); with `sin_fin` it keeps writing filler as fast as
// the connection takes it. With `cerrar` it closes once all is written. Every
// connection is dropped fin_ms after it was accepted, so that no script can
// hold a test for ever.
class ServidorLento : public QObject
{
public:
    struct Guion {
        int espera_ms = 0;
        QByteArray cabeza;
        QByteArray cuerpo;
        int cada_ms = 0;
        int trozo = 1;
        bool sin_fin = false;
        bool cerrar = false;
        int fin_ms = 20000;
    };

    explicit ServidorLento(Guion guion, QObject *parent = nullptr);
    quint16 escuchar();
    int peticiones() const { return m_peticiones; }

private:
    void _responder(QTcpSocket *conexion);

    QTcpServer m_servidor;
    Guion m_guion;
    int m_peticiones = 0;
};

struct CertificadoPrueba {
    QSslCertificate certificado;
    QSslKey clave;
};

// A fresh self-signed certificate for 127.0.0.1 made with the openssl
// command in `carpeta`; no value when the command is missing or fails.
std::optional<CertificadoPrueba> servidores_certificado_propio(const QString &carpeta);

// https on 127.0.0.1: answers every request with `respuesta` (by default
// 200 "ok") and closes.
class ServidorTls : public QObject
{
public:
    ServidorTls(const CertificadoPrueba &certificado, QObject *parent = nullptr,
                QByteArray respuesta = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    quint16 escuchar();

private:
    QSslServer m_servidor;
    QByteArray m_respuesta;
};

} // namespace lanzador::pruebas
