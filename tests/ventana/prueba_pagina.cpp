/*
 * Qt Test cases for the launcher's web page class: the Spanish texts of its actions, the tabs it
 * opens for new windows, its context menus, and which permission requests it grants. Before each
 * data row `init` starts two local servers with the same pages, and `cleanup` takes them down, so
 * rows share no server state. The tests then build a window of tabs on the environment's profile,
 * load a local page, and act through injected scripts or real mouse events. Results come back
 * through signal spies, tab texts and values read from the page. Because the engine answers
 * asynchronously, the tests wait for a state before they act on it or check it.
 */
#include "util/entorno.h"
#include "util/paginas.h"
#include "util/pestanas_solas.h"
#include "ventana/pagina.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// A link that covers the whole page, so that any click lands on it.
QString _enlace(const QString &destino, const QString &atributos = QString())
{
    // The two-argument `arg` fills both marks in one pass, so a `%1` or `%2` inside `destino`
    // would not be replaced again. The `%` signs of the CSS are left alone because no digit
    // follows them.
    return QStringLiteral("<a id=\"enlace\" href=\"%1\" %2 style=\"position:fixed;left:0;top:0;"
                          "width:100%;height:100%;display:block\">enlace</a>")
        .arg(destino, atributos);
}

// An opener page that records each window it asks for, and the text of the
// last tab once the real page class has answered; everything else is the
// real page class.
class PaginaRegistro : public PaginaTalvora
{
public:
    // The callback given to the base class keeps the raw `ventana` pointer and adds a tab to it on
    // demand, so the window must outlive this page.
    PaginaRegistro(QWebEngineProfile *perfil, const Ajustes &ajustes, PestanasSolas *ventana)
        : PaginaTalvora(perfil, ajustes,
                        ventana->pestanas()->enlaces([ventana] { return ventana->nueva_pestana(); }))
        , _ventana(ventana)
    {
        // Connected after the class's own answer, so it runs after it.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &peticion) {
            // One entry goes into each list per request, so the same index in both speaks of the
            // same window. The text is read at `count() - 1` because the new tab is expected at
            // the end.
            destinos.append(peticion.destination());
            Pestanas *tabs = _ventana->pestanas();
            textos_al_crear.append(tabs->tabText(tabs->count() - 1));
        });
    }

    // Whole lists are kept, not just the last value, so that comparing them with a list of one
    // element also fails when a page asks twice.
    QList<QWebEngineNewWindowRequest::DestinationType> destinos;
    QStringList textos_al_crear;

private:
    // Not owned; it is the same window the base class's callback uses.
    PestanasSolas *_ventana;
};

// The page's context menu, opened by a right click at `punto` as the user
// opens it; null when none came.
QMenu *_menu_contextual(QWebEngineView *vista, const QPoint &punto)
{
    // Mouse events have to go to the focus proxy, the inner widget that takes the view's input,
    // and not to the view itself. Callers first wait until it exists, since the view has none at
    // the start.
    QTest::mouseClick(vista->focusProxy(), Qt::RightButton, {}, punto);
    // The cast gives null for a popup that is not a menu, so such a popup does not end the wait.
    // The menu returned is not the caller's to delete, only to close.
    const auto menu = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    return QTest::qWaitFor([&] { return menu() != nullptr; }, 10000) ? menu() : nullptr;
}

// The texts of a menu's entries, separators left out.
QStringList _textos(const QMenu *menu)
{
    // Texts are copied as written, with their `&` marks, so they can be compared with the table
    // exactly and stay usable after the menu has closed.
    QStringList textos;
    for (QAction *accion : menu->actions()) {
        if (!accion->isSeparator())
            textos.append(accion->text());
    }
    return textos;
}

// One of the Spanish texts the launcher gives the engine's actions.
bool _en_espanol(const QString &texto)
{
    // The whole string is compared, mnemonic mark included: the same words with the `&` on another
    // letter do not match.
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES)
        if (texto == QLatin1String(fila.texto))
            return true;
    return false;
}

