// The server goes away while the window runs and comes back: the launcher's
// own page in the tabs that failed, one wait for the whole window, and the
// failed tabs loaded again by themselves. Real loopback servers that the
// tests stop and start, real pages.
#include "arranque/servidor.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "util/pestanas_solas.h"
#include "util/servidores_prueba.h"
#include "ventana/avisos.h"
#include "ventana/barra_menu.h"
#include "ventana/conexion.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

using namespace lanzador;
using namespace lanzador::pruebas;

Q_DECLARE_METATYPE(QWebEngineLoadingInfo::ErrorDomain)
Q_DECLARE_METATYPE(CausaPerdida)

namespace {

const QString RUTA_MENU = QStringLiteral("/web-permisos/api/menu");

// A menu of one area, so that the window has a menu bar to keep.
RespuestaHttp menu_de_ventas()
{
    RespuestaHttp menu;
    menu.tipo = "application/json";
    menu.cuerpo = R"({"success": true, "areas": [{"nombre": "Ventas", "grupos": [{"nombre": "Documentos",
                      "items": [{"title": "Facturas", "url": "/hoja"}]}]}]})";
    return menu;
}

// The real probe, counted; the count outlives the watcher that shares it.
struct Contador {
    std::atomic<int> sondeos{0};
    std::atomic<bool> abierto{true};   // false: every probe waits until it is true again
};

SondeoServidor sondeo_contado(const std::shared_ptr<Contador> &contador)
{
    return [contador](const QString &direccion) {
        ++contador->sondeos;
        while (!contador->abierto)
            QThread::msleep(10);
        return _ping_servidor(direccion);
    };
}

RelojConexion reloj_rapido(double escala)
{
    RelojConexion reloj;
    reloj.escala = escala;
    return reloj;
}

