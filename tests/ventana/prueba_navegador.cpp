/*
 * Drives the browser window, its tab widget, menu bar and web profile through Qt Test, against
 * pages handed out by a test HTTP server. One shared environment object supplies the settings,
 * profile, storage folder and server, and is prepared and retired around every test. A test
 * registers its pages first and builds the window afterwards, because the dashboard asks for "/"
 * on its own as soon as the window exists. It then acts through mouse clicks, keys, page scripts
 * or signals emitted by hand, and reads the result from the tabs. Loads, close requests and
 * deletions finish in later turns of the event loop, so those results are polled with a time
 * limit, while checks placed right after a call show what must already hold on return.
 */
#include "arranque/globales.h"
#include "util/dialogos.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/barra_menu.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// The image is one solid colour, so after any scaling by the engine or the style its centre still
// tells which icon a tab shows.
QByteArray _png(const QColor &color)
{
    // A fresh QImage has undefined pixels until it is filled.
    QImage imagen(16, 16, QImage::Format_ARGB32);
    imagen.fill(color);
    QByteArray datos;
    QBuffer buffer(&datos);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return datos;
}

QColor _color_de(const QIcon &icono)
{
    // A null icon gives an empty image, and reading a pixel outside it yields an invalid colour.
    // That differs from red or green, so a missing icon fails the comparison.
    return icono.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// The close button of a tab, on whichever side the style puts it.
QWidget *_boton_cerrar(QTabWidget *tabs, int posicion)
{
    // Null comes back when neither side has a button, which is what the drag test expects of the
    // dashboard.
    QTabBar *barra = tabs->tabBar();
    if (QWidget *boton = barra->tabButton(posicion, QTabBar::RightSide))
        return boton;
    return barra->tabButton(posicion, QTabBar::LeftSide);
}

// Types into the page's full-size text box as a user would: a click into it,
// then keys; the engine counts both as user gestures.
bool _escribir(QWebEngineView *vista, const QString &texto)
{
    // What the box already holds is read first, so the helper can be called again on the same
    // page: with "abc" there and "d" typed, it waits for "abcd". The text lands unescaped inside a
    // single-quoted script string, so it must hold no quote or backslash.
    const QString antes = evaluar_js_sincrono(vista->page(), QStringLiteral("document.getElementById('notas').value")).toString();
    if (!enfocar_con_clic(vista, QStringLiteral("notas")))
        return false;
    // The view hands its input to an inner widget, its focus proxy; keys sent to the view itself
    // would not reach the page.
    QTest::keyClicks(vista->focusProxy(), texto);
    // The page lives in another process and handles the keys later, so the value has to be
    // awaited.
    return esperar_js(vista->page(), QStringLiteral("document.getElementById('notas').value == '%1'").arg(antes + texto));
}

// Takes the tabs in their present order as widget pointers, so that a reordering shows even
// between tabs with equal texts.
QList<QWidget *> _orden(QTabWidget *tabs)
{
    QList<QWidget *> orden;
    for (int i = 0; i < tabs->count(); ++i)
        orden.append(tabs->widget(i));
    return orden;
}

// A menu at the menu service, as the server answers once logged in.
void _servir_menu(ServidorPaginas &servidor)
{
    // Call it before building the window: the menu is read along with the dashboard's first load,
    // and an answer registered later could miss that read.
    RespuestaHttp menu;
    menu.tipo = "application/json";
    menu.cuerpo = R"({"success": true, "areas": [{"nombre": "A"}]})";
    servidor.servir(QStringLiteral("/web-permisos/api/menu"), menu);
}

// Waits until the reads of the dashboard's first load have ended, with a
// menu built or given up.
bool _esperar_lectura(Navegador &navegador)
{
    // The spies count only what is emitted after they exist, so this must be called right after
    // the window is built, before the event loop has had a turn. True means only that the reading
    // ended; the caller still has to ask the menu bar whether it is ready.
    QSignalSpy montado(navegador.barra_menu(), &BarraMenu::menu_montado);
    QSignalSpy abandonada(navegador.barra_menu(), &BarraMenu::lectura_abandonada);
    return QTest::qWaitFor([&] { return montado.count() + abandonada.count() > 0; }, 20000);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() and cleanup()
// around each row and not just around the whole table.
class PruebaNavegador : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void inicio();
    void perfil_configurado();
    void cookies_solo_en_memoria();
    void nueva_pestana_al_final();
    void titulo_pestana_data();
    void titulo_pestana();
    void titulos_de_paginas();
    void iconos();
    void cerrar_pestana_data();
    void cerrar_pestana();
    void cierre_por_iniciativa_de_la_pagina();
    void cierre_con_cambios_sin_guardar_data();
    void cierre_con_cambios_sin_guardar();
    void ultima_pestana_nunca_se_quita();
    void dashboard_no_se_quita();
    void vista_ajena();
    void cambio_pestana_data();
    void cambio_pestana();
    void quitar_la_actual_reaplica_la_regla();
    void descarga_sin_preguntar();
    void pdf_en_el_visor();
    void arrastre_data();
    void arrastre();
    void destruccion_ordenada();

private:
    // Lives for the whole run and is prepared anew for each test. The tests keep their windows in
    // local variables, so these are gone before cleanup() retires the profile their pages run on.
    EntornoVentana m_entorno;
};

void PruebaNavegador::init()
{
    // A failed check here makes Qt Test leave out the test that was about to run, so no test body
    // works with a half-prepared environment.
    QVERIFY(m_entorno.preparar());
}

void PruebaNavegador::cleanup()
{
    // Runs after a failed test too; the early return has by then destroyed the window that was
    // local to it.
    m_entorno.retirar();
}

// The first checks run straight after construction, before the dashboard's page can have arrived,
// and so describe the window as it starts. The last ones repeat the texts once the page has given
// its title.
void PruebaNavegador::inicio()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();

    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));
    // Both sides are asked because the style decides where a close button goes; looking at one
    // side alone could miss it.
    QCOMPARE(tabs->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    QCOMPARE(tabs->tabBar()->tabButton(0, QTabBar::LeftSide), nullptr);
    QVERIFY(navegador.centralWidget() == tabs);
    QVERIFY(tabs->tabsClosable());
    QVERIFY(tabs->isMovable());
    QVERIFY(tabs->documentMode());
    QCOMPARE(tabs->iconSize(), QSize(18, 18));

    QVERIFY(navegador.menuBar() == navegador.barra_menu()->barra());
    QVERIFY(navegador.menuBar()->isHidden());
    QVERIFY(!navegador.barra_menu()->listo());
    QCOMPARE(navegador.windowTitle(), TITULO);

    auto *vista = tabs->dashboard();
    QVERIFY(vista);
    QCOMPARE(navegador.pestanas()->paginas().size(), 1);
    QVERIFY(vista->page() == navegador.pestanas()->paginas().at(0));
    QVERIFY(vista->page()->profile() == navegador.perfil());
    // The page goes with its view.
    QVERIFY(vista->page()->parent() == vista);

    // The dashboard loads the server address, and its page's title does not become
    // the tab's text.
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Panel"), 20000);
    // Exactly one request for the root shows that building the window starts a single load of the
    // dashboard, not a second one on top.
    QCOMPARE(m_entorno.servidor().veces_pedida(QStringLiteral("/")), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));
    QCOMPARE(navegador.windowTitle(), TITULO);
}