// Waits until the page has laid out the covering link, so that a click goes
// to it.
bool _enlace_listo(QWebEnginePage *pagina)
{
    // The point (20, 20) is the one the tests click. `elementFromPoint` gives null while nothing
    // is laid out there, and `!!e &&` turns that into a plain false, so the wait goes on.
    return esperar_js(pagina, QStringLiteral("(function () { var e = document.elementFromPoint(20, 20);"
                                             " return !!e && e.id === 'enlace'; })()"));
}

// A script that makes the request named `peticion` and leaves 'concedido' or
// 'denegado' in window.__r.
QString _script_permiso(const QString &peticion)
{
    // Both outcomes of the promise set `window.__r`, so a wait for it ends either way. The tracks
    // are stopped at once to let go of the devices. An error other than a denial keeps its name,
    // so it matches neither expected word and shows up in the failed comparison.
    const QString medios = QStringLiteral(
        "navigator.mediaDevices.getUserMedia(%1).then("
        "  function (s) { s.getTracks().forEach(function (t) { t.stop(); }); window.__r = 'concedido'; },"
        "  function (e) { window.__r = e.name === 'NotAllowedError' ? 'denegado' : 'error: ' + e.name; });");
    QString script;
    // A name not listed here falls through to the notifications request, so a misspelt one would
    // test the wrong permission. In that last branch an answer of 'default' is stored as it is and
    // matches neither expected word.
    if (peticion == QLatin1String("camara"))
        script = medios.arg(QStringLiteral("{video: true}"));
    else if (peticion == QLatin1String("microfono"))
        script = medios.arg(QStringLiteral("{audio: true}"));
    else if (peticion == QLatin1String("ambos"))
        script = medios.arg(QStringLiteral("{audio: true, video: true}"));
    else if (peticion == QLatin1String("ubicacion"))
        // Granted, the answer is a position or, without a location service
        // here, another error than PERMISSION_DENIED.
        script = QStringLiteral(
            "navigator.geolocation.getCurrentPosition("
            "  function () { window.__r = 'concedido'; },"
            "  function (e) { window.__r = e.code === e.PERMISSION_DENIED ? 'denegado' : 'concedido'; },"
            "  {timeout: 5000});");
    else
        script = QStringLiteral(
            "Notification.requestPermission().then(function (r) {"
            "  window.__r = r === 'granted' ? 'concedido' : r === 'denied' ? 'denegado' : r; });");
    // The request is only started by this script; its answer comes later, in `window.__r`. Callers
    // must poll for that variable and not use the script's own result.
    return script;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the `_data` slot that shares its name.
// `init` and `cleanup` run around every row, not just around every test.
class PruebaPagina : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acciones_data();
    void acciones();
    void acciones_fuera_de_la_tabla();
    void acciones_en_pagina_abierta();
    void ventanas_nuevas_data();
    void ventanas_nuevas();
    void menu_contextual();
    void menu_de_un_campo();
    void origen_servidor_data();
    void origen_servidor();
    void permisos_data();
    void permisos();
    void permisos_en_cada_arranque_data();
    void permisos_en_cada_arranque();

private:
    // One object for the whole run, prepared and withdrawn again around each row.
    EntornoVentana m_entorno;
    // Null outside the span between `init` and `cleanup`, so the `_data` slots, which run before
    // `init`, must not use it.
    std::unique_ptr<ServidorPaginas> m_otro_puerto;
};

void PruebaPagina::init()
{
    // A failed check here keeps the test itself from running, so the tests can count on both
    // servers listening.
    QVERIFY(m_entorno.preparar());
    m_otro_puerto = std::make_unique<ServidorPaginas>();
    QVERIFY(m_otro_puerto->escuchar());
    // Both servers offer the same paths. A request denied on the other port is therefore denied
    // for its origin, and not because the page was missing there.
    for (ServidorPaginas *servidor : {&m_entorno.servidor(), m_otro_puerto.get()}) {
        servidor->servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel")));
        servidor->servir_html(QStringLiteral("/destino"), pagina_html(QStringLiteral("Destino")));
        servidor->servir_html(QStringLiteral("/permiso"), pagina_html(QStringLiteral("Permiso")));
    }
}

