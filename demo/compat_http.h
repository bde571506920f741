#pragma once

// QtHttpServer left technical preview in 6.8 and broke its API on the way
// (request headers, response headers, bind(), the missing-route handler).
// Every call whose shape differs between versions lives here, so the server
// itself reads the same on Debian's 6.4 and on current Qt.

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QList>
#include <QTcpServer>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QHttpHeaders>
#endif

#include <utility>

namespace demo::compat {

// Every value of a request header, in arrival order. Header names are
// case-insensitive, and HTTP/2 clients may split Cookie into several lines.
inline QList<QByteArray> valoresCabecera(const QHttpServerRequest &peticion, const char *nombre)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return peticion.headers().values(nombre);
#else
    QList<QByteArray> valores;
    for (const auto &par : peticion.headers()) {
        if (par.first.compare(nombre, Qt::CaseInsensitive) == 0)
            valores.append(par.second);
    }
    return valores;
#endif
}

// Appends a response header; Set-Cookie may legitimately appear more than once.
inline void anadirCabecera(QHttpServerResponse &respuesta, const QByteArray &nombre,
                           const QByteArray &valor)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QHttpHeaders cabeceras = respuesta.headers();
    cabeceras.append(nombre, valor);
    respuesta.setHeaders(std::move(cabeceras));
#else
    respuesta.addHeader(nombre, valor);
#endif
}

// Hands an already listening socket to the HTTP server, which takes ownership
// when it succeeds. listen() is gone in 6.8, and bind() only reports errors there.
inline bool enlazar(QHttpServer &servidor, QTcpServer *tcp)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return servidor.bind(tcp);
#else
    servidor.bind(tcp);
    return true;
#endif
}

// Answers every request no route matched with whatever crear(peticion) builds.
template <typename Creador>
void ponerManejadorSinRuta(QHttpServer &servidor, Creador crear)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    servidor.setMissingHandler(&servidor, [crear](const QHttpServerRequest &peticion,
                                                  QHttpServerResponder &responder) {
        responder.sendResponse(crear(peticion));
    });
#else
    servidor.setMissingHandler([crear](const QHttpServerRequest &peticion,
                                       QHttpServerResponder &&responder) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        responder.sendResponse(crear(peticion));
#else
        crear(peticion).write(std::move(responder));
#endif
    });
#endif
}

} // namespace demo::compat