// Compares the profile with the folders and policies the program relies on. The expected paths
// start from the test's own storage folder, so a profile working in the user's real data folder
// would fail here.
void PruebaNavegador::perfil_configurado()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    // The start-up's profile; the window only uses it.
    QWebEngineProfile *perfil = navegador.perfil();
    const QString almacen = QDir(m_entorno.almacen().ruta()).filePath(QStringLiteral("NOVARRA/webengine"));

    QVERIFY(perfil == m_entorno.perfil());
    // With no parent, the profile is not deleted along with some other object. Its owner can keep
    // it until the pages are gone, which destruccion_ordenada() checks.
    QVERIFY(perfil->parent() == nullptr);
    QCOMPARE(perfil->storageName(), QStringLiteral("novarra"));
    QVERIFY(!perfil->isOffTheRecord());
    QCOMPARE(QDir::cleanPath(perfil->persistentStoragePath()), QDir(almacen).filePath(QStringLiteral("data")));
    QCOMPARE(QDir::cleanPath(perfil->cachePath()), QDir(almacen).filePath(QStringLiteral("cache")));
    // The profile does store data on disk, so keeping cookies out of it is a separate setting and
    // needs its own check.
    QCOMPARE(perfil->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    QVERIFY(perfil->settings()->testAttribute(QWebEngineSettings::PdfViewerEnabled));
    QVERIFY(perfil->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt WebEngine has this policy only from 6.8 on; with an older one the line would not compile.
    QCOMPARE(perfil->persistentPermissionsPolicy(), QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif

    // The profile really works in that folder.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(QDir(almacen).filePath(QStringLiteral("data"))).exists(), 20000);
}

// Two windows in a row stand for two runs of the program on the same storage folder. The cookie
// must be sent back during the first and be unknown to the second.
void PruebaNavegador::cookies_solo_en_memoria()
{
    RespuestaHttp con_cookie;
    con_cookie.cuerpo = pagina_html(QStringLiteral("Panel")).toUtf8();
    // Max-Age=86400 gives the cookie a day of life, so a profile that stores persistent cookies
    // would still have it at the next start. A plain session cookie would prove nothing, since it
    // ends with the profile anyway.
    con_cookie.anadir_cabecera("Set-Cookie", "sesion=abc123; Max-Age=86400; Path=/");
    m_entorno.servidor().servir(QStringLiteral("/"), con_cookie);
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), pagina_html(QStringLiteral("Otra")));

    {
        // The inner block destroys the window, and with it the pages, before the profile is
        // replaced; a profile must outlive the pages that use it.
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        auto *dashboard = navegador.pestanas()->dashboard();
        // Once the title is here the answer carrying the cookie has been handled, so the next
        // request can be expected to send it.
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QVERIFY(cargar_sincrono(navegador.nueva_pestana(), m_entorno.servidor().url(QStringLiteral("/otra"))));
        // Within the run the session cookie is kept and sent.
        QVERIFY(m_entorno.servidor().peticiones().constLast().cabeceras.value("cookie").contains("sesion=abc123"));
    }

    // The next start, with a profile of its own on the same folder.
    m_entorno.rehacer_perfil();
    // The count before the new window is also the index of its first request: with 5 requests
    // recorded so far, the new one is at(5).
    const int antes = m_entorno.servidor().peticiones().size();
    Navegador otro(m_entorno.ajustes(), m_entorno.perfil());
    QTRY_VERIFY_WITH_TIMEOUT(m_entorno.servidor().peticiones().size() > antes, 20000);
    const PeticionHttp peticion = m_entorno.servidor().peticiones().at(antes);
    QCOMPARE(peticion.ruta, QStringLiteral("/"));
    // On failure the message shows the cookie that was sent.
    QVERIFY2(!peticion.cabeceras.contains("cookie"), peticion.cabeceras.value("cookie").constData());
}

void PruebaNavegador::nueva_pestana_al_final()
{
    m_entorno.servidor().servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("Pagina A")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();

    // Installed after the window is built, so only the change caused by the new tab is counted.
    QSignalSpy cambios(tabs, &QTabWidget::currentChanged);
    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/a")));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->indexOf(vista), 1);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(cambios.count(), 1);
    // The placeholder is checked before the event loop runs, so the page's own title cannot have
    // replaced it yet.
    QCOMPARE(tabs->tabText(1), QStringLiteral("Cargando..."));
    QVERIFY(_boton_cerrar(tabs, 1));
    QVERIFY(navegador.pestanas()->paginas().contains(vista->page()));
    QCOMPARE(navegador.pestanas()->paginas().size(), 2);
    QVERIFY(vista->page()->profile() == navegador.perfil());
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(1), QStringLiteral("Pagina A"), 20000);

    // Without a URL the view stays empty: nothing is asked of the server.
    const int peticiones = m_entorno.servidor().peticiones().size();
    QWebEngineView *vacia = navegador.nueva_pestana();
    QCOMPARE(tabs->indexOf(vacia), 2);
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(vacia->url().isEmpty());
    QCOMPARE(m_entorno.servidor().peticiones().size(), peticiones);
}