void PruebaPagina::cleanup()
{
    // The windows and pages are locals of the tests, so they are already gone when the servers and
    // the profile are taken down.
    m_otro_puerto.reset();
    m_entorno.retirar();
}

void PruebaPagina::acciones_data()
{
    QTest::addColumn<int>("accion");
    QTest::addColumn<QString>("texto");

    // The enum's own names become the row names, so a failure names the action, for example
    // `Copy`, and not a number.
    const QMetaEnum nombres = QMetaEnum::fromType<QWebEnginePage::WebAction>();
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES)
        QTest::newRow(nombres.valueToKey(fila.accion)) << int(fila.accion) << QString::fromLatin1(fila.texto);
}

void PruebaPagina::acciones()
{
    QFETCH(int, accion);
    QFETCH(QString, texto);

    // Plain ASCII the menus show as written: printable, and at most one
    // mnemonic mark, on a letter.
    QVERIFY(!texto.isEmpty());
    // The range 0x20 to 0x7e leaves out control characters and accented letters; a text with an
    // "ñ" (0xf1) would fail here.
    for (const QChar c : texto)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(texto));
    // The first and last positions are equal when there is a single mark, and also when there is
    // none, since both are then -1. A doubled "&&" gives two positions and fails.
    const qsizetype marca = texto.indexOf(QLatin1Char('&'));
    QVERIFY2(marca == texto.lastIndexOf(QLatin1Char('&')), qPrintable(texto));
    // The length is checked first, so a mark at the very end fails the test instead of reading
    // past the text.
    if (marca >= 0)
        QVERIFY2(marca + 1 < texto.size() && texto.at(marca + 1).isLetter(), qPrintable(texto));
    // The editing commands and the saving of the page are reached by their
    // letter, as in the engine's own menus; no other action takes a key.
    const QList<int> con_tecla = {QWebEnginePage::Cut,  QWebEnginePage::Copy,      QWebEnginePage::Paste,
                                  QWebEnginePage::Undo, QWebEnginePage::Redo,      QWebEnginePage::SelectAll,
                                  QWebEnginePage::SavePage};
    // The equality works both ways: a listed action without a letter fails, and so does an
    // unlisted action that has one.
    QCOMPARE(!QKeySequence::mnemonic(texto).isEmpty(), con_tecla.contains(accion));
    // One row per action: a second one would overwrite the first.
    int filas = 0;
    // Each comparison adds 0 or 1, so the sum is the number of rows for this action.
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES)
        filas += fila.accion == accion;
    QCOMPARE(filas, 1);

    // Every tab's page carries the text, the dashboard's included.
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *otra = ventana.nueva_pestana();
    // The dashboard and a tab added afterwards are both checked, since each has a page of its own
    // with its own actions.
    for (QWebEngineView *vista : {ventana.pestanas()->dashboard(), otra}) {
        QAction *a = vista->page()->action(QWebEnginePage::WebAction(accion));
        QVERIFY(a);
        QCOMPARE(a->text(), texto);
    }
}

void PruebaPagina::acciones_fuera_de_la_tabla()
{
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    QWebEnginePage *propia = ventana.pestanas()->dashboard()->page();
    // A plain page on the same profile supplies the engine's texts for comparison, so none has to
    // be written here and the test holds in whatever language the engine uses.
    QWebEnginePage sin_traducir(ventana.perfil());

    QList<int> en_la_tabla;
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES)
        en_la_tabla.append(fila.accion);
    const QMetaEnum nombres = QMetaEnum::fromType<QWebEnginePage::WebAction>();
    // Starting at 0 leaves out `NoWebAction`, which is -1.
    for (int i = 0; i < QWebEnginePage::WebActionCount; ++i) {
        // Only what no menu of the window shows keeps the engine's text:
        // closing the page and the rich-text commands, from ToggleBold on.
        const bool sin_menu = i == QWebEnginePage::RequestClose || i >= QWebEnginePage::ToggleBold;
        // The `!=` between two booleans is an exclusive or: each action must either be in the
        // table or count as having no menu, never both and never neither. An action that a newer
        // engine adds past `ToggleBold` counts as having no menu.
        QVERIFY2(en_la_tabla.contains(i) != sin_menu, nombres.valueToKey(i));
        if (en_la_tabla.contains(i))
            continue;
        const auto accion = QWebEnginePage::WebAction(i);
        QAction *a = propia->action(accion);
        QAction *b = sin_traducir.action(accion);
        QVERIFY2(a && b, nombres.valueToKey(i));
        QVERIFY2(a->text() == b->text(), nombres.valueToKey(i));
    }
}