QString texto_de(QWebEnginePage *pagina)
{
    return evaluar_js_sincrono(pagina, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

// Cuts the connection with a reset, as a server that dies does, rather than
// closing it in order.
void cortar_con_reset(QTcpSocket *conexion)
{
#ifdef Q_OS_UNIX
    const linger sin_espera{1, 0};
    ::setsockopt(int(conexion->socketDescriptor()), SOL_SOCKET, SO_LINGER, &sin_espera, sizeof sin_espera);
#endif
    conexion->abort();
}

Aviso *aviso_de(QWidget *ventana, const QString &texto)
{
    for (Aviso *a : ventana->findChildren<Aviso *>())
        if (a->isVisible() && a->texto()->text() == texto)
            return a;
    return nullptr;
}

} // namespace

class PruebaConexion : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;

private slots:
    void initTestCase() { qRegisterMetaType<QWebEnginePage *>(); }
    void init()
    {
        QVERIFY(entorno_.preparar());
        entorno_.servidor().servir_html("/hoja", pagina_html("Hoja"));
    }
    void cleanup() { entorno_.retirar(); }

    void causas_data()
    {
        using I = QWebEngineLoadingInfo;
        QTest::addColumn<I::ErrorDomain>("dominio");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<CausaPerdida>("causa");
        QTest::newRow("rechazada") << I::ConnectionErrorDomain << -102 << CausaPerdida::Rechazada;
        QTest::newRow("fallida") << I::ConnectionErrorDomain << -104 << CausaPerdida::Rechazada;
        QTest::newRow("cerrada") << I::ConnectionErrorDomain << -100 << CausaPerdida::Cortada;
        QTest::newRow("reiniciada") << I::ConnectionErrorDomain << -101 << CausaPerdida::Cortada;
        QTest::newRow("respuesta vacia") << I::HttpErrorDomain << -324 << CausaPerdida::Cortada;
        QTest::newRow("tiempo de conexion") << I::ConnectionErrorDomain << -118 << CausaPerdida::Tiempo;
        QTest::newRow("tiempo") << I::InternalErrorDomain << -7 << CausaPerdida::Tiempo;
        QTest::newRow("nombre") << I::ConnectionErrorDomain << -105 << CausaPerdida::Nombre;
        QTest::newRow("dns") << I::DnsErrorDomain << -806 << CausaPerdida::Nombre;
        QTest::newRow("sin red") << I::ConnectionErrorDomain << -106 << CausaPerdida::Ruta;
        QTest::newRow("sin ruta") << I::ConnectionErrorDomain << -109 << CausaPerdida::Ruta;
        QTest::newRow("502") << I::HttpStatusCodeDomain << 502 << CausaPerdida::Pasarela;
        QTest::newRow("503") << I::HttpStatusCodeDomain << 503 << CausaPerdida::Pasarela;
        QTest::newRow("504") << I::HttpStatusCodeDomain << 504 << CausaPerdida::Pasarela;
        // The server's own answers, the user's stop, the rest: the engine's.
        QTest::newRow("500") << I::HttpStatusCodeDomain << 500 << CausaPerdida::Ninguna;
        QTest::newRow("404") << I::HttpStatusCodeDomain << 404 << CausaPerdida::Ninguna;
        QTest::newRow("detenida") << I::InternalErrorDomain << -3 << CausaPerdida::Ninguna;
        QTest::newRow("certificado") << I::CertificateErrorDomain << -202 << CausaPerdida::Ninguna;
        QTest::newRow("cache") << I::HttpErrorDomain << -400 << CausaPerdida::Ninguna;
        QTest::newRow("sin error") << I::NoErrorDomain << 0 << CausaPerdida::Ninguna;
    }
    void causas()
    {
        QFETCH(QWebEngineLoadingInfo::ErrorDomain, dominio);
        QFETCH(int, codigo);
        QFETCH(CausaPerdida, causa);
        QCOMPARE(_causa_perdida(dominio, codigo), causa);
        QCOMPARE(_texto_causa(causa).isEmpty(), causa == CausaPerdida::Ninguna);
    }

    void pausas_data()
    {
        QTest::addColumn<int>("intento");
        QTest::addColumn<bool>("minimizada");
        QTest::addColumn<int>("ms");
        QTest::newRow("primera") << 0 << false << 1000;
        QTest::newRow("segunda") << 1 << false << 2000;
        QTest::newRow("tercera") << 2 << false << 4000;
        QTest::newRow("cuarta") << 3 << false << 8000;
        QTest::newRow("quinta") << 4 << false << 15000;
        QTest::newRow("despues") << 40 << false << 15000;
        QTest::newRow("minimizada primera") << 0 << true << 60000;
        QTest::newRow("minimizada despues") << 9 << true << 60000;
    }
    void pausas()
    {
        QFETCH(int, intento);
        QFETCH(bool, minimizada);
        QFETCH(int, ms);
        QCOMPARE(_pausa_sondeo_ms(intento, minimizada), ms);
    }

    void espera_recarga_data()
    {
        QTest::addColumn<qint64>("ultima");
        QTest::addColumn<qint64>("ahora");
        QTest::addColumn<qint64>("espera");
        QTest::newRow("nunca") << qint64(-1) << qint64(5) << qint64(0);
        QTest::newRow("hace un segundo") << qint64(100000) << qint64(101000) << qint64(9000);
        QTest::newRow("justo diez") << qint64(100000) << qint64(110000) << qint64(0);
        QTest::newRow("hace mucho") << qint64(100000) << qint64(500000) << qint64(0);
    }
    void espera_recarga()
    {
        QFETCH(qint64, ultima);
        QFETCH(qint64, ahora);
        QFETCH(qint64, espera);
        QCOMPARE(_espera_para_recargar(ultima, ahora), espera);
    }

    // The whole window: the dashboard and another tab fail, a third keeps
    // what the user typed; the notice, the page's texts, the menu bar; the
    // server comes back on the same port.
    void servidor_se_va_y_vuelve()
    {
        entorno_.servidor().servir(RUTA_MENU, menu_de_ventas());
        entorno_.servidor().servir_html("/escrito", pagina_html("Escrito", "<input id='campo'>"));
        Navegador n(entorno_.ajustes(), entorno_.perfil());
        n.resize(1000, 700);
        n.show();
        QTRY_VERIFY_WITH_TIMEOUT(n.barra_menu()->listo(), 20000);
        QWebEngineView *dashboard = n.pestanas()->dashboard();
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        QWebEngineView *escrito = n.nueva_pestana(entorno_.servidor().url("/escrito"));
        QTRY_COMPARE_WITH_TIMEOUT(escrito->title(), QStringLiteral("Escrito"), 20000);
        evaluar_js_sincrono(escrito->page(), "document.getElementById('campo').value = 'pedido 42'; true");
        const int areas = int(n.menuBar()->actions().size());
        const int menus_pedidos = entorno_.servidor().veces_pedida(RUTA_MENU);
        n.pestanas()->setCurrentWidget(hoja);

        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        QSignalSpy mostradas(n.conexion(), &VigilanteConexion::pagina_mostrada);
        dashboard->reload();
        hoja->reload();
        QTRY_VERIFY_WITH_TIMEOUT(n.conexion()->sin_conexion(dashboard->page()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(n.conexion()->sin_conexion(hoja->page()), 20000);
        QVERIFY(esperar_js(hoja->page(), "document.getElementById('reintentar') !== null"));

        // The launcher's page, in Spanish, with no engine code, from a data
        // address that has no bridge; the theme's dark body.
        const QString texto = texto_de(hoja->page());
        QVERIFY2(texto.contains(QStringLiteral("No se puede conectar con el servidor KELDOR.")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("http://127.0.0.1:%1").arg(puerto)), qPrintable(texto.toUtf8().toPercentEncoding(" \n")));
        QVERIFY(texto.contains(QStringLiteral("El servidor no acepta conexiones.")));
        QVERIFY(texto.contains(QStringLiteral("Reintentando automaticamente...")));
        QVERIFY(texto.contains(QStringLiteral("Reintentar ahora")));
        QVERIFY(!texto.contains(QStringLiteral("ERR_")));
        QCOMPARE(evaluar_js_sincrono(hoja->page(), "location.protocol").toString(), QStringLiteral("data:"));
        QCOMPARE(evaluar_js_sincrono(hoja->page(), "typeof window.puente").toString(), QStringLiteral("undefined"));
        QCOMPARE(evaluar_js_sincrono(hoja->page(), "document.body.classList.contains('dark-mode')").toBool(),
                 n.tema()->oscuro());
        QVERIFY(esperar_js(hoja->page(), "/Proximo intento en \\d+ s\\.|Probando ahora/.test(document.body.innerText)"));
        QVERIFY(aviso_de(&n, TEXTO_SIN_CONEXION));
        // The dashboard's menu bar stays as it was.
        QVERIFY(n.barra_menu()->listo());
        QVERIFY(n.menuBar()->isVisible());
        QCOMPARE(int(n.menuBar()->actions().size()), areas);
        // The live document was not touched.
        QVERIFY(!n.conexion()->sin_conexion(escrito->page()));

        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        QTRY_VERIFY_WITH_TIMEOUT(aviso_de(&n, TEXTO_CONEXION_RECUPERADA), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!n.conexion()->sin_conexion(hoja->page()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!n.conexion()->sin_conexion(dashboard->page()), 20000);
        // The reloaded dashboard's menu is read again.
        QTRY_VERIFY_WITH_TIMEOUT(entorno_.servidor().veces_pedida(RUTA_MENU) > menus_pedidos, 20000);
        QCOMPARE(int(n.menuBar()->actions().size()), areas);
        QCOMPARE(evaluar_js_sincrono(escrito->page(), "document.getElementById('campo').value").toString(),
                 QStringLiteral("pedido 42"));
        QCOMPARE(entorno_.servidor().veces_pedida("/escrito"), 1);
        QCOMPARE(entorno_.servidor().veces_pedida("/hoja"), 2);   // before the stop, and the recovery's
        // Going back passes over the launcher's page of the loss.
        QSignalSpy atras(hoja, &QWebEngineView::loadFinished);
        hoja->back();
        QTRY_VERIFY_WITH_TIMEOUT(!atras.isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(hoja->page(), "location.protocol").toString(), QStringLiteral("http:"), 20000);
        QCOMPARE(hoja->title(), QStringLiteral("Hoja"));
        QVERIFY(!n.conexion()->sin_conexion(hoja->page()));
    }

    // An address that carries a password shows it as stars on the page,
    // as the log does.
    void direccion_sin_contrasena()
    {
        const quint16 puerto = servidores_puerto_libre();
        const Ajustes con_clave = ajustes_de_prueba(QStringLiteral("http://ana:secreto@127.0.0.1:%1").arg(puerto));
        PestanasSolas solas(con_clave, entorno_.perfil());
        VigilanteConexion vigilante(solas.pestanas(), con_clave, nullptr, sondeo_contado(std::make_shared<Contador>()),
                                    reloj_rapido(100));
        solas.show();
        QWebEngineView *vista = solas.nueva_pestana(QUrl(QStringLiteral("http://127.0.0.1:%1/hoja").arg(puerto)));
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(vista->page()), 20000);
        QVERIFY(esperar_js(vista->page(), "document.getElementById('reintentar') !== null"));
        const QString texto = texto_de(vista->page());
        QVERIFY2(texto.contains(QStringLiteral("http://ana:***@127.0.0.1:%1").arg(puerto)), qPrintable(texto));
        QVERIFY(!texto.contains(QStringLiteral("secreto")));
        QVERIFY(!evaluar_js_sincrono(vista->page(), "document.documentElement.outerHTML").toString().contains("secreto"));
    }

    // The server comes back without the session the dashboard had: the
    // reload lands on the server's own login, and the menu bar built
    // before the loss stays until a menu is read that builds another.
    void sesion_perdida_lleva_al_acceso()
    {
        entorno_.servidor().servir(RUTA_MENU, menu_de_ventas());
        Navegador n(entorno_.ajustes(), entorno_.perfil());
        n.resize(1000, 700);
        n.show();
        QTRY_VERIFY_WITH_TIMEOUT(n.barra_menu()->listo(), 20000);
        QWebEngineView *dashboard = n.pestanas()->dashboard();
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        const QStringList areas = [&] {
            QStringList textos;
            for (const QAction *a : n.menuBar()->actions())
                textos << a->text();
            return textos;
        }();
        QCOMPARE(areas, QStringList{QStringLiteral("Ventas")});

        const quint16 puerto = entorno_.servidor().puerto();
        const QUrl acceso = entorno_.servidor().url("/acceso");
        entorno_.servidor().parar();
        dashboard->reload();
        QTRY_VERIFY_WITH_TIMEOUT(n.conexion()->sin_conexion(dashboard->page()), 20000);
        // Restarted, the server knows no session: its start sends to the
        // login, and its menu service says no.
        entorno_.servidor().servir("/", respuesta_redireccion(acceso));
        entorno_.servidor().servir_html("/acceso", pagina_html("Acceso", "<input id='usuario'>"));
        RespuestaHttp sin_sesion;
        sin_sesion.estado = 401;
        sin_sesion.tipo = "application/json";
        sin_sesion.cuerpo = R"({"success": false})";
        entorno_.servidor().servir(RUTA_MENU, sin_sesion);
        const int menus_pedidos = entorno_.servidor().veces_pedida(RUTA_MENU);
        QSignalSpy recargas(n.conexion(), &VigilanteConexion::recargada);
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));

        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Acceso"), 40000);
        QCOMPARE(dashboard->url(), acceso);
        QTRY_VERIFY_WITH_TIMEOUT(!n.conexion()->sin_conexion(dashboard->page()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(entorno_.servidor().veces_pedida(RUTA_MENU) > menus_pedidos, 20000);
        // One reload for the recovery, no more.
        QCOMPARE(recargas.size(), 1);
        n.pestanas()->setCurrentWidget(hoja);
        QVERIFY(n.menuBar()->isVisible());
        QStringList despues;
        for (const QAction *a : n.menuBar()->actions())
            despues << a->text();
        QCOMPARE(despues, areas);
    }

    // The page as it shows, in both themes: the theme's ground, its text,
    // the accent of the button. The window's image is kept, for a person to
    // look at, in <build>/capturas (or the folder LANZADOR_CAPTURAS names).
    void pagina_en_pantalla_data()
    {
        QTest::addColumn<bool>("oscuro");
        QTest::newRow("oscuro") << true;
        QTest::newRow("claro") << false;
    }
    void pagina_en_pantalla()
    {
        QFETCH(bool, oscuro);
        entorno_.servidor().servir_html(
            "/", pagina_html("Panel", oscuro ? QStringLiteral("<script>document.body.classList.add('dark-mode')</script>")
                                             : QString()));
        Navegador n(entorno_.ajustes(), entorno_.perfil());
        n.resize(1100, 700);
        n.show();
        QVERIFY(QTest::qWaitForWindowExposed(&n));
        QWebEngineView *dashboard = n.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QSignalSpy sonda(n.tema(), &Tema::sonda_respondida);
        QVERIFY(sonda.wait(10000));
        QCOMPARE(n.tema()->oscuro(), oscuro);
        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        dashboard->reload();
        QTRY_VERIFY_WITH_TIMEOUT(n.conexion()->sin_conexion(dashboard->page()), 20000);
        QVERIFY(esperar_js(dashboard->page(), "/Proximo intento en/.test(document.body.innerText)"));
        // The theme's probe reads the launcher's page as it read the
        // dashboard: the theme stays.
        sonda.clear();
        QVERIFY(sonda.wait(10000));
        QCOMPARE(n.tema()->oscuro(), oscuro);

        const Paleta &paleta = oscuro ? _PALETA_OSCURA : _PALETA_CLARA;
        const auto cuenta = [](const QImage &imagen, const QColor &color) {
            int cuantos = 0;
            for (int y = 0; y < imagen.height(); y += 2)
                for (int x = 0; x < imagen.width(); x += 2) {
                    const QColor p = imagen.pixelColor(x, y);
                    if (qAbs(p.red() - color.red()) <= 12 && qAbs(p.green() - color.green()) <= 12
                        && qAbs(p.blue() - color.blue()) <= 12)
                        ++cuantos;
                }
            return cuantos;
        };
        // The view paints some frames after the load; the ground, the text
        // and the button's accent all show once it has.
        QImage vista;
        const bool pintada = QTest::qWaitFor([&] {
            vista = dashboard->grab().toImage();
            const int total = (vista.width() / 2) * (vista.height() / 2);
            return cuenta(vista, QColor(paleta.value("bg"))) > total / 2
                   && cuenta(vista, QColor(paleta.value("menu_fg"))) > 20 && cuenta(vista, QColor(ACENTO)) > 200;
        }, 20000);
        n.grab().save(carpeta_capturas() + QStringLiteral("/sin_conexion_%1.png").arg(oscuro ? "oscuro" : "claro"));
        QVERIFY(pintada);
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
    }

    // How the server is gone: each way gives the launcher's page with its
    // line, and it comes back once the server answers.
    void causas_reales_data()
    {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<bool>("cortar");
        QTest::addColumn<QString>("linea");
        QTest::newRow("rechazada") << QByteArray() << false << QStringLiteral("El servidor no acepta conexiones.");
        QTest::newRow("cortada a media respuesta")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/ht") << true
            << QStringLiteral("El servidor ha cortado la conexion.");
        // It takes the connection and says nothing, to the page and to the
        // probe alike.
        QTest::newRow("callada") << QByteArray("-") << false << QStringLiteral("El servidor no ha contestado a tiempo.");
        QTest::newRow("pasarela")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            << false << QStringLiteral("El servidor no esta disponible en este momento.");
    }
    void causas_reales()
    {
        QFETCH(QByteArray, respuesta);
        QFETCH(bool, cortar);
        QFETCH(QString, linea);
        // A server of its own on a port of its own: first gone in the way
        // of the row, then the real one on the same port.
        const quint16 puerto = servidores_puerto_libre();
        const Ajustes ajustes = ajustes_de_prueba(QStringLiteral("http://127.0.0.1:%1").arg(puerto));
        std::unique_ptr<QTcpServer> falso;
        if (!respuesta.isEmpty()) {
            falso = std::make_unique<QTcpServer>();
            QVERIFY(falso->listen(QHostAddress::LocalHost, puerto));
            connect(falso.get(), &QTcpServer::newConnection, falso.get(), [&falso, respuesta, cortar] {
                while (QTcpSocket *s = falso->nextPendingConnection()) {
                    connect(s, &QTcpSocket::readyRead, s, [s, respuesta, cortar] {
                        s->readAll();
                        if (respuesta == "-")
                            return;
                        s->write(respuesta);
                        s->waitForBytesWritten(1000);
                        if (cortar)
                            cortar_con_reset(s);
                        else
                            s->disconnectFromHost();
                    });
                }
            });
        }
        PestanasSolas solas(ajustes, entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        VigilanteConexion vigilante(solas.pestanas(), ajustes, nullptr, sondeo_contado(contador), reloj_rapido(0.1));
        solas.show();
        QWebEngineView *dashboard = solas.pestanas()->dashboard();
        dashboard->reload();
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(dashboard->page()), 20000);
        QVERIFY(esperar_js(dashboard->page(), "document.getElementById('causa') !== null"));
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), "document.getElementById('causa').textContent").toString(), linea);
        QVERIFY(vigilante.esperando());

        falso.reset();
        ServidorPaginas real;
        real.servir_html("/", pagina_html("Panel"));
        QVERIFY(real.escuchar(QHostAddress::LocalHost, puerto));
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!vigilante.sin_conexion(dashboard->page()), 20000);
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), "document.title").toString(), QStringLiteral("Panel"));
        QTRY_VERIFY(!vigilante.esperando());
    }

    // Failures that are not the server gone keep the engine's (or the
    // server's) page, and start no wait.
    void no_es_perdida_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("500 del servidor") << QStringLiteral("500");
        QTest::newRow("otro origen") << QStringLiteral("otro");
        QTest::newRow("detenida por el usuario") << QStringLiteral("detenida");
        QTest::newRow("renderizador muerto") << QStringLiteral("muerto");
    }
    void no_es_perdida()
    {
        QFETCH(QString, caso);
        RespuestaHttp roto;
        roto.estado = 500;
        roto.cuerpo = pagina_html("Error del servidor").toUtf8();
        entorno_.servidor().servir("/roto", roto);
        ServidorCrudo callado;   // accepts and never answers
        const quint16 puerto_callado = callado.escuchar();
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(0.1));
        solas.show();
        QWebEngineView *vista = nullptr;
        if (caso == QLatin1String("500")) {
            vista = solas.nueva_pestana(entorno_.servidor().url("/roto"));
            QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Error del servidor"), 20000);
        } else if (caso == QLatin1String("otro")) {
            vista = solas.nueva_pestana(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(servidores_puerto_libre())));
            QSignalSpy fin(vista, &QWebEngineView::loadFinished);
            QVERIFY(fin.wait(20000));
        } else {
            // A server of its own origin that never answers: the load stays
            // under way until the user, or the renderer's death, ends it.
            const Ajustes callado_ajustes = ajustes_de_prueba(QStringLiteral("http://127.0.0.1:%1").arg(puerto_callado));
            // At the real pace: the user's stop comes long before the time
            // after which a silent load asks the server.
            VigilanteConexion del_callado(solas.pestanas(), callado_ajustes, nullptr, sondeo_contado(contador),
                                          reloj_rapido(1));
            vista = solas.nueva_pestana(QUrl(callado_ajustes.servidor() + QStringLiteral("/lento")));
            if (caso == QLatin1String("muerto")) {
                // A renderer of its own first: a page of the server loaded.
                QVERIFY(cargar_sincrono(vista, entorno_.servidor().url("/hoja")));
                vista->load(QUrl(callado_ajustes.servidor() + QStringLiteral("/lento")));
            }
            QTRY_VERIFY_WITH_TIMEOUT(callado.conexiones() > 0, 20000);
            QSignalSpy fin(vista, &QWebEngineView::loadFinished);
            if (caso == QLatin1String("detenida")) {
                vista->setFocus();
                QTest::keyClick(vista->focusProxy() ? vista->focusProxy() : vista, Qt::Key_Escape);
                if (fin.isEmpty() && !fin.wait(3000))
                    vista->triggerPageAction(QWebEnginePage::Stop);
                QVERIFY(fin.wait(20000) || !fin.isEmpty());
            } else {
                // Its renderer dies while the next load of the server waits
                // for its answer.
                QSignalSpy muerto(vista->page(), &QWebEnginePage::renderProcessTerminated);
                const qint64 pid = vista->page()->renderProcessPid();
                QVERIFY(pid > 0);
                QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
                QVERIFY(muerto.wait(20000));
            }
            // Nothing may follow: a while for a wrong page or probe to show.
            QTest::qWait(1500);
            QVERIFY(!del_callado.sin_conexion(vista->page()));
            QVERIFY(!del_callado.esperando());
        }
        // Nothing may follow: a while for a wrong page or probe to show.
        QTest::qWait(1500);
        QVERIFY(!vigilante.sin_conexion(vista->page()));
        QVERIFY(!vigilante.esperando());
        QCOMPARE(contador->sondeos.load(), 0);
    }

    // The pauses between the probes of one wait grow as the schedule says,
    // and are a minute's while the window is minimised. The schedule is run
    // a hundred times faster.
    void calendario_de_sondeos()
    {
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        constexpr double ESCALA = 0.01;
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(ESCALA));
        QSignalSpy programados(&vigilante, &VigilanteConexion::sondeo_programado);
        solas.show();
        const QUrl url_hoja = entorno_.servidor().url("/hoja");
        entorno_.servidor().parar();
        solas.nueva_pestana(url_hoja);
        const QList<int> esperados = {1000, 2000, 4000, 8000, 15000, 15000, 15000};
        QTRY_VERIFY_WITH_TIMEOUT(programados.size() >= esperados.size(), 30000);
        for (int i = 0; i < esperados.size(); ++i)
            QCOMPARE(programados.at(i).first().toInt(), int(esperados.at(i) * ESCALA));
        solas.showMinimized();
        QTRY_VERIFY(solas.isMinimized());
        const int hasta = int(programados.size());
        QTRY_VERIFY_WITH_TIMEOUT(programados.size() > hasta + 1, 30000);
        QCOMPARE(programados.last().first().toInt(), int(PAUSA_SONDEO_MINIMIZADA_MS * ESCALA));
        // Brought back, the minute's pause under way gives way at once (the
        // change of state reaches the window as it is made).
        programados.clear();
        solas.showNormal();
        QVERIFY(!programados.isEmpty());
        QCOMPARE(programados.first().first().toInt(), int(15000 * ESCALA));
    }

    // "Reintentar ahora" probes at once, without waiting for the pause.
    void reintentar_ahora()
    {
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        // Pauses of many minutes: only the button can bring the probe.
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(100));
        solas.show();
        const quint16 puerto = entorno_.servidor().puerto();
        const QUrl url_hoja = entorno_.servidor().url("/hoja");
        entorno_.servidor().parar();
        QWebEngineView *hoja = solas.nueva_pestana(url_hoja);
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(hoja->page()), 20000);
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        QVERIFY(esperar_js(hoja->page(), "document.getElementById('reintentar') !== null"));
        QCOMPARE(contador->sondeos.load(), 0);
        evaluar_js_sincrono(hoja->page(), "document.getElementById('reintentar').click(); true");
        QTRY_COMPARE_WITH_TIMEOUT(contador->sondeos.load(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!vigilante.sin_conexion(hoja->page()), 20000);
        QCOMPARE(evaluar_js_sincrono(hoja->page(), "document.title").toString(), QStringLiteral("Hoja"));
        QCOMPARE(contador->sondeos.load(), 1);

        // F5 on the page probes at once too.
        const quint16 otra_vez = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        hoja->reload();
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(hoja->page()), 20000);
        QVERIFY(esperar_js(hoja->page(), "document.getElementById('reintentar') !== null"));
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, otra_vez));
        hoja->reload();
        QTRY_COMPARE_WITH_TIMEOUT(contador->sondeos.load(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!vigilante.sin_conexion(hoja->page()), 20000);
        QCOMPARE(evaluar_js_sincrono(hoja->page(), "document.title").toString(), QStringLiteral("Hoja"));
    }

    // A proxy's 502 for a page while the server answers the probe: one
    // reload for the recovery, then the server's answer stays.
    void pasarela_sin_bucle()
    {
        RespuestaHttp pasarela;
        pasarela.estado = 502;
        pasarela.cuerpo = pagina_html("Pasarela").toUtf8();
        entorno_.servidor().servir("/pasarela", pasarela);
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(0.1));
        QSignalSpy recargas(&vigilante, &VigilanteConexion::recargada);
        solas.show();
        QWebEngineView *vista = solas.nueva_pestana(entorno_.servidor().url("/pasarela"));
        QTRY_COMPARE_WITH_TIMEOUT(recargas.size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(entorno_.servidor().veces_pedida("/pasarela"), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!vigilante.sin_conexion(vista->page()), 20000);
        // No loop may follow: several of the shortened pauses and the
        // least time between reloads.
        QTest::qWait(3000);
        QCOMPARE(recargas.size(), 1);
        QCOMPARE(entorno_.servidor().veces_pedida("/pasarela"), 2);
        QVERIFY(!vigilante.esperando());
    }

    // A form posted while the server was away is not sent again by itself.
    void formulario_no_se_reenvia()
    {
        entorno_.servidor().servir_html(
            "/formulario", pagina_html("Formulario", "<form id='f' method='post' action='/enviar'>"
                                                     "<input name='importe' value='12'></form>"));
        entorno_.servidor().servir_html("/enviar", pagina_html("Enviado"));
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(0.1));
        QSignalSpy recuperadas(&vigilante, &VigilanteConexion::recuperada);
        solas.show();
        QWebEngineView *vista = solas.nueva_pestana(entorno_.servidor().url("/formulario"));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);
        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        evaluar_js_sincrono(vista->page(), "document.getElementById('f').submit(); true");
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(vista->page()), 20000);
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        QTRY_COMPARE_WITH_TIMEOUT(recuperadas.size(), 1, 20000);
        // The engine's question, not a second submission: a while for a
        // wrong one to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(!vigilante.sin_conexion(vista->page()), 20000);
        QTest::qWait(1500);
        QCOMPARE(entorno_.servidor().veces_pedida("/enviar"), 0);
        // The engine's own question, in Spanish as the launcher runs it.
        QCOMPARE(vista->url(), entorno_.servidor().url("/enviar"));
        const QString pregunta = texto_de(vista->page());
        QVERIFY2(pregunta.contains(QStringLiteral("formulario")), qPrintable(pregunta.toUtf8().toPercentEncoding(" \n")));
    }

    // A server that comes and goes every moment: at most one reload per
    // tab per least time, and the tab is back once it stays.
    void servidor_que_va_y_viene()
    {
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        constexpr double ESCALA = 0.1;   // the least time between reloads: 1 s
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(ESCALA));
        QSignalSpy recargas(&vigilante, &VigilanteConexion::recargada);
        solas.show();
        QWebEngineView *hoja = solas.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        hoja->reload();
        QTRY_VERIFY_WITH_TIMEOUT(vigilante.sin_conexion(hoja->page()), 20000);
        QElapsedTimer reloj;
        reloj.start();
        bool arriba = false;
        while (reloj.elapsed() < 6000) {
            arriba = !arriba;
            if (arriba)
                QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
            else
                entorno_.servidor().parar();
            QTest::qWait(120);
        }
        const qint64 minimo = qint64(RECARGA_MINIMA_MS * ESCALA);
        QVERIFY2(recargas.size() <= reloj.elapsed() / minimo + 1, qPrintable(QString::number(recargas.size())));
        if (!arriba)
            QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 30000);
        QTRY_VERIFY(!vigilante.sin_conexion(hoja->page()));
    }

    // Many tabs fail at once: one probe for them all, the GUI free while it
    // runs, and all of them back after it.
    void muchas_pestanas_un_sondeo()
    {
        constexpr int PESTANAS = 200;
        PestanasSolas solas(entorno_.ajustes(), entorno_.perfil());
        auto contador = std::make_shared<Contador>();
        VigilanteConexion vigilante(solas.pestanas(), entorno_.ajustes(), nullptr, sondeo_contado(contador),
                                    reloj_rapido(0.1));
        solas.show();
        QWebEngineView *dashboard = solas.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        contador->abierto = false;
        // Opened by the dashboard, they share its renderer, as a day's do.
        evaluar_js_sincrono(dashboard->page(),
                            QStringLiteral("for (let i = 0; i < %1; ++i) window.open('/hoja?n=' + i); true").arg(PESTANAS));
        QTRY_COMPARE_WITH_TIMEOUT(solas.pestanas()->count(), 1 + PESTANAS, 60000);
        const auto todas_sin_conexion = [&] {
            for (int i = 1; i <= PESTANAS; ++i)
                if (!vigilante.sin_conexion(solas.pestanas()->vista(i)->page()))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(todas_sin_conexion(), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(contador->sondeos.load(), 1, 20000);
        // The probe is held: the event loop still runs meanwhile.
        bool atendido = false;
        QTimer::singleShot(0, this, [&] { atendido = true; });
        QTRY_VERIFY(atendido);
        QCOMPARE(contador->sondeos.load(), 1);

        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        contador->abierto = true;
        const auto todas_cargadas = [&] {
            for (int i = 1; i <= PESTANAS; ++i)
                if (solas.pestanas()->vista(i)->title() != QLatin1String("Hoja"))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(todas_cargadas(), 120000);
        QCOMPARE(contador->sondeos.load(), 1);
    }
};

int main(int argc, char **argv)
{
    // Images of the views under Xvfb come out blank on the GPU path.
    anadir_opcion_motor("--disable-gpu");
    anadir_opcion_motor("--lang=es");
    QApplication app(argc, argv);
    PruebaConexion prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "prueba_conexion.moc"
