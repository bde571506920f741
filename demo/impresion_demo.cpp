// The printing pages of the demo: whole documents of their own, so that what
// comes out of the printer is easy to tell apart (the page, or the framed
// document alone).

#include "impresion_demo.h"

#include "compat_http.h"

#include <QFile>

namespace demo {

namespace {

QHttpServerResponse _documento(const QString &recurso)
{
    QFile fichero(recurso);
    if (!fichero.open(QIODevice::ReadOnly))
        qFatal("Falta el recurso %s", qPrintable(recurso));
    QHttpServerResponse respuesta("text/html; charset=utf-8", fichero.readAll());
    compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
    compat::anadirCabecera(respuesta, "X-Content-Type-Options", "nosniff");
    return respuesta;
}

} // namespace

void registrar_impresion(QHttpServer &http, std::function<QString(const QHttpServerRequest &)> usuario)
{
    const struct {
        const char *ruta;
        const char *recurso;
    } paginas[] = {
        {"/imprimir", ":/paginas/imprimir.html"},
        {"/imprimir/dialogo", ":/paginas/imprimir-dialogo.html"},
        {"/imprimir/documento", ":/paginas/imprimir-documento.html"},
    };
    for (const auto &pagina : paginas) {
        const QString recurso = QString::fromLatin1(pagina.recurso);
        http.route(QString::fromLatin1(pagina.ruta), [usuario, recurso](const QHttpServerRequest &peticion) {
            if (usuario(peticion).isEmpty()) {
                QHttpServerResponse respuesta(QHttpServerResponder::StatusCode::SeeOther);
                compat::anadirCabecera(respuesta, "Location", "/");
                compat::anadirCabecera(respuesta, "Cache-Control", "no-store");
                return respuesta;
            }
            return _documento(recurso);
        });
    }
}

} // namespace demo