void PruebaPagina::acciones_en_pagina_abierta()
{
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *dashboard = ventana.pestanas()->dashboard();
    // The dashboard needs a real address first, because the script below opens the relative path
    // '/destino', which is resolved against it.
    QVERIFY(cargar_sincrono(dashboard, QUrl(m_entorno.servidor().base())));

    // Ending on `true` gives the script a plain value as its result in place of the window object
    // that `window.open` returns.
    evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.open('/destino'); true"));
    // The dashboard is tab 0, so the count goes from 1 to 2 and the opened page is found at index
    // 1.
    QTRY_COMPARE_WITH_TIMEOUT(ventana.pestanas()->count(), 2, 20000);
    QWebEnginePage *abierta = ventana.pestanas()->vista(1)->page();
    // A page opened by the engine's request must also be of the launcher's class; otherwise it
    // would lack the Spanish texts.
    QVERIFY(qobject_cast<PaginaTalvora *>(abierta));
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES) {
        QAction *a = abierta->action(fila.accion);
        QVERIFY(a);
        QCOMPARE(a->text(), QString::fromLatin1(fila.texto));
    }
}

void PruebaPagina::ventanas_nuevas_data()
{
    QTest::addColumn<QString>("atributos");   // of the covering link
    QTest::addColumn<QString>("script");      // opens the window when not empty
    QTest::addColumn<int>("modificadores");   // of the click on the link otherwise
    QTest::addColumn<int>("tipo");
    QTest::addColumn<bool>("con_opener");

    // A plain `window.open` leaves the new page a reference to its opener, so `con_opener` is true
    // for the script rows.
    QTest::newRow("WindowOpenSinGesto")
        << QString() << QStringLiteral("window.open('/destino'); true") << int(Qt::NoModifier)
        << int(QWebEngineNewWindowRequest::InNewTab) << true;
    // Giving a width and a height makes the engine ask for a dialog instead of a tab; the launcher
    // must answer both with a tab.
    QTest::newRow("WindowOpenConMedidas")
        << QString() << QStringLiteral("window.open('/destino', 'informe', 'width=300,height=200'); true")
        << int(Qt::NoModifier) << int(QWebEngineNewWindowRequest::InNewDialog) << true;
    // A link with `target="_blank"` and no `rel` implies `noopener`, so the new page sees a null
    // `window.opener`.
    QTest::newRow("EnlaceAVentanaNueva")
        << QStringLiteral("target=\"_blank\"") << QString() << int(Qt::NoModifier)
        << int(QWebEngineNewWindowRequest::InNewTab) << false;
    QTest::newRow("ClicConMayusculas")
        << QString() << QString() << int(Qt::ShiftModifier) << int(QWebEngineNewWindowRequest::InNewWindow) << false;
    QTest::newRow("PestanaEnSegundoPlano")
        << QString() << QString() << int(Qt::ControlModifier) << int(QWebEngineNewWindowRequest::InNewBackgroundTab)
        << false;
}

