#include "integracion/base64.h"
#include "integracion/inyeccion.h"
#include "integracion/puente.h"
#include "util/firmador.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "util/servidores_prueba.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QString ESTILO = QStringLiteral(
    "html.escritorio *, html.escritorio *::before, html.escritorio *::after, body.escritorio *, "
    "body.escritorio *::before, body.escritorio *::after { backdrop-filter: none !important; "
    "-webkit-backdrop-filter: none !important; }");

// What the page's first script and its DOMContentLoaded see.
const QString PRIMER_SCRIPT = QStringLiteral(R"(<script>
window.alEmpezar = {bandera: window.KELDOR_ESCRITORIO === true,
                    raiz: document.documentElement.classList.contains('escritorio'),
                    cuerpo: document.body !== null};
document.addEventListener('DOMContentLoaded', function () {
    var estilos = Array.prototype.map.call(document.head.querySelectorAll('style'), function (e) { return e.textContent; });
    window.alCargar = {cuerpo: document.body.classList.contains('escritorio'), estilos: estilos};
});
</script>)");

// A channel client built by hand on the engine's transport: the channel's
// own init exchange, then raw calls; every answer is kept in
// window.crudo.respuestas.
const QString CLIENTE_CRUDO = QStringLiteral(R"((function () {
    window.crudo = {objetos: null, respuestas: []};
    var t = qt.webChannelTransport;
    t.onmessage = function (m) {
        var d = JSON.parse(m.data);
        if (d.id === 1) window.crudo.objetos = d.data;
        else if (d.id !== undefined) window.crudo.respuestas.push(d);
    };
    t.send(JSON.stringify({type: 3, id: 1}));
    return true;
})())");

QString _texto(QWebEnginePage *pagina, const QString &expresion)
{
    return evaluar_js_sincrono(pagina, expresion).toString();
}

// Calls a bridge method through window.puente and waits for its answer.
QString _llamar(QWebEnginePage *pagina, const QString &llamada)
{
    evaluar_js_sincrono(pagina, QStringLiteral("window.respuesta = undefined; window.puente.%1, function (r) {"
                                               " window.respuesta = r; }); true").arg(llamada));
    if (!esperar_js(pagina, QStringLiteral("typeof window.respuesta === 'string'")))
        return QString();
    return _texto(pagina, QStringLiteral("window.respuesta"));
}

QString _texto_js(const QString &texto)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{texto}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

class PruebaCanal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void marcas_antes_del_primer_script();
    void documento_sin_cabecera();
    void marco_sin_nombres();
    void vuelve_tras_navegar();
    void dos_pestanas_un_puente();
    void sin_biblioteca();
    void otro_origen_sin_puente();
    void puerta_comprueba_en_cada_llamada();
    void navegacion_que_no_llega_data();
    void navegacion_que_no_llega();
    void origen_de_la_puerta_data();
    void origen_de_la_puerta();
    void origen_tras_redireccion();
    void primera_carga_fallida();
    void primer_documento_se_va();

private:
    EntornoVentana m_entorno;
    std::unique_ptr<ServidorPaginas> m_otro;
    std::unique_ptr<QTemporaryDir> m_temporal;
    QByteArray m_tmpdir;
};

void PruebaCanal::init()
{
    QVERIFY(m_entorno.preparar());
    // The bridge writes into the system temporary folder: a private one.
    m_temporal = std::make_unique<QTemporaryDir>();
    m_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_temporal->path()));

    m_otro = std::make_unique<ServidorPaginas>();
    QVERIFY(m_otro->escuchar());
    for (ServidorPaginas *servidor : {&m_entorno.servidor(), m_otro.get()}) {
        servidor->servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel")));
        servidor->servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("A"), QString(), PRIMER_SCRIPT));
        servidor->servir_html(QStringLiteral("/b"), pagina_html(QStringLiteral("B"), QString(), PRIMER_SCRIPT));
    }
}