// Each row gives a page title, the text expected on the tab and the expected tooltip. The text is
// the trimmed title cut to 30 characters, while the tooltip keeps the trimmed title whole.
void PruebaNavegador::titulo_pestana_data()
{
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("ayuda");

    const QString largo = QStringLiteral("Informe trimestral de facturas por cliente 24");
    QTest::newRow("Corto") << QStringLiteral("Facturas") << QStringLiteral("Facturas") << QStringLiteral("Facturas");
    // 45 characters come down to the first 30, "Informe trimestral de facturas", and the tooltip
    // keeps all 45.
    QTest::newRow("CuarentaYCinco") << largo << largo.left(30) << largo;
    // The limit itself: 30 characters are not shortened.
    QTest::newRow("ExactamenteTreinta") << largo.left(30) << largo.left(30) << largo.left(30);
    // Trimming has to come before cutting. The other way round, the two leading spaces would use
    // up two of the 30 places.
    QTest::newRow("EspaciosAlrededor") << QStringLiteral("  ") + largo + QStringLiteral(" \t")
                                       << largo.left(30) << largo;
    // The three leading spaces go, and the inner run of three stays in the tooltip. Cutting before
    // trimming would leave only "Informe trimestral de factu", 27 letters, on the tab.
    QTest::newRow("EspaciosDentroDelCorte")
        << QStringLiteral("   Informe trimestral de facturas   y mas")
        << QStringLiteral("Informe trimestral de facturas")
        << QStringLiteral("Informe trimestral de facturas   y mas");
    // An empty title falls back to the program's title in both places. In the next row only the
    // text does: the tooltip is the trimmed title, which is then empty.
    QTest::newRow("Vacio") << QString() << TITULO << TITULO;
    QTest::newRow("SoloEspacios") << QStringLiteral("   ") << TITULO << QString();
    // 29 letters and an emoji: the cut keeps the emoji whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x84");
    // The emoji takes two UTF-16 units, so 29 letters and the emoji make 31. A plain left(30)
    // would keep half of the pair; the expected text goes one unit past the limit instead.
    QTest::newRow("ParSustitutoEnElCorte") << QString(29, QLatin1Char('a')) + emoji + QStringLiteral("resto")
                                           << QString(29, QLatin1Char('a')) + emoji
                                           << QString(29, QLatin1Char('a')) + emoji + QStringLiteral("resto");
}

// Feeds titles in by emitting the view's signal, which allows titles that are awkward to get from
// a real page. titulos_de_paginas() covers the path from the page itself.
void PruebaNavegador::titulo_pestana()
{
    QFETCH(QString, titulo);
    QFETCH(QString, texto);
    QFETCH(QString, ayuda);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana();
    // The new tab has no URL, and the event loop does not run between the emit and the checks, so
    // no title from a loading page can get in between.
    Q_EMIT vista->titleChanged(titulo);
    QCOMPARE(navegador.pestanas()->tabText(1), texto);
    QCOMPARE(navegador.pestanas()->tabToolTip(1), ayuda);
    QCOMPARE(navegador.windowTitle(), TITULO);

    // At position 0 only the tooltip follows.
    Q_EMIT navegador.pestanas()->dashboard()->titleChanged(titulo);
    QCOMPARE(navegador.pestanas()->tabText(0), QStringLiteral("DASHBOARD"));
    QCOMPARE(navegador.pestanas()->tabToolTip(0), ayuda);
}

void PruebaNavegador::titulos_de_paginas()
{
    const QString largo = QStringLiteral("Informe trimestral de facturas por cliente 24");
    // Keeps the literal honest: were it shortened to 30 characters or fewer, the cut further down
    // would no longer be tested.
    QCOMPARE(largo.size(), 45);
    m_entorno.servidor().servir_html(QStringLiteral("/largo"), pagina_html(largo));

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    auto *dashboard = tabs->dashboard();
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabToolTip(0), QStringLiteral("Panel"), 20000);
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));

    // A title changed by script, with no navigation, has to reach the tooltip as well.
    evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.title = 'Clientes'"));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabToolTip(0), QStringLiteral("Clientes"), 20000);
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));

    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/largo")));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Cargando..."));
    // The wait is on the tooltip because it holds the full title. Once that is there, the
    // shortened text must be there too, without another wait.
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabToolTip(1), largo, 20000);
    QCOMPARE(tabs->tabText(1), largo.left(30));
    QCOMPARE(tabs->indexOf(vista), 1);
    QCOMPARE(navegador.windowTitle(), TITULO);
}

void PruebaNavegador::iconos()
{
    // Replaces the page the environment serves at the root, which has to happen before the window
    // is built and asks for it.
    m_entorno.servidor().servir_html(QStringLiteral("/"),
                            pagina_html(QStringLiteral("Panel"), QString(), QStringLiteral("<link rel=\"icon\" href=\"/rojo.png\">")));
    m_entorno.servidor().servir_html(QStringLiteral("/verde"),
                            pagina_html(QStringLiteral("Verde"), QString(), QStringLiteral("<link rel=\"icon\" href=\"/verde.png\">")));
    m_entorno.servidor().servir_html(QStringLiteral("/sin_icono"), pagina_html(QStringLiteral("Sin icono")));
    RespuestaHttp rojo;
    rojo.tipo = "image/png";
    rojo.cuerpo = _png(Qt::red);
    m_entorno.servidor().servir(QStringLiteral("/rojo.png"), rojo);
    RespuestaHttp verde;
    verde.tipo = "image/png";
    verde.cuerpo = _png(Qt::green);
    m_entorno.servidor().servir(QStringLiteral("/verde.png"), verde);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();

    // The dashboard's icon follows its page, position 0 included.
    QTRY_VERIFY_WITH_TIMEOUT(!tabs->tabIcon(0).isNull(), 20000);
    // The colour tells whose icon it is. A check for "not null" alone would also accept a default
    // icon or the one of another tab.
    QCOMPARE(_color_de(tabs->tabIcon(0)), QColor(Qt::red));

    QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/verde")));
    QTRY_VERIFY_WITH_TIMEOUT(!tabs->tabIcon(1).isNull(), 20000);
    QCOMPARE(_color_de(tabs->tabIcon(1)), QColor(Qt::green));

    // A page without an icon reports a null one: the tab keeps the last icon.
    QSignalSpy iconos(vista, &QWebEngineView::iconChanged);
    // The spy exists only since the green icon arrived, so what it collects comes from this load.
    // The wait below is needed because the icon signal is not tied to the end of the load.
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/sin_icono"))));
    QTRY_VERIFY_WITH_TIMEOUT(!iconos.isEmpty(), 20000);
    QVERIFY(iconos.constLast().value(0).value<QIcon>().isNull());
    QCOMPARE(_color_de(tabs->tabIcon(1)), QColor(Qt::green));

    // The same rule once more, without depending on when or how often the engine reports a missing
    // icon.
    Q_EMIT vista->iconChanged(QIcon());
    QCOMPARE(_color_de(tabs->tabIcon(1)), QColor(Qt::green));
}