void PruebaPagina::ventanas_nuevas()
{
    QFETCH(QString, atributos);
    QFETCH(QString, script);
    QFETCH(int, modificadores);
    QFETCH(int, tipo);
    QFETCH(bool, con_opener);

    // The page is served anew for each row because the link's attributes change with it.
    m_entorno.servidor().servir_html(QStringLiteral("/origen"),
                            pagina_html(QStringLiteral("Origen"), _enlace(QStringLiteral("/destino"), atributos)));
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = ventana.pestanas();
    // With two tabs and the first one current, the possible outcomes differ: a tab placed beside
    // the current one would get index 1, one placed at the end gets 2, and one left in the
    // background would keep index 0 current.
    ventana.nueva_pestana();
    tabs->setCurrentIndex(0);

    // The order of declaration matters when the test ends: the view is destroyed first, then the
    // page, and last the window that the page still points to.
    PaginaRegistro abridora(ventana.perfil(), m_entorno.ajustes(), &ventana);
    QWebEngineView vista;
    vista.setPage(&abridora);
    vista.resize(400, 300);
    vista.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vista));
    QVERIFY(cargar_sincrono(&vista, m_entorno.servidor().url(QStringLiteral("/origen"))));

    // The spy is made before the window is asked for. The signal may already have come by the time
    // the wait is reached, and `wait` sees only later ones, which is why the count is tested
    // first.
    QSignalSpy pedidas(&abridora, &QWebEnginePage::newWindowRequested);
    if (!script.isEmpty()) {
        // A script run from outside the page: no user gesture.
        QVERIFY(evaluar_js_sincrono(&abridora, script).toBool());
    } else {
        // The link must be under the click point, the input widget must exist and the page must be
        // handling the mouse; a click sent before that could be lost.
        QVERIFY(_enlace_listo(&abridora));
        QTRY_VERIFY(vista.focusProxy());
        QVERIFY(raton_atendido(&vista));
        QTest::mouseClick(vista.focusProxy(), Qt::LeftButton, Qt::KeyboardModifiers(modificadores), QPoint(20, 20));
    }

    // The tab comes with the page's request for a window.
    QVERIFY(pedidas.count() > 0 || pedidas.wait(20000));
    // Two tabs were there before, so a single request makes three. No wait is needed: the slots
    // run in order of connection, and the spy, connected last, counts after the tab has been made.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(abridora.destinos, QList<QWebEngineNewWindowRequest::DestinationType>{
                                    QWebEngineNewWindowRequest::DestinationType(tipo)});
    // Read while the request was being answered, this is the text a tab carries before its page
    // has a title; further down it turns into "Destino".
    QCOMPARE(abridora.textos_al_crear, QStringList{QStringLiteral("Cargando...")});
    // At the end and current, whatever the kind of window.
    QCOMPARE(tabs->currentIndex(), 2);
    QWebEngineView *nueva = ventana.pestanas()->vista(2);
    QVERIFY(ventana.pestanas()->paginas().contains(nueva->page()));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(2), QStringLiteral("Destino"), 20000);
    QCOMPARE(nueva->url(), m_entorno.servidor().url(QStringLiteral("/destino")));
    // Asked only after the title has arrived, so that the script runs in the destination page and
    // not in the empty document that comes before it.
    QCOMPARE(evaluar_js_sincrono(nueva->page(), QStringLiteral("window.opener !== null")).toBool(), con_opener);
}

void PruebaPagina::menu_contextual()
{
    m_entorno.servidor().servir_html(QStringLiteral("/origen"),
                            pagina_html(QStringLiteral("Origen"), _enlace(QStringLiteral("/destino"))));
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    ventana.resize(800, 600);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    Pestanas *tabs = ventana.pestanas();
    QWebEngineView *vista = ventana.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/origen")));
    // The page's title reaching the tab shows that the document has arrived; the layout of the
    // link is waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(1), QStringLiteral("Origen"), 20000);
    QVERIFY(_enlace_listo(vista->page()));
    QTRY_VERIFY(vista->focusProxy());
    QVERIFY(raton_atendido(vista));

    QMenu *menu = _menu_contextual(vista, QPoint(20, 20));
    QVERIFY(menu);
    const QStringList textos = _textos(menu);
    for (const QString &texto : textos)
        QVERIFY2(_en_espanol(texto), qPrintable(texto));
    // The menu of a link shows the page's own actions, in Spanish.
    QVERIFY2(textos.contains(QStringLiteral("Abrir enlace en una pestana nueva")), qPrintable(textos.join(" | ")));
    QVERIFY2(textos.contains(QStringLiteral("Copiar direccion del enlace")), qPrintable(textos.join(" | ")));
    // The texts were copied earlier, and `menu` is not used after this point.
    menu->close();

    // The engine's action for a background tab still gives a current tab.
    vista->page()->triggerAction(QWebEnginePage::OpenLinkInNewBackgroundTab);
    // This action works on the link of the last context menu, so it depends on the right click
    // made above. The new tab must become current, at index 2, after the dashboard and the origin
    // page.
    QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 3, 20000);
    QCOMPARE(tabs->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(2), QStringLiteral("Destino"), 20000);
}