void PruebaCanal::cleanup()
{
    if (m_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
    m_otro.reset();
    m_temporal.reset();
    m_entorno.retirar();
}

void PruebaCanal::marcas_antes_del_primer_script()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("window.alCargar !== undefined")));

    // Flag and root class before the page's first script (the bridge may or
    // may not be there yet: its set-up is asynchronous).
    QCOMPARE(_texto(pagina, QStringLiteral("JSON.stringify(window.alEmpezar)")),
             QStringLiteral("{\"bandera\":true,\"raiz\":true,\"cuerpo\":false}"));
    // Body class and the one style element by DOMContentLoaded, text exact.
    QCOMPARE(_texto(pagina, QStringLiteral("JSON.stringify(window.alCargar)")),
             QStringLiteral("{\"cuerpo\":true,\"estilos\":[%1]}").arg(_texto_js(ESTILO)));
    // The rule takes effect.
    QCOMPARE(_texto(pagina, QStringLiteral("var d = document.createElement('div');"
                                           " d.style.backdropFilter = 'blur(4px)'; document.body.appendChild(d);"
                                           " getComputedStyle(d).backdropFilter")),
             QStringLiteral("none"));
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    QCOMPARE(_texto(pagina, QStringLiteral("typeof window.puente.abrirParaFirmar + typeof window.puente.leerFirmado")),
             QStringLiteral("functionfunction"));

    // One script in the page, as the engine was told, and none in the
    // profile (whose scripts a restarted renderer never gets back).
    QVERIFY(navegador.perfil()->scripts()->find(QStringLiteral("talvora_puente")).isEmpty());
    const QList<QWebEngineScript> scripts = pagina->scripts().find(QStringLiteral("talvora_puente"));
    QCOMPARE(scripts.size(), 1);
    QCOMPARE(scripts.first().injectionPoint(), QWebEngineScript::DocumentCreation);
    QCOMPARE(scripts.first().worldId(), quint32(QWebEngineScript::MainWorld));
    QVERIFY(!scripts.first().runsOnSubFrames());
    QVERIFY(scripts.first().sourceCode().startsWith(_leer_qwebchannel_js() + QLatin1Char('\n')));
}

void PruebaCanal::documento_sin_cabecera()
{
    RespuestaHttp svg;
    svg.tipo = "image/svg+xml";
    svg.cuerpo = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"><rect width=\"20\" height=\"20\"/></svg>";
    m_entorno.servidor().servir(QStringLiteral("/dibujo.svg"), svg);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana();
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/dibujo.svg"))));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("document.documentElement.lastElementChild.localName === 'style'")));
    QCOMPARE(_texto(pagina, QStringLiteral("document.documentElement.lastElementChild.textContent")), ESTILO);
    QCOMPARE(evaluar_js_sincrono(pagina, QStringLiteral("window.KELDOR_ESCRITORIO")).toBool(), true);
    QCOMPARE(evaluar_js_sincrono(pagina, QStringLiteral("document.documentElement.classList.contains('escritorio')"))
                 .toBool(),
             true);
}

void PruebaCanal::marco_sin_nombres()
{
    m_entorno.servidor().servir_html(QStringLiteral("/interior"), pagina_html(QStringLiteral("Interior")));
    m_entorno.servidor().servir_html(QStringLiteral("/con-marco"),
                            pagina_html(QStringLiteral("Marco"),
                                        QStringLiteral("<iframe id=\"m\" src=\"/interior\"></iframe>")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana();
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/con-marco"))));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    QVERIFY(esperar_js(pagina, QStringLiteral("document.getElementById('m').contentDocument.readyState === 'complete'"
                                              " && document.getElementById('m').contentDocument.title === 'Interior'")));
    QCOMPARE(_texto(pagina, QStringLiteral(
                 "var w = document.getElementById('m').contentWindow; JSON.stringify([typeof w.KELDOR_ESCRITORIO,"
                 " w.document.documentElement.classList.contains('escritorio'), w.document.body.classList.contains('escritorio'),"
                 " w.document.querySelectorAll('style').length, typeof w.puente, typeof w.QWebChannel])")),
             QStringLiteral("[\"undefined\",false,false,0,\"undefined\",\"undefined\"]"));
}

void PruebaCanal::vuelve_tras_navegar()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));

    for (const QString &destino : {QStringLiteral("/b"), QStringLiteral("/a")}) {
        QSignalSpy cargada(vista, &QWebEngineView::loadFinished);
        evaluar_js_sincrono(pagina, QStringLiteral("location.href = '%1'; true").arg(destino));
        QVERIFY(cargada.wait(20000));
        QCOMPARE(vista->url(), m_entorno.servidor().url(destino));
        QVERIFY(esperar_js(pagina, QStringLiteral("window.alCargar !== undefined")));
        QCOMPARE(_texto(pagina, QStringLiteral("JSON.stringify(window.alEmpezar)")),
                 QStringLiteral("{\"bandera\":true,\"raiz\":true,\"cuerpo\":false}"));
        QCOMPARE(_texto(pagina, QStringLiteral("JSON.stringify(window.alCargar)")),
                 QStringLiteral("{\"cuerpo\":true,\"estilos\":[%1]}").arg(_texto_js(ESTILO)));
        QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    }
}

