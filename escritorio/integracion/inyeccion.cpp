#include "integracion/inyeccion.h"

#include "integracion/puente.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lanzador {

namespace {

const QString NOMBRE_PUBLICADO = QStringLiteral("puente");

} // namespace

const QString _ARRANQUE_PUENTE = QStringLiteral(R"JS((function () {
window.KELDOR_ESCRITORIO = true;
try {
    // The engine runs this before the parser has made the root element of
    // an HTML document; it gets the class the moment it is inserted, which
    // is still before the page's first script.
    var marcarRaizTalvora = function () {
        document.documentElement.classList.add('escritorio');
    };
    if (document.documentElement) {
        marcarRaizTalvora();
    } else {
        var observadorTalvora = new MutationObserver(function () {
            if (document.documentElement) {
                observadorTalvora.disconnect();
                marcarRaizTalvora();
            }
        });
        observadorTalvora.observe(document, {childList: true});
    }
    var marcarCuerpoTalvora = function () {
        if (document.body) {
            document.body.classList.add('escritorio');
        }
    };
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', marcarCuerpoTalvora);
    } else {
        marcarCuerpoTalvora();
    }
    var estiloTalvora = document.createElement('style');
    estiloTalvora.textContent = 'html.escritorio *, html.escritorio *::before, html.escritorio *::after, body.escritorio *, body.escritorio *::before, body.escritorio *::after { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }';
    var colocarEstiloTalvora = function () {
        (document.head || document.documentElement).appendChild(estiloTalvora);
    };
    if (document.head) {
        colocarEstiloTalvora();
    } else {
        document.addEventListener('DOMContentLoaded', colocarEstiloTalvora);
    }
} catch (e) {
}
try {
    new QWebChannel(qt.webChannelTransport, function (canal) {
        // Documents of other origins find nothing published: they get no
        // window.puente at all.
        if (canal.objects.puente) {
            window.puente = canal.objects.puente;
        }
    });
} catch (e) {
    console.warn('Puente TALVORA no disponible:', e);
}
})();
)JS");

QString _leer_qwebchannel_js(const QString &recurso)
{
    QFile fichero(recurso);
    if (!fichero.open(QIODevice::ReadOnly))
        return QString();
    const QString texto = QString::fromUtf8(fichero.readAll());
    fichero.close();
    return texto;
}

CanalPuente::CanalPuente(const Ajustes &ajustes, QObject *parent, const QString &recurso)
    : QObject(parent)
    , _ajustes(ajustes)
    , _puente(new Puente(this))
{
    _inyectar_puente(recurso);
}

void CanalPuente::_inyectar_puente(const QString &recurso)
{
    // The same text for every window of the run: read and joined once.
    static QString leido_de;
    static QString codigo;
    if (codigo.isEmpty() || leido_de != recurso) {
        const QString biblioteca = _leer_qwebchannel_js(recurso);
        codigo = biblioteca.isEmpty() ? QString() : biblioteca + QLatin1Char('\n') + _ARRANQUE_PUENTE;
        leido_de = recurso;
    }
    // Without the library the bootstrap could not connect, and half a
    // bootstrap would tell pages they have a bridge they cannot reach.
    if (codigo.isEmpty())
        return;
    _script.setName(QStringLiteral("talvora_puente"));
    _script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    _script.setWorldId(QWebEngineScript::MainWorld);
    _script.setRunsOnSubFrames(false);
    _script.setSourceCode(codigo);
}

void CanalPuente::_arranque_en_pagina(QWebEnginePage *pagina) const
{
    if (!_script.sourceCode().isEmpty())
        pagina->scripts().insert(_script);
}

QWebChannel *CanalPuente::_canal_puente(QWebEnginePage *pagina)
{
    // Two channels, both children of the page, each with a fixed set of
    // objects: the page's transport is handed to the one with the gate
    // while the page is on the server's origin, and to the empty one
    // otherwise. A document reads the channel's objects once, at its
    // set-up, so one of another origin finds nothing; and nothing is
    // registered or withdrawn under documents that already hold a client.
    auto *con_puerta = new QWebChannel(pagina);
    con_puerta->registerObject(NOMBRE_PUBLICADO, new PuertaPuente(pagina, _puente, _ajustes, con_puerta));
    auto *vacio = new QWebChannel(pagina);
    auto elegir = [pagina, con_puerta, vacio, ajustes = _ajustes](const QUrl &url) {
        pagina->setWebChannel(ajustes.es_origen_servidor(url) ? con_puerta : vacio);
    };
    // Chosen as soon as the page asks to go somewhere, before the new
    // document exists and sends its first message: where the engine reports
    // the new address only once the document has been made (Qt 6.8), a
    // choice made on urlChanged alone came too late, and a page of the
    // server could find the empty channel. A redirect asks again.
    QObject::connect(pagina, &QWebEnginePage::navigationRequested, con_puerta,
                     [elegir](QWebEngineNavigationRequest &peticion) {
                         if (peticion.isMainFrame())
                             elegir(peticion.url());
                     });
    QObject::connect(pagina, &QWebEnginePage::urlChanged, con_puerta, elegir);
    // A navigation that asked and then never made a document (a download,
    // a "204 No Content", a stop) leaves the page on the document it had:
    // the choice goes back to that document's address.
    QObject::connect(pagina, &QWebEnginePage::loadFinished, con_puerta,
                     [pagina, elegir](bool) { elegir(pagina->url()); });
    elegir(pagina->url());
    return con_puerta;
}

} // namespace lanzador
