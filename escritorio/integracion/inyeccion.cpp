#include "integracion/inyeccion.h"

#include "ventana/navegador.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace lanzador {

QString _RECURSO_QWEBCHANNEL = QStringLiteral(":/qtwebchannel/qwebchannel.js");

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

QString _leer_qwebchannel_js()
{
    QFile recurso(_RECURSO_QWEBCHANNEL);
    if (!recurso.open(QIODevice::ReadOnly))
        return QString();
    const QString texto = QString::fromUtf8(recurso.readAll());
    recurso.close();
    return texto;
}

void Navegador::_inyectar_puente()
{
    // The same text for every window of the run: read and joined once.
    static QString leido_de;
    static QString codigo;
    if (codigo.isEmpty() || leido_de != _RECURSO_QWEBCHANNEL) {
        const QString biblioteca = _leer_qwebchannel_js();
        codigo = biblioteca.isEmpty() ? QString() : biblioteca + QLatin1Char('\n') + _ARRANQUE_PUENTE;
        leido_de = _RECURSO_QWEBCHANNEL;
    }
    // Without the library the bootstrap could not connect, and half a
    // bootstrap would tell pages they have a bridge they cannot reach.
    if (codigo.isEmpty())
        return;
    _script_puente.setName(QStringLiteral("talvora_puente"));
    _script_puente.setInjectionPoint(QWebEngineScript::DocumentCreation);
    _script_puente.setWorldId(QWebEngineScript::MainWorld);
    _script_puente.setRunsOnSubFrames(false);
    _script_puente.setSourceCode(codigo);
}

void Navegador::_arranque_en_pagina(QWebEnginePage *pagina)
{
    // Each page holds the script itself, not the profile: the engine hands a
    // profile's scripts to a renderer process once, when it first starts,
    // and a renderer that crashed and was started again never gets them
    // back, while a page's own scripts go to every frame it creates.
    if (!_script_puente.sourceCode().isEmpty())
        pagina->scripts().insert(_script_puente);
}

} // namespace lanzador