void PruebaPagina::menu_de_un_campo()
{
    // A text box over the whole page, its words chosen, as the user leaves
    // it before asking for the menu.
    m_entorno.servidor().servir_html(
        QStringLiteral("/campo"),
        pagina_html(QStringLiteral("Campo"),
                    QStringLiteral("<textarea id=\"campo\" style=\"position:fixed;left:0;top:0;width:100%;"
                                   "height:100%\">casa blanca</textarea>")));
    PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
    ventana.resize(800, 600);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    Pestanas *tabs = ventana.pestanas();
    QWebEngineView *vista = ventana.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/campo")));
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(1), QStringLiteral("Campo"), 20000);
    QTRY_VERIFY(vista->focusProxy());
    QVERIFY(raton_atendido(vista));
    // The click comes before the selection because clicking inside a text box drops whatever was
    // selected in it.
    QVERIFY(enfocar_con_clic(vista, QStringLiteral("campo"), QPoint(20, 20)));
    QVERIFY(evaluar_js_sincrono(vista->page(), QStringLiteral("document.getElementById('campo').select(); true")).toBool());

    QMenu *menu = _menu_contextual(vista, QPoint(20, 20));
    QVERIFY(menu);
    const QStringList textos = _textos(menu);
    // Everything in the menu of a text box is in Spanish, and its editing
    // commands are there with the letter the user presses for each.
    for (const QString &texto : textos)
        QVERIFY2(_en_espanol(texto), qPrintable(textos.join(" | ")));
    for (const auto accion : {QWebEnginePage::Cut, QWebEnginePage::Copy, QWebEnginePage::Paste,
                              QWebEnginePage::SelectAll}) {
        QAction *de_la_pagina = vista->page()->action(accion);
        // The menu must hold the page's very own action object, not another with an equal text;
        // that is how a text set on the page's action reaches the menu.
        QVERIFY2(menu->actions().contains(de_la_pagina), qPrintable(textos.join(" | ")));
        QVERIFY2(!QKeySequence::mnemonic(de_la_pagina->text()).isEmpty(), qPrintable(de_la_pagina->text()));
    }
    menu->close();
}

void PruebaPagina::origen_servidor_data()
{
    QTest::addColumn<QString>("servidor");
    QTest::addColumn<QString>("origen");
    QTest::addColumn<bool>("mismo");

    // Two addresses share an origin when scheme, host and port agree. Each row changes one of
    // these, or something that must not count, such as a path or a final slash.
    QTest::newRow("Igual") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000" << true;
    QTest::newRow("ConBarraFinal") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000/" << true;
    QTest::newRow("ConRutaEnLaPeticion") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000/facturas/1" << true;
    QTest::newRow("ConRutaEnElServidor") << "http://10.0.0.5:5000/keldor/app" << "http://10.0.0.5:5000/" << true;
    QTest::newRow("HostEnMayusculas") << "http://Servidor.Oficina:5000" << "http://servidor.oficina:5000" << true;
    QTest::newRow("EsquemaEnMayusculas") << "http://servidor:5000" << "HTTP://servidor:5000" << true;
    QTest::newRow("Puerto80Implicito") << "http://servidor" << "http://servidor:80" << true;
    QTest::newRow("Puerto80Escrito") << "http://servidor:80" << "http://servidor/" << true;
    QTest::newRow("Puerto443Implicito") << "https://servidor" << "https://servidor:443" << true;
    QTest::newRow("Puerto443Escrito") << "https://servidor:443/app" << "https://servidor" << true;
    QTest::newRow("OtroPuerto") << "http://127.0.0.1:5000" << "http://127.0.0.1:5001" << false;
    QTest::newRow("PuertoPorDefectoFrenteAOtro") << "http://servidor" << "http://servidor:8080" << false;
    QTest::newRow("OtroHost") << "http://127.0.0.1:5000" << "http://localhost:5000" << false;
    QTest::newRow("Subdominio") << "http://servidor:5000" << "http://a.servidor:5000" << false;
    QTest::newRow("OtroEsquema") << "http://servidor:5000" << "https://servidor:5000" << false;
    // Neither address writes a port, but the schemes differ, and with them the implied ports: 80
    // against 443.
    QTest::newRow("HttpsFrenteAHttpPorDefecto") << "http://servidor" << "https://servidor" << false;
    QTest::newRow("Fichero") << "http://servidor" << "file:///servidor" << false;
    QTest::newRow("OrigenVacio") << "http://servidor:5000" << "" << false;
    // The two texts are identical and the answer is still false: a server address that cannot be
    // parsed has no origin to match.
    QTest::newRow("ServidorMalformado") << "http://servidor:abc" << "http://servidor:abc" << false;
}