// The rows cover the two ways a tab can go after a click on its close button: the page obeys the
// close script at once, or the 150 ms fallback has to ask the engine.
void PruebaNavegador::cerrar_pestana_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("despues");   // where the page navigates before the close, if anywhere
    QTest::addColumn<bool>("se_cierra_sola");   // false: the fallback asks the engine to close it

    QTest::newRow("AtiendeElCierre") << QStringLiteral("/cierra") << QString() << true;
    QTest::newRow("IgnoraElCierre") << QStringLiteral("/ignora") << QString() << false;
    // Chromium does not let a script close a tab that has been navigated.
    QTest::newRow("NavegadaDosVeces") << QStringLiteral("/cierra") << QStringLiteral("/segunda") << false;
    // Never gets to run the close script; the engine lets it go after its own limit.
    QTest::newRow("Colgada") << QStringLiteral("/colgada") << QString() << false;
}

// Clicks the close button and follows the tab to its end: still there right after the click, out
// of the tab widget while the page's close request is being delivered, and deleted only
// afterwards. The time of that request tells which of the two ways closed it.
void PruebaNavegador::cerrar_pestana()
{
    QFETCH(QString, ruta);
    QFETCH(QString, despues);
    QFETCH(bool, se_cierra_sola);

    m_entorno.servidor().servir_html(QStringLiteral("/cierra"), pagina_html(QStringLiteral("Cierra")));
    m_entorno.servidor().servir_html(QStringLiteral("/segunda"), pagina_html(QStringLiteral("Segunda")));
    // The page replaces window.close with an empty function, so a close script run in it has no
    // effect and only the fallback is left.
    m_entorno.servidor().servir_html(QStringLiteral("/ignora"),
                            pagina_html(QStringLiteral("Ignora"), QString(), QStringLiteral("<script>window.close = function () {};</script>")));
    m_entorno.servidor().servir_html(QStringLiteral("/colgada"), pagina_html(QStringLiteral("Colgada")));
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), pagina_html(QStringLiteral("Otra")));

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(900, 600);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    Pestanas *tabs = navegador.pestanas();

    QWebEngineView *vista = navegador.nueva_pestana();
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(ruta)));
    if (!despues.isEmpty())
        QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(despues)));
    // The endless loop starts from a timer, in a later task of the page, so the script call itself
    // completes and the page hangs after it.
    if (ruta == QLatin1String("/colgada"))
        vista->page()->runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 0)"));
    // This tab is last and current when the one before it closes. It must end at position 1 and
    // still be current.
    QWebEngineView *otra = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/otra")));
    QCOMPARE(tabs->indexOf(vista), 1);

    // The view and its page are deleted during the test, so they are watched through guarded
    // pointers that turn null. indexOf() of a null widget is -1, so the later waits stay valid
    // after the deletion.
    QPointer<QWebEngineView> vista_viva(vista);
    QPointer<QWebEnginePage> pagina_viva(vista->page());
    QSignalSpy cierres(vista->page(), &QWebEnginePage::windowCloseRequested);
    QElapsedTimer reloj;
    bool quitada_en_la_senal = false;
    bool viva_en_la_senal = false;
    qint64 ms_en_la_senal = -1;
    // Receiver of the connection below. It is declared after the variables the lambda refers to
    // and so is destroyed before them, which cuts the connection while they still exist.
    QObject testigo;
    // Qt calls the slots of a signal in the order they were connected, and this one is added last,
    // on a tab already in place. It therefore sees what the window's own handling has done: the
    // tab is out, but the view and page must still be alive, as the page is in the middle of
    // emitting.
    connect(vista->page(), &QWebEnginePage::windowCloseRequested, &testigo, [&] {
        quitada_en_la_senal = tabs->indexOf(vista_viva) < 0;
        viva_en_la_senal = !vista_viva.isNull() && !pagina_viva.isNull();
        ms_en_la_senal = reloj.elapsed();
    });

    QWidget *boton = _boton_cerrar(tabs, 1);
    QVERIFY(boton);
    // Started just before the click, so the time measured is never shorter than the time since the
    // fallback's timer was set.
    reloj.start();
    QTest::mouseClick(boton, Qt::LeftButton);
    // The page is only asked: the tab is still there.
    QCOMPARE(tabs->indexOf(vista_viva), 1);

    QTRY_VERIFY_WITH_TIMEOUT(tabs->indexOf(vista_viva) < 0, 5000);
    // Either way it is the page's close request that removes the tab: its
    // own, or the engine's after the fallback asked for it.
    QCOMPARE(cierres.count(), 1);
    QVERIFY(quitada_en_la_senal);
    QVERIFY(viva_en_la_senal);
    // A page that does not close itself can go only through the timer. A request after 155 ms fits
    // that; one after 90 ms would mean that something else closed the tab.
    if (!se_cierra_sola)
        QVERIFY2(ms_en_la_senal >= 150, qPrintable(QString::number(ms_en_la_senal)));
    else if (ms_en_la_senal >= 140)
        // Seen this early the timer cannot have run; on a machine slow enough
        // to see it later the two cannot be told apart.
        qInfo("close request came after %lld ms: cannot tell it from the timer", ms_en_la_senal);
    QVERIFY(!navegador.pestanas()->paginas().contains(pagina_viva.data()));
    // The dashboard and the other tab are left.
    QCOMPARE(navegador.pestanas()->paginas().size(), 2);
    // The view is deleted in a later turn of the event loop, which these waits provide.
    QTRY_VERIFY(vista_viva.isNull());
    QTRY_VERIFY(pagina_viva.isNull());

    // Whatever of the two came second does nothing: the other tab stays.
    // A fixed wait, only to let the 150 ms timer run out.
    QTest::qWait(300);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->indexOf(otra), 1);
    QCOMPARE(tabs->currentIndex(), 1);
}