void PruebaCanal::dos_pestanas_un_puente()
{
    FirmadorEnPath firmador;
    QVERIFY(firmador.valido());
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEnginePage *primera = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")))->page();
    QWebEnginePage *segunda = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/b")))->page();
    QVERIFY(esperar_js(primera, QStringLiteral("typeof window.puente === 'object'")));
    QVERIFY(esperar_js(segunda, QStringLiteral("typeof window.puente === 'object'")));

    const QByteArray pdf = "%PDF-1.4\n% de una pestana a otra\n%%EOF\n";
    const QString ruta = _llamar(primera, QStringLiteral("abrirParaFirmar('Factura 3', '%1'").arg(_codificar_base64(pdf)));
    QCOMPARE(ruta, QDir::toNativeSeparators(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_Factura 3.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), QStringList{ruta}, 20000);

    // The path handed out in one tab is known in the other.
    const QString leido = _llamar(segunda, QStringLiteral("leerFirmado(%1").arg(_texto_js(ruta)));
    QCOMPARE(_decodificar_base64(QStringView(leido)).datos, pdf + FirmadorEnPath::firma());
}

void PruebaCanal::sin_biblioteca()
{
    const QString ausente = QStringLiteral(":/no/existe/qwebchannel.js");
    QVERIFY(_leer_qwebchannel_js(ausente).isEmpty());
    CanalPuente canal(m_entorno.ajustes(), nullptr, ausente);
    // The page still loads and shows itself, on its channel.
    QWebEngineView vista;
    auto *pagina = new QWebEnginePage(m_entorno.perfil(), &vista);
    QVERIFY(canal._canal_puente(pagina));
    canal._arranque_en_pagina(pagina);
    QVERIFY(pagina->scripts().find(QStringLiteral("talvora_puente")).isEmpty());
    vista.setPage(pagina);
    vista.load(m_entorno.servidor().url(QStringLiteral("/a")));
    QTRY_COMPARE_WITH_TIMEOUT(vista.title(), QStringLiteral("A"), 20000);
    QVERIFY(esperar_js(pagina, QStringLiteral("window.alCargar !== undefined")));
    QCOMPARE(_texto(pagina, QStringLiteral("JSON.stringify([typeof window.KELDOR_ESCRITORIO,"
                                           " document.documentElement.className, document.body.className,"
                                           " document.querySelectorAll('style').length, typeof window.puente])")),
             QStringLiteral("[\"undefined\",\"\",\"\",0,\"undefined\"]"));
}