void PruebaPagina::origen_servidor()
{
    QFETCH(QString, servidor);
    QFETCH(QString, origen);
    QFETCH(bool, mismo);

    // The settings object alone is enough here; no window or page takes part.
    const Ajustes ajustes(servidor, QStringLiteral("dev"), QString());
    QCOMPARE(ajustes.es_origen_servidor(QUrl(origen)), mismo);
}

void PruebaPagina::permisos_data()
{
    QTest::addColumn<QString>("servidor");   // {A}: the server's port, {B}: another server's
    QTest::addColumn<QString>("pagina");     // URL of the requesting page
    QTest::addColumn<bool>("como_html");     // the page is set as HTML with that URL as its base
    QTest::addColumn<QString>("peticion");
    QTest::addColumn<QString>("resultado");

    // The ports are written as marks because this slot runs before `init`, when the servers of the
    // row are not yet listening. `permisos` fills them in.
    const QString servidor = QStringLiteral("http://127.0.0.1:{A}");
    const QString propia = QStringLiteral("http://127.0.0.1:{A}/permiso");
    QTest::newRow("CamaraDelServidor") << servidor << propia << false << "camara" << "concedido";
    QTest::newRow("MicrofonoDelServidor") << servidor << propia << false << "microfono" << "concedido";
    QTest::newRow("CamaraYMicrofonoDelServidor") << servidor << propia << false << "ambos" << "concedido";
    QTest::newRow("UbicacionDelServidor") << servidor << propia << false << "ubicacion" << "concedido";
    // Notifications are refused even to the server's own pages, unlike the other requests from the
    // same address.
    QTest::newRow("NotificacionesDelServidor") << servidor << propia << false << "notificaciones" << "denegado";
    // The same server and port answer under another host name, so only the host can be the reason
    // for the denial.
    QTest::newRow("CamaraDeOtroHost") << servidor << "http://localhost:{A}/permiso" << false << "camara" << "denegado";
    QTest::newRow("UbicacionDeOtroHost") << servidor << "http://localhost:{A}/permiso" << false << "ubicacion"
                                         << "denegado";
    QTest::newRow("CamaraDeOtroPuerto") << servidor << "http://127.0.0.1:{B}/permiso" << false << "camara" << "denegado";
    // The test servers are addressed over http, so the https page is not fetched: its HTML is set
    // directly, with this address as its base, which gives it the https origin.
    QTest::newRow("MicrofonoDeOtroEsquema") << servidor << "https://127.0.0.1:{A}/permiso" << true << "microfono"
                                            << "denegado";
    QTest::newRow("ServidorConRuta") << "http://127.0.0.1:{A}/keldor/app" << propia << false << "camara"
                                     << "concedido";
    QTest::newRow("ServidorConHostEnMayusculas") << "http://LocalHost:{A}" << "http://localhost:{A}/permiso" << false
                                                 << "camara" << "concedido";
}