// The page calls window.close() with nobody clicking. Its request alone must take the tab out,
// while the view is still alive.
void PruebaNavegador::cierre_por_iniciativa_de_la_pagina()
{
    m_entorno.servidor().servir_html(QStringLiteral("/cierra"), pagina_html(QStringLiteral("Cierra")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    QWebEngineView *vista = navegador.nueva_pestana();
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/cierra"))));
    // One more tab, so that the closing one is neither the last nor the current.
    navegador.nueva_pestana();

    QPointer<QWebEngineView> vista_viva(vista);
    bool quitada_en_la_senal = false;
    QObject testigo;
    connect(vista->page(), &QWebEnginePage::windowCloseRequested, &testigo,
            [&] { quitada_en_la_senal = tabs->indexOf(vista_viva) < 0 && !vista_viva.isNull(); });
    QSignalSpy cierres(vista->page(), &QWebEnginePage::windowCloseRequested);

    // No close button and no timer: the page closes itself.
    vista->page()->runJavaScript(QStringLiteral("window.close()"));
    // The script runs in the page's process, so its request cannot arrive before this wait begins.
    QVERIFY(cierres.wait(10000));
    QVERIFY(quitada_en_la_senal);
    QCOMPARE(tabs->count(), 2);
    QTRY_VERIFY(vista_viva.isNull());
}

// Each row says who starts or disturbs the close, how the box about unsaved changes is answered,
// and whether the tab is still there afterwards. The "ventana" row ends before that last value is
// used, as no window is left to look at.
void PruebaNavegador::cierre_con_cambios_sin_guardar_data()
{
    QTest::addColumn<QString>("como");   // "boton", "pagina" (its own close, during its box) or "ventana"
    QTest::addColumn<QMessageBox::StandardButton>("respuesta");
    QTest::addColumn<bool>("queda");

    QTest::newRow("BotonYQuedarse") << QStringLiteral("boton") << QMessageBox::Cancel << true;
    QTest::newRow("BotonYSalir") << QStringLiteral("boton") << QMessageBox::Ok << false;
    QTest::newRow("LaPaginaSeCierraConSuCajaAbierta") << QStringLiteral("pagina") << QMessageBox::Ok << false;
    QTest::newRow("LaVentanaSeCierraConLaCajaAbierta") << QStringLiteral("ventana") << QMessageBox::Ok << false;
}

// A close is stopped by the page's box about unsaved changes, which runs an event loop of its own.
// The test acts from inside that loop, where timers, close requests and even the window's
// destruction can arrive, and checks that the view holding the box is not removed under it.
void PruebaNavegador::cierre_con_cambios_sin_guardar()
{
    QFETCH(QString, como);
    QFETCH(QMessageBox::StandardButton, respuesta);
    QFETCH(bool, queda);

    // A dashboard that keeps the window it opens, and an invoice form that
    // guards unsaved changes and closes itself on Escape.
    m_entorno.servidor().servir_html(QStringLiteral("/"),
                            pagina_html(QStringLiteral("Panel"), QString(), QStringLiteral(
                                "<script>window.abrir = function () { window.w = window.open('/factura'); };</script>")));
    // The engine shows a beforeunload box only on a page the user has interacted with, so the form
    // has a text box to type into. It covers the whole page, and a click anywhere lands in it.
    m_entorno.servidor().servir_html(QStringLiteral("/factura"),
                            pagina_html(QStringLiteral("Factura"),
                                        QStringLiteral("<textarea id=\"notas\" style=\"position:fixed;left:0;top:0;"
                                                       "width:100%;height:100%\"></textarea>"),
                                        QStringLiteral(
                                "<script>"
                                "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = ''; });"
                                "addEventListener('keydown', function (e) { if (e.key === 'Escape') window.close(); });"
                                "</script>")));

    // Held by pointer so that the "ventana" row can destroy the window while the box is open.
    auto navegador = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
    navegador->resize(900, 600);
    navegador->show();
    QVERIFY(QTest::qWaitForWindowExposed(navegador.get()));
    Pestanas *tabs = navegador->pestanas();
    auto *dashboard = tabs->dashboard();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
    // The form is opened by script and its handle kept in window.w. That lets the form close
    // itself with window.close(), and lets the test ask the dashboard later whether it sees the
    // form as closed.
    dashboard->page()->runJavaScript(QStringLiteral("abrir()"));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 2, 20000);
    auto *vista = tabs->vista(1);
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Factura"), 20000);
    // Real keys, not a value set by script: without a user gesture the engine would close the page
    // with no box.
    QVERIFY(_escribir(vista, QStringLiteral("abc")));

    QPointer<QWebEngineView> vista_viva(vista);
    QPointer<QWebEnginePage> pagina_viva(vista->page());
    bool en_la_caja = false;
    bool respondida = false;
    DialogoVisto visto;
    // The box is answered 400 ms after it shows: by then the 150 ms fallback
    // of the close button has run inside the box's own loop.
    responder_dialogo_al_aparecer(&visto, respuesta, 400, [&] {
        if (como == QLatin1String("pagina")) {
            // The page's close request arrives while its box is still open.
            emit vista_viva->page()->windowCloseRequested();
        } else if (como == QLatin1String("ventana")) {
            // Destroys the window from inside the box's loop, the hardest moment for it: the page
            // is still waiting for the answer.
            navegador.reset();
        }
        // Let the box's loop run what the close request or the window left
        // for it, as it would at its next turn: every posted event.
        QCoreApplication::processEvents();
        // The order matters: tabs is a plain pointer that dangles once the window is gone, so the
        // window is tested before indexOf() is called through it.
        en_la_caja = vista_viva && tabs && navegador && tabs->indexOf(vista_viva) == 1;
        respondida = true;
    });

    // In the "pagina" row Escape makes the form call window.close() itself, so the close button
    // plays no part in opening the box.
    if (como == QLatin1String("pagina"))
        QTest::keyClick(vista->focusProxy(), Qt::Key_Escape);
    else
        QTest::mouseClick(_boton_cerrar(tabs, 1), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(respondida, 20000);
    QVERIFY(visto.visto);
    // No modal widget left means that the box has closed and its loop is over.
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);

    // This branch must return before the code below, which uses tabs, now belonging to a destroyed
    // window.
    if (como == QLatin1String("ventana")) {
        // Page and view go once the box has returned, on the profile that
        // outlives them (failOnWarning catches a page left on it).
        QTRY_VERIFY(vista_viva.isNull());
        QTRY_VERIFY(pagina_viva.isNull());
        // Replaces the profile here, inside the row, so that a page still alive on the old one
        // shows up in this test and not in a later one.
        m_entorno.rehacer_perfil();
        return;
    }

    // Nothing was removed under the box.
    QVERIFY(en_la_caja);
    if (queda) {
        // A fixed wait, only to show that nothing removes the tab later.
        QTest::qWait(300);
        QCOMPARE(tabs->indexOf(vista_viva), 1);
        // The page is still usable, not merely present: "d" joins the "abc" typed before, and the
        // helper waits for "abcd".
        QVERIFY(_escribir(vista, QStringLiteral("d")));
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.w.closed")).toBool(), false);
    } else {
        QTRY_VERIFY(tabs->indexOf(vista_viva) < 0);
        QCOMPARE(tabs->count(), 1);
        QTRY_VERIFY(vista_viva.isNull());
        QTRY_VERIFY(pagina_viva.isNull());
        // The dashboard sees its window closed.
        QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.w.closed")));
    }
}

// Tries the ways a tab can go, by position, by view and by the page's own close request, on a
// window that has only the dashboard.
void PruebaNavegador::ultima_pestana_nunca_se_quita()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    auto *dashboard = tabs->dashboard();
    QVERIFY(cargar_sincrono(dashboard, QUrl(m_entorno.servidor().base())));
    QPointer<QWebEngineView> viva(dashboard);

    navegador.pestanas()->cerrar(0);
    navegador.pestanas()->quitar(dashboard);
    QCOMPARE(tabs->count(), 1);

    // Its page may close itself (one entry of history): the tab stays.
    QSignalSpy cierres(dashboard->page(), &QWebEnginePage::windowCloseRequested);
    dashboard->page()->runJavaScript(QStringLiteral("window.close()"));
    QVERIFY(cierres.wait(10000));
    // Delivers pending deferred deletions now. If one of the calls above had scheduled the
    // dashboard's deletion, the guarded pointer would turn null here instead of after the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!viva.isNull());
    QCOMPARE(tabs->dashboard(), dashboard);
    QCOMPARE(navegador.pestanas()->paginas().size(), 1);
}