void PruebaCanal::otro_origen_sin_puente()
{
    FirmadorEnPath firmador;
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEnginePage *propia = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")))->page();
    QWebEnginePage *ajena = navegador.nueva_pestana(m_otro->url(QStringLiteral("/a")))->page();
    QVERIFY(esperar_js(propia, QStringLiteral("typeof window.puente === 'object'")));

    // The markers stay; the bridge is not there, and a channel client made
    // by hand finds nothing published.
    QVERIFY(esperar_js(ajena, QStringLiteral("window.alCargar !== undefined")));
    QCOMPARE(evaluar_js_sincrono(ajena, QStringLiteral("window.KELDOR_ESCRITORIO")).toBool(), true);
    for (QWebEnginePage *pagina : {propia, ajena})
        QVERIFY(evaluar_js_sincrono(pagina, CLIENTE_CRUDO).toBool());
    QVERIFY(esperar_js(ajena, QStringLiteral("window.crudo.objetos !== null")));
    QVERIFY(esperar_js(propia, QStringLiteral("window.crudo.objetos !== null")));
    QCOMPARE(_texto(ajena, QStringLiteral("JSON.stringify(Object.keys(window.crudo.objetos))")), QStringLiteral("[]"));
    QCOMPARE(_texto(ajena, QStringLiteral("typeof window.puente")), QStringLiteral("undefined"));

    // Calls sent anyway, under the published name, with the method indices
    // the server's page sees, go nowhere.
    const int indice = evaluar_js_sincrono(propia, QStringLiteral(
        "window.crudo.objetos.puente.methods.filter(function (m) { return m[0] === 'abrirParaFirmar'; })[0][1]")).toInt();
    QVERIFY(indice > 0);
    const QString invocar = QStringLiteral(
        "qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'puente', method: %1,"
        " args: ['%2', 'JVBERi0xLjQK'], id: 7})); true").arg(indice);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("[Uu]nknown object|puente")));
    QVERIFY(evaluar_js_sincrono(ajena, invocar.arg(QStringLiteral("ajena"))).toBool());
    QVERIFY(evaluar_js_sincrono(propia, invocar.arg(QStringLiteral("propia"))).toBool());

    // The same raw call from the server's page is answered with a path.
    QVERIFY(esperar_js(propia, QStringLiteral("window.crudo.respuestas.length === 1")));
    QCOMPARE(_texto(propia, QStringLiteral("window.crudo.respuestas[0].data")),
             QDir::toNativeSeparators(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_propia.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    // Only a fixed wait shows that the other page's call does nothing.
    QTest::qWait(500);
    QCOMPARE(_texto(ajena, QStringLiteral("JSON.stringify(window.crudo.respuestas)")), QStringLiteral("[]"));
    QVERIFY(!QFile::exists(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_ajena.pdf"))));
    QCOMPARE(firmador.firmados().size(), 1);
}

void PruebaCanal::puerta_comprueba_en_cada_llamada()
{
    // A gate that is still reachable when its page has moved to another
    // origin (the page's set-up and the navigation crossed) refuses.
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    QWebChannel *canal = pagina->webChannel();
    QVERIFY(canal);
    QCOMPARE(canal->parent(), pagina);
    auto *puerta = qobject_cast<PuertaPuente *>(canal->registeredObjects().value(QStringLiteral("puente")));
    QVERIFY(puerta);
    QCOMPARE(canal->registeredObjects().size(), 1);

    QVERIFY(cargar_sincrono(vista, m_otro->url(QStringLiteral("/a"))));
    // The page is where the gate will look before anything is asked of it.
    QTRY_COMPARE_WITH_TIMEOUT(pagina->url(), m_otro->url(QStringLiteral("/a")), 20000);
    QVERIFY(pagina->webChannel());
    QVERIFY(pagina->webChannel()->registeredObjects().isEmpty());
    QCOMPARE(puerta->abrirParaFirmar(QStringLiteral("x"), QStringLiteral("JVBERi0xLjQK")),
             QStringLiteral("ERROR:Esta pagina no puede usar el puente de firma"));
    QCOMPARE(puerta->leerFirmado(QStringLiteral("/etc/hostname")),
             QStringLiteral("ERROR:Esta pagina no puede usar el puente de firma"));
    QVERIFY(!QFile::exists(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_x.pdf"))));

    // Back on the server, the same gate is reachable again.
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/b"))));
    QCOMPARE(pagina->webChannel(), canal);
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
}

void PruebaCanal::navegacion_que_no_llega_data()
{
    QTest::addColumn<bool>("descarga");   // an attachment; otherwise "204 No Content"
    QTest::newRow("SinContenidoDeOtroOrigen") << false;
    QTest::newRow("DescargaDeOtroOrigen") << true;
}

void PruebaCanal::navegacion_que_no_llega()
{
    // The server's page asks to go to another origin, which makes no
    // document: the page stays, and so does its bridge.
    QFETCH(bool, descarga);
    RespuestaHttp respuesta;
    if (descarga) {
        respuesta.tipo = "application/octet-stream";
        respuesta.cuerpo = "datos";
        respuesta.anadir_cabecera("Content-Disposition", "attachment; filename=\"datos.bin\"");
    } else {
        respuesta.estado = 204;
    }
    m_otro->servir(QStringLiteral("/no-llega"), respuesta);
    m_entorno.almacen().desviar_home();
    // The profile takes its download folder from the home folder it is made in.
    m_entorno.rehacer_perfil();

    FirmadorEnPath firmador;
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")));
    QWebEnginePage *pagina = vista->page();
    QVERIFY(esperar_js(pagina, QStringLiteral("typeof window.puente === 'object'")));
    QWebChannel *canal = pagina->webChannel();

    QSignalSpy cargada(vista, &QWebEngineView::loadFinished);
    evaluar_js_sincrono(pagina, QStringLiteral("location.href = '%1'; true").arg(m_otro->url(QStringLiteral("/no-llega")).toString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_otro->veces_pedida(QStringLiteral("/no-llega")) == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(cargada.size() >= 1, 20000);
    QCOMPARE(vista->url(), m_entorno.servidor().url(QStringLiteral("/a")));
    QTRY_COMPARE_WITH_TIMEOUT(pagina->webChannel(), canal, 20000);

    const QString ruta = _llamar(pagina, QStringLiteral("abrirParaFirmar('sigue', 'JVBERi0xLjQK'"));
    QCOMPARE(ruta, QDir::toNativeSeparators(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_sigue.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
}

void PruebaCanal::origen_de_la_puerta_data()
{
    QTest::addColumn<QString>("servidor");
    QTest::addColumn<QString>("pagina");
    QTest::addColumn<bool>("abierta");

    QTest::newRow("MismoOrigen") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000/facturas?id=3" << true;
    QTest::newRow("OtroPuerto") << "http://127.0.0.1:5000" << "http://127.0.0.1:5001/" << false;
    QTest::newRow("OtroEsquema") << "http://127.0.0.1:5000" << "https://127.0.0.1:5000/" << false;
    QTest::newRow("HostMasLargoMismoPrincipio") << "http://127.0.0.1:5000" << "http://127.0.0.10:5000/" << false;
    QTest::newRow("NombreMasLargo") << "http://servidor:5000" << "http://servidor.ajeno.example:5000/" << false;
    QTest::newRow("ServidorComoUsuario") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000@ajeno.example/" << false;
    QTest::newRow("UsuarioAnteElServidor") << "http://127.0.0.1:5000" << "http://alguien@127.0.0.1:5000/" << true;
    QTest::newRow("HostEnMayusculas") << "http://servidor:5000" << "http://SERVIDOR:5000/" << true;
    QTest::newRow("PuertoPorDefectoEscrito") << "http://servidor" << "http://servidor:80/" << true;
    QTest::newRow("PuertoPorDefectoDeOtroEsquema") << "http://servidor" << "http://servidor:443/" << false;
    QTest::newRow("DatosSinOrigen") << "http://127.0.0.1:5000" << "data:text/html,hola" << false;
    QTest::newRow("BlobDelServidor") << "http://127.0.0.1:5000" << "blob:http://127.0.0.1:5000/abc" << false;
    QTest::newRow("PaginaEnBlanco") << "http://127.0.0.1:5000" << "about:blank" << false;
}

void PruebaCanal::origen_de_la_puerta()
{
    QFETCH(QString, servidor);
    QFETCH(QString, pagina);
    QFETCH(bool, abierta);
    const Ajustes ajustes(servidor, QStringLiteral("dev"), QString());
    QCOMPARE(ajustes.es_origen_servidor(QUrl(pagina)), abierta);
}

// Whether the page finds nothing published on its channel: a client made by
// hand, which needs no window.puente, sees the objects the page was given.
static bool _sin_objetos(QWebEnginePage *pagina)
{
    return evaluar_js_sincrono(pagina, CLIENTE_CRUDO).toBool()
           && esperar_js(pagina, QStringLiteral("window.crudo.objetos !== null"))
           && _texto(pagina, QStringLiteral("JSON.stringify(Object.keys(window.crudo.objetos))")) == QLatin1String("[]");
}

void PruebaCanal::origen_tras_redireccion()
{
    // servidor.txt names localhost, whose "/" sends the client on to where
    // the application lives, another origin (m_otro); the server also has
    // an address that sends the client to a third site.
    ServidorPaginas tercero;
    QVERIFY(tercero.escuchar());
    tercero.servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("A"), QString(), PRIMER_SCRIPT));
    m_entorno.servidor().servir(QStringLiteral("/"), respuesta_redireccion(m_otro->url(QStringLiteral("/a"))));
    m_entorno.servidor().servir(QStringLiteral("/salir"), respuesta_redireccion(tercero.url(QStringLiteral("/a"))));
    const QString servidor = QStringLiteral("http://localhost:%1").arg(m_entorno.servidor().puerto());

    Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
    auto *dashboard = navegador.pestanas()->dashboard();
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("typeof window.puente === 'object'")));
    QCOMPARE(dashboard->url(), m_otro->url(QStringLiteral("/a")));

    // Both origins are the server's in every page; and the bridge works.
    FirmadorEnPath firmador;
    QWebEnginePage *destino = navegador.nueva_pestana(m_otro->url(QStringLiteral("/b")))->page();
    QWebEnginePage *nombrado = navegador.nueva_pestana(QUrl(servidor + QStringLiteral("/b")))->page();
    QVERIFY(esperar_js(destino, QStringLiteral("typeof window.puente === 'object'")));
    QVERIFY(esperar_js(nombrado, QStringLiteral("typeof window.puente === 'object'")));
    const QString ruta = _llamar(destino, QStringLiteral("abrirParaFirmar('tras redireccion', 'JVBERi0xLjQK'"));
    QCOMPARE(ruta, QDir::toNativeSeparators(QDir(m_temporal->path()).filePath(QStringLiteral("talvora_firma_tras redireccion.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);

    // A later redirect teaches nothing, even one of the server: the third
    // site gets no bridge, in the dashboard nor in a tab of its own.
    QVERIFY(cargar_sincrono(dashboard, QUrl(servidor + QStringLiteral("/salir"))));
    QCOMPARE(dashboard->url(), tercero.url(QStringLiteral("/a")));
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.alCargar !== undefined")));
    QVERIFY(_sin_objetos(dashboard->page()));
    QWebEnginePage *ajena = navegador.nueva_pestana(tercero.url(QStringLiteral("/a")))->page();
    QVERIFY(esperar_js(ajena, QStringLiteral("window.alCargar !== undefined")));
    QVERIFY(_sin_objetos(ajena));
    QVERIFY(navegador.ajustes().es_origen_servidor(m_otro->url(QStringLiteral("/"))));
    QVERIFY(!navegador.ajustes().es_origen_servidor(tercero.url(QStringLiteral("/"))));
}

void PruebaCanal::primera_carga_fallida()
{
    // The server sends the client on to an address where nothing answers
    // yet: the dashboard's first load fails there. That address is still
    // the one the server chose, and once it answers it has the bridge.
    const quint16 puerto = servidores_puerto_libre();
    const QUrl destino(QStringLiteral("http://127.0.0.1:%1/a").arg(puerto));
    m_entorno.servidor().servir(QStringLiteral("/"), respuesta_redireccion(destino));
    const QString servidor = QStringLiteral("http://localhost:%1").arg(m_entorno.servidor().puerto());

    Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
    auto *dashboard = navegador.pestanas()->dashboard();
    QSignalSpy cargada(dashboard, &QWebEngineView::loadFinished);
    QVERIFY(cargada.wait(20000));
    QCOMPARE(cargada.first().first().toBool(), false);

    ServidorPaginas tarde;
    QVERIFY(tarde.escuchar(QHostAddress::LocalHost, puerto));
    tarde.servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("A"), QString(), PRIMER_SCRIPT));
    dashboard->reload();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("A"), 20000);
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("typeof window.puente === 'object'")));
}

void PruebaCanal::primer_documento_se_va()
{
    // The document where the first load ends sends the dashboard on at
    // once, by script, to a third site that redirects in turn: neither that
    // site nor its redirect is the server's, though the first load had not
    // ended yet.
    ServidorPaginas tercero;
    QVERIFY(tercero.escuchar());
    tercero.servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("A"), QString(), PRIMER_SCRIPT));
    tercero.servir(QStringLiteral("/ir"), respuesta_redireccion(tercero.url(QStringLiteral("/a"))));
    m_otro->servir_html(QStringLiteral("/va"), pagina_html(QStringLiteral("Va"), QStringLiteral(
        "<script>location.href = '%1';</script>").arg(tercero.url(QStringLiteral("/ir")).toString())));
    m_entorno.servidor().servir(QStringLiteral("/"), respuesta_redireccion(m_otro->url(QStringLiteral("/va"))));
    const QString servidor = QStringLiteral("http://localhost:%1").arg(m_entorno.servidor().puerto());

    Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
    auto *dashboard = navegador.pestanas()->dashboard();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->url(), tercero.url(QStringLiteral("/a")), 20000);
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.alCargar !== undefined")));
    QVERIFY(_sin_objetos(dashboard->page()));
    QVERIFY(navegador.ajustes().es_origen_servidor(m_otro->url(QStringLiteral("/"))));
    QVERIFY(!navegador.ajustes().es_origen_servidor(tercero.url(QStringLiteral("/"))));
}

QTEST_MAIN(PruebaCanal)
#include "prueba_canal.moc"