void PruebaPagina::permisos()
{
    QFETCH(QString, servidor);
    QFETCH(QString, pagina);
    QFETCH(bool, como_html);
    QFETCH(QString, peticion);
    QFETCH(QString, resultado);

    auto puertos = [this](QString texto) {
        return texto.replace(QStringLiteral("{A}"), QString::number(m_entorno.servidor().puerto()))
            .replace(QStringLiteral("{B}"), QString::number(m_otro_puerto->puerto()));
    };
    const QUrl url(puertos(pagina));

    // The engine holds a location request back while its page is not shown.
    PestanasSolas ventana(ajustes_de_prueba(puertos(servidor)), m_entorno.perfil());
    ventana.resize(800, 600);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    QWebEngineView *vista = ventana.nueva_pestana();
    QWebEnginePage *p = vista->page();
    if (como_html)
        QVERIFY(cargar_html_sincrono(p, pagina_html(QStringLiteral("Permiso")), url));
    else
        QVERIFY(cargar_sincrono(vista, url));

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt WebEngine 6.8 brought a new signal for permission requests. The spy starts after the page
    // has loaded and before the script runs, so it counts what the script asks for.
    QSignalSpy pedidos(p, &QWebEnginePage::permissionRequested);
#else
    QSignalSpy pedidos(p, &QWebEnginePage::featurePermissionRequested);
#endif

    const QString script = _script_permiso(peticion);
    p->runJavaScript(script);

    // The variable starts undefined in a freshly loaded document, so a value can only come from
    // this request's answer.
    QVERIFY(esperar_js(p, QStringLiteral("window.__r !== undefined")));
    QCOMPARE(evaluar_js_sincrono(p, QStringLiteral("window.__r")).toString(), resultado);
    // The page really asked: the answer is the launcher's, not the engine's.
    QVERIFY(!pedidos.isEmpty());
}

void PruebaPagina::permisos_en_cada_arranque_data()
{
    QTest::addColumn<QString>("peticion");
    QTest::addColumn<QString>("resultado");
    QTest::newRow("Concedido") << "camara" << "concedido";
    QTest::newRow("Denegado") << "notificaciones" << "denegado";
}

// No answer is kept between starts: the second launcher on the same storage
// folder is asked again, and answers the same.
void PruebaPagina::permisos_en_cada_arranque()
{
    QFETCH(QString, peticion);
    QFETCH(QString, resultado);
    const QUrl url(m_entorno.servidor().base() + QStringLiteral("/permiso"));

    // The window is local to the loop body, so the first one is destroyed before the profile it
    // uses is made again.
    for (int arranque = 1; arranque <= 2; ++arranque) {
        if (arranque > 1)
            m_entorno.rehacer_perfil();
        PestanasSolas ventana(m_entorno.ajustes(), m_entorno.perfil());
        ventana.resize(800, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QWebEngineView *vista = ventana.nueva_pestana();
        QWebEnginePage *p = vista->page();
        QVERIFY(cargar_sincrono(vista, url));
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QSignalSpy pedidos(p, &QWebEnginePage::permissionRequested);
#else
        QSignalSpy pedidos(p, &QWebEnginePage::featurePermissionRequested);
#endif
        p->runJavaScript(_script_permiso(peticion));
        QVERIFY(esperar_js(p, QStringLiteral("window.__r !== undefined")));
        QCOMPARE(evaluar_js_sincrono(p, QStringLiteral("window.__r")).toString(), resultado);
        // The count matters as much as the result: an answer remembered from the first start would
        // give the same result in the second, but with 0 requests instead of 1.
        QVERIFY2(pedidos.count() == 1, qPrintable(QStringLiteral("arranque %1: %2 peticiones")
                                                      .arg(arranque)
                                                      .arg(pedidos.count())));
    }
}

int main(int argc, char **argv)
{
    // A camera and a microphone that always exist, so that what a granted
    // request gets can be told from what a denied one gets.
    anadir_opcion_motor("--use-fake-device-for-media-stream");
    // The engine reads its options when it starts, so the option has to be added before any page
    // is created.
    QApplication app(argc, argv);
    PruebaPagina prueba;
    // `QTEST_MAIN` would do this itself; it is written out because this `main` has to add an
    // engine option first.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_pagina.moc"