void PruebaNavegador::dashboard_no_se_quita()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    auto *dashboard = tabs->dashboard();
    QVERIFY(cargar_sincrono(dashboard, QUrl(m_entorno.servidor().base())));
    // A second tab, so that what protects the dashboard here is its position and not its being the
    // last one.
    navegador.nueva_pestana();
    QPointer<QWebEngineView> viva(dashboard);

    // With other tabs open, the dashboard closing itself still keeps its tab:
    // whatever is aimed at the dashboard looks at position 0.
    QSignalSpy cierres(dashboard->page(), &QWebEnginePage::windowCloseRequested);
    dashboard->page()->runJavaScript(QStringLiteral("window.close()"));
    QVERIFY(cierres.wait(10000));
    // The direct removal is tried as well as the page's own request, and both have to leave
    // position 0 alone.
    navegador.pestanas()->quitar(dashboard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->dashboard(), dashboard);
    QVERIFY(!viva.isNull());
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));
}

// Signals and removals that concern a view outside the tab widget must leave the tabs as they are.
// That covers a view that was never added, a null one and one already removed.
void PruebaNavegador::vista_ajena()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    QWebEngineView *propia = navegador.nueva_pestana();
    // A local object, so code that scheduled its deletion or took ownership of it would clash with
    // its end at the closing brace.
    QWebEngineView ajena;

    Q_EMIT ajena.titleChanged(QStringLiteral("Ajena"));
    // Only the icon not being null matters here; its pixels are never looked at.
    Q_EMIT ajena.iconChanged(QIcon(QPixmap::fromImage(QImage(16, 16, QImage::Format_ARGB32))));
    navegador.pestanas()->quitar(&ajena);
    navegador.pestanas()->quitar(nullptr);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Cargando..."));
    QVERIFY(tabs->tabIcon(1).isNull());

    // A view already removed is no longer in the tab widget either.
    QPointer<QWebEngineView> quitada(propia);
    navegador.pestanas()->quitar(propia);
    QCOMPARE(tabs->count(), 1);
    // The removed view is still alive, as its deletion waits for the event loop, so it can still
    // emit. A handler that did not check the position of an unknown view might put the late title
    // on another tab.
    Q_EMIT propia->titleChanged(QStringLiteral("Tarde"));
    navegador.pestanas()->quitar(propia);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabToolTip(0).contains(QStringLiteral("Tarde")), false);
    QTRY_VERIFY(quitada.isNull());
}

// The menu bar shows in one case of four: the menu has been read and the current tab is not the
// dashboard.
void PruebaNavegador::cambio_pestana_data()
{
    QTest::addColumn<bool>("menu_listo");
    QTest::addColumn<int>("posicion");
    QTest::addColumn<bool>("visible");

    QTest::newRow("SinMenuEnElDashboard") << false << 0 << false;
    QTest::newRow("SinMenuEnOtra") << false << 1 << false;
    QTest::newRow("ConMenuEnElDashboard") << true << 0 << false;
    QTest::newRow("ConMenuEnOtra") << true << 1 << true;
}

void PruebaNavegador::cambio_pestana()
{
    QFETCH(bool, menu_listo);
    QFETCH(int, posicion);
    QFETCH(bool, visible);

    // The menu service has to answer before the window is built; without it the reading ends with
    // no menu.
    if (menu_listo)
        _servir_menu(m_entorno.servidor());
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QVERIFY(_esperar_lectura(navegador));
    QCOMPARE(navegador.barra_menu()->listo(), menu_listo);
    navegador.nueva_pestana();
    navegador.nueva_pestana();
    // Starts from another tab, because setting the index that is already current emits no change
    // and the rule would not run: for position 0 it starts at 2, for position 1 at 0.
    navegador.pestanas()->setCurrentIndex(posicion == 0 ? 2 : 0);
    // A foreign title, so that finding the program's title afterwards proves that the change of
    // tab set it again.
    navegador.setWindowTitle(QStringLiteral("otro"));

    navegador.pestanas()->setCurrentIndex(posicion);
    QCOMPARE(!navegador.menuBar()->isHidden(), visible);
    QCOMPARE(navegador.windowTitle(), TITULO);
}

void PruebaNavegador::quitar_la_actual_reaplica_la_regla()
{
    _servir_menu(m_entorno.servidor());
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QVERIFY(_esperar_lectura(navegador));
    QVERIFY(navegador.barra_menu()->listo());
    Pestanas *tabs = navegador.pestanas();
    QWebEngineView *a = navegador.nueva_pestana();
    QWebEngineView *b = navegador.nueva_pestana();
    // Goes through the dashboard first, so the bar is hidden there and the move to position 2 has
    // to show it again.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(2);
    QVERIFY(!navegador.menuBar()->isHidden());

    // Removing the current tab makes another one current; the rule runs again.
    navegador.pestanas()->quitar(b);
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(!navegador.menuBar()->isHidden());
    navegador.pestanas()->quitar(a);
    // Only the dashboard is left, so the bar hides with no one having chosen that tab.
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(navegador.menuBar()->isHidden());
}

// A file sent as an attachment must land in the download folder under its own name, byte for byte,
// with no dialog shown.
void PruebaNavegador::descarga_sin_preguntar()
{
    m_entorno.almacen().desviar_home();
    // The profile takes its download folder from the home folder it is made in.
    m_entorno.rehacer_perfil();
    QByteArray contenido("numero;importe\n1;10,50\n");
    // A zero byte and two bytes that are not valid UTF-8 follow the text, so a download cut at the
    // zero or converted as text would not match.
    contenido.append('\0').append("\xff\xfe fin\n", 7);
    RespuestaHttp fichero;
    fichero.tipo = "application/octet-stream";
    fichero.cuerpo = contenido;
    // The attachment header makes the engine download the file instead of showing it, and gives
    // the name the file must have on disk.
    fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"informe.csv\"");
    m_entorno.servidor().servir(QStringLiteral("/descarga"), fichero);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineProfile *perfil = navegador.perfil();
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Stops the test before anything is written if the download folder is not inside the test's
    // own storage.
    QVERIFY2(carpeta.startsWith(m_entorno.almacen().ruta()), qPrintable(carpeta));
    QCOMPARE(QDir::cleanPath(perfil->downloadPath()), QDir::cleanPath(carpeta));

    // The spy has to exist before the tab starts loading, or the request could go unseen.
    QSignalSpy pedidas(perfil, &QWebEngineProfile::downloadRequested);
    navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/descarga")));
    QVERIFY(pedidas.wait(20000));
    auto *descarga = pedidas.at(0).at(0).value<QWebEngineDownloadRequest *>();
    QVERIFY(descarga);
    QTRY_VERIFY_WITH_TIMEOUT(descarga->isFinished(), 20000);
    // Finished also covers a cancelled or interrupted download; only this state means that the
    // file is complete.
    QCOMPARE(descarga->state(), QWebEngineDownloadRequest::DownloadCompleted);
    QCOMPARE(QDir::cleanPath(descarga->downloadDirectory()), QDir::cleanPath(carpeta));
    QCOMPARE(descarga->downloadFileName(), QStringLiteral("informe.csv"));

    QFile escrito(QDir(carpeta).filePath(QStringLiteral("informe.csv")));
    QVERIFY(escrito.open(QIODevice::ReadOnly));
    QCOMPARE(escrito.readAll(), contenido);

    // Nobody was asked anything.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Looks through the top-level windows too, since a dialog that is not modal would not show up
    // in the check above.
    for (QWidget *ventana : QApplication::topLevelWidgets())
        QVERIFY2(!(qobject_cast<QDialog *>(ventana) && ventana->isVisible()), qPrintable(ventana->windowTitle()));
}

void PruebaNavegador::pdf_en_el_visor()
{
    QByteArray pdf;
    {
        // The inner block ends the painter first, then the writer and the buffer, in reverse order
        // of declaration. Only when painting has ended is the document complete in the byte array.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter escritor(&buffer);
        QPainter pintor(&escritor);
        pintor.drawText(100, 100, QStringLiteral("Factura 1"));
    }
    QVERIFY(pdf.startsWith("%PDF"));
    RespuestaHttp documento;
    documento.tipo = "application/pdf";
    documento.cuerpo = pdf;
    m_entorno.servidor().servir(QStringLiteral("/factura.pdf"), documento);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QSignalSpy pedidas(navegador.perfil(), &QWebEngineProfile::downloadRequested);
    QWebEngineView *vista = navegador.nueva_pestana();
    QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/factura.pdf"))));
    // Shown in the tab, not handed to the downloads.
    QCOMPARE(vista->url(), m_entorno.servidor().url(QStringLiteral("/factura.pdf")));
    QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->tabText(1), QStringLiteral("factura.pdf"), 20000);
    // Checked last, when the tab already carries the document's name, so a download started in
    // place of the viewer would have been counted by now.
    QCOMPARE(pedidas.count(), 0);
}

// The lists name tabs by their position before the drag, in the order expected afterwards.
void PruebaNavegador::arrastre_data()
{
    QTest::addColumn<int>("desde");
    QTest::addColumn<QString>("hasta");     // "izquierda" (past the bar's start) or "derecha" (past the last tab)
    QTest::addColumn<QList<int>>("orden");  // resulting order, as positions before the drag

    QTest::newRow("DashboardNoSeArrastra") << 0 << QStringLiteral("derecha") << QList<int>{0, 1, 2, 3};
    // Tab 3 is pulled beyond the start of the bar but stops at position 1, behind the dashboard,
    // and pushes tabs 1 and 2 one place to the right.
    QTest::newRow("LaUltimaNoPasaDelante") << 3 << QStringLiteral("izquierda") << QList<int>{0, 3, 1, 2};
    QTest::newRow("LaSegundaNoPasaDelante") << 1 << QStringLiteral("izquierda") << QList<int>{0, 1, 2, 3};
    // Tab 1 goes to the end, and tabs 2 and 3 move up one place each.
    QTest::newRow("OtrasSeReordenan") << 1 << QStringLiteral("derecha") << QList<int>{0, 2, 3, 1};
}

// Drags a tab with simulated mouse events in small steps and checks the dashboard's place at each
// of them, not only at the end. A tab that went in front for a moment and was put back would fail.
void PruebaNavegador::arrastre()
{
    QFETCH(int, desde);
    QFETCH(QString, hasta);
    QFETCH(QList<int>, orden);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(1000, 600);
    // The bar needs its real layout, as the drag starts and ends at coordinates taken from the
    // tabs' rectangles.
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    Pestanas *tabs = navegador.pestanas();
    navegador.nueva_pestana();
    navegador.nueva_pestana();
    navegador.nueva_pestana();
    // Makes the tabs differ in width, so that swaps happen between unequal neighbours.
    tabs->setTabText(2, QStringLiteral("Otra mas larga"));
    const QList<QWidget *> antes = _orden(tabs);
    QWidget *dashboard = antes.at(0);
    QTabBar *barra = tabs->tabBar();

    // Turns positions into widgets: {0, 3, 1, 2} becomes the widgets that stood at 0, 3, 1 and 2
    // before the drag.
    QList<QWidget *> esperado;
    for (int i : orden)
        esperado.append(antes.at(i));

    QSignalSpy movidas(barra, &QTabBar::tabMoved);
    const QPoint inicio = barra->tabRect(desde).center();
    // Both ends lie 40 pixels outside the tabs, so the drag passes over every tab on its way.
    const int x_final = hasta == QLatin1String("izquierda") ? -40 : barra->tabRect(barra->count() - 1).right() + 40;
    QTest::mousePress(barra, Qt::LeftButton, {}, inicio);
    // The sign gives the direction and the loop's condition follows it. From x = 150 to the left
    // the moves go to 150, 145, 140 and so on down to -40.
    const int paso = x_final > inicio.x() ? 5 : -5;
    for (int x = inicio.x(); paso > 0 ? x <= x_final : x >= x_final; x += paso) {
        QTest::mouseMove(barra, QPoint(x, inicio.y()));
        // At every moment of the drag the dashboard stands first.
        QCOMPARE(tabs->dashboard(), dashboard);
    }
    QTest::mouseRelease(barra, Qt::LeftButton, {}, QPoint(x_final, inicio.y()));

    // The bar may still be settling the dropped tab after the release, so the final order is
    // awaited.
    QTRY_COMPARE(_orden(tabs), esperado);
    // Each move reports the position a tab left and the one it took. Neither may be 0, or the
    // dashboard would have been moved, even if a second move had put it back.
    for (const QList<QVariant> &movida : std::as_const(movidas)) {
        QVERIFY(movida.at(0).toInt() != 0);
        QVERIFY(movida.at(1).toInt() != 0);
    }
    QCOMPARE(tabs->tabText(0), QStringLiteral("DASHBOARD"));
    QCOMPARE(_boton_cerrar(tabs, 0), nullptr);
    // The three new tabs had left the last one current. Pressing on the dashboard must still
    // select it, although it cannot be dragged.
    if (desde == 0)
        QCOMPARE(tabs->currentIndex(), 0);
}

// Records the end of every view, page and profile by name to check their order: views and pages go
// with the window, the profile after them. Deleting a profile while a page still uses it is what
// this order prevents.
void PruebaNavegador::destruccion_ordenada()
{
    m_entorno.servidor().servir_html(QStringLiteral("/a"), pagina_html(QStringLiteral("A")));
    QStringList destruidos;
    QObject testigo;
    // The name is captured by value because the parameter is gone when the signal comes. The
    // object itself is not touched, as it is already being destroyed when it emits.
    auto anotar = [&](QObject *objeto, const QString &nombre) {
        connect(objeto, &QObject::destroyed, &testigo, [&destruidos, nombre] { destruidos.append(nombre); });
    };

    auto navegador = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
    QPointer<QWebEngineProfile> perfil(navegador->perfil());
    QWebEngineView *quitada = navegador->nueva_pestana(QUrl(m_entorno.servidor().base() + QStringLiteral("/a")));
    QWebEngineView *abierta = navegador->nueva_pestana(QUrl(m_entorno.servidor().base() + QStringLiteral("/a")));
    // Waits for the last tab's page, so that the window is destroyed with a loaded page and not
    // only with empty ones.
    QTRY_COMPARE_WITH_TIMEOUT(navegador->pestanas()->tabText(2), QStringLiteral("A"), 20000);
    auto *dashboard = navegador->pestanas()->dashboard();
    for (QWebEngineView *vista : {dashboard, quitada, abierta}) {
        anotar(vista, QStringLiteral("vista"));
        anotar(vista->page(), QStringLiteral("pagina"));
    }
    anotar(perfil, QStringLiteral("perfil"));

    // One tab removed whose view and page still wait for the event loop when
    // the window goes.
    navegador->pestanas()->quitar(quitada);
    // Removing the tab has deleted nothing yet, which leaves its view and page pending for the
    // next step.
    QCOMPARE(destruidos, QStringList());
    navegador.reset();

    // Every view goes with the window, each page with its view; the profile
    // is not the window's, and goes after them when its owner lets it go.
    QVERIFY(!perfil.isNull());
    // Counted right after the window is destroyed, with no turn of the event loop in between. The
    // removed view must therefore have gone with the window, and not have been left to its pending
    // deletion.
    QCOMPARE(destruidos.count(QStringLiteral("vista")), 3);
    QCOMPARE(destruidos.count(QStringLiteral("pagina")), 3);
    m_entorno.rehacer_perfil();
    QVERIFY(perfil.isNull());
    // Three views, three pages and one profile.
    QCOMPARE(destruidos.size(), 7);
    QCOMPARE(destruidos.constLast(), QStringLiteral("perfil"));
}

// Creates the application object and runs the slots of the class. As the class is declared in a
// source file and not in a header, its generated meta-object code has to be included after it.
QTEST_MAIN(PruebaNavegador)
#include "prueba_navegador.moc"
