// The boxes a page can make the launcher show: real pages in a shown window,
// each box found as the application's active modal widget and answered.
#include "arranque/globales.h"
#include "util/dialogos.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"
#include "ventana/avisos.h"
#include "ventana/cajas.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"
#include "ventana/recuperacion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// What the test saw of a box before answering it.
struct CajaVista : QObject {
    // What the tests wait for before they read the other fields, which are filled in the same
    // timer call.
    bool vista = false;
    // The name from the meta-object, so it is the box's own class and not a base of it.
    QString clase;
    QString titulo;
    // The message of a QMessageBox, the label of a QInputDialog, or else the first QLabel found
    // inside the box.
    QString texto;
    QStringList botones;   // in the order the box lays them out
    QString por_defecto;   // text of the default button, when there is one
};

// A QMessageBox is asked for its buttons directly; another kind of box through the first
// QDialogButtonBox inside it. A box with neither gives an empty list.
QStringList _textos_de_botones(QWidget *caja)
{
    QStringList textos;
    if (auto *mensaje = qobject_cast<QMessageBox *>(caja)) {
        for (QAbstractButton *boton : mensaje->buttons())
            textos.append(boton->text());
    } else if (auto *fila = caja->findChild<QDialogButtonBox *>()) {
        for (QAbstractButton *boton : fila->buttons())
            textos.append(boton->text());
    }
    // Styles lay the buttons out in different orders, so the texts leave here sorted. A list they
    // are compared with has to be sorted as well.
    textos.sort();
    return textos;
}

// Calls manejador with the box on screen, modal or not, until it answers
// true or the limit passes.
void _al_ver_caja(QObject *vida, std::function<bool(QWidget *)> manejador, int limite_ms = 15000)
{
    // The timer belongs to `vida`: when that object goes, the polling ends and manejador is not
    // called again. A caller whose handler captures locals by reference must therefore declare
    // `vida` after them, so that it is destroyed first.
    auto *sondeo = new QTimer(vida);
    // The lambda outlives this call, so it shares ownership of the clock.
    auto reloj = std::make_shared<QElapsedTimer>();
    reloj->start();
    sondeo->setInterval(20);
    // Polling with a timer also works while a box runs its own nested event loop, where the code
    // that opened the box is still waiting.
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [=] {
        QWidget *caja = caja_a_la_vista();
        // A false answer keeps the polling alive, so a box that is still open is offered again
        // about 20 ms later. Handlers that need several steps rely on this. Once the limit passes
        // the polling ends silently; it is the test's own wait that then fails.
        if ((caja && caja->isVisible() && manejador(caja)) || reloj->elapsed() > limite_ms) {
            sondeo->stop();
            // Not a plain delete: this lambda is running from the timer's own signal and would be
            // destroyed with it.
            sondeo->deleteLater();
        }
    });
    sondeo->start();
}

// Records the first box that shows up and lets `responder` close it.
void _al_aparecer(CajaVista *destino, std::function<void(QWidget *)> responder)
{
    // `destino` is also the owner of the timer, so a CajaVista that goes out of scope stops the
    // watch. The default limit counts from this call, so it belongs right before the step that
    // opens the box.
    _al_ver_caja(destino, [=](QWidget *caja) {
        destino->vista = true;
        destino->clase = QString::fromLatin1(caja->metaObject()->className());
        destino->titulo = caja->windowTitle();
        destino->botones = _textos_de_botones(caja);
        // The typed accessors come first because message and input boxes hold QLabels of their
        // own, and the first one found need not be the one with the text.
        if (auto *mensaje = qobject_cast<QMessageBox *>(caja)) {
            destino->texto = mensaje->text();
            if (mensaje->defaultButton())
                destino->por_defecto = mensaje->defaultButton()->text();
        } else if (auto *entrada = qobject_cast<QInputDialog *>(caja)) {
            destino->texto = entrada->labelText();
        } else if (auto *etiqueta = caja->findChild<QLabel *>()) {
            destino->texto = etiqueta->text();
        }
        // Last, because the answer closes the box and its widgets may not be there to read
        // afterwards.
        responder(caja);
        return true;
    });
}

// Answers 401 with a Basic challenge for realm "Zona" until a request
// carries the expected credentials, then a small page.
class ServidorConClave : public QObject
{
public:
    // Takes "user:password" and keeps the whole header value a browser sends for it under the
    // Basic scheme, so that a request is checked with one comparison.
    explicit ServidorConClave(QByteArray credenciales)
        : m_esperada("Basic " + credenciales.toBase64())
    {
        // One signal can stand for several waiting connections, hence the loop until none is left.
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *conexion = m_servidor.nextPendingConnection()) {
                connect(conexion, &QTcpSocket::readyRead, conexion, [this, conexion] { _leer(conexion); });
                // The sockets are children of the server and would otherwise pile up until it is
                // destroyed.
                connect(conexion, &QTcpSocket::disconnected, conexion, &QObject::deleteLater);
            }
        });
    }
    // With no port given the system picks a free one, so url() and sitio() mean something only
    // after this has succeeded.
    bool escuchar() { return m_servidor.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/privado").arg(m_servidor.serverPort())); }
    // The host and port, as a login box names them.
    QString sitio() const { return QStringLiteral("127.0.0.1:%1").arg(m_servidor.serverPort()); }
    QList<QByteArray> autorizaciones;   // every Authorization header received
    // Counts the 401 answers as well as the 200 ones, so a silent retry by the engine would show
    // here.
    int peticiones = 0;                 // requests answered

private:
    // Collects a request until the blank line that ends its headers, then answers it and closes.
    // The headers may come in several pieces, so an incomplete request just waits for the next
    // readyRead.
    void _leer(QTcpSocket *conexion)
    {
        // A reference into the hash: it must not be used once the entry is removed below.
        QByteArray &recibido = m_recibido[conexion];
        recibido += conexion->readAll();
        if (!recibido.contains("\r\n\r\n"))
            return;
        QByteArray autorizacion;
        for (const QByteArray &linea : recibido.split('\n')) {
            // Header names are compared without regard to case, but the value is cut from the
            // untouched line, since Base64 depends on case. trimmed() also drops the carriage
            // return that splitting at the newline leaves behind.
            if (linea.toLower().startsWith("authorization:"))
                autorizacion = linea.mid(linea.indexOf(':') + 1).trimmed();
        }
        // Ends the life of `recibido`; `autorizacion` is a copy of its own and stays valid.
        m_recibido.remove(conexion);
        ++peticiones;
        if (!autorizacion.isEmpty())
            autorizaciones.append(autorizacion);
        // A wrong password is treated just like a missing one: the challenge again, with the
        // "Fuera" page as its body. That body is what the page shows when the user gives up.
        const QByteArray cuerpo = autorizacion == m_esperada
                                      ? QByteArray("<html><head><title>Dentro</title></head><body>Dentro</body></html>")
                                      : QByteArray("<html><head><title>Fuera</title></head><body>Fuera</body></html>");
        const QByteArray cabeza = autorizacion == m_esperada
                                      ? QByteArray("HTTP/1.1 200 OK\r\n")
                                      : QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Zona\"\r\n");
        // "Connection: close" makes the engine use a new connection for each request, so the bytes
        // kept for one socket belong to a single request.
        conexion->write(cabeza + "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(cuerpo.size())
                        + "\r\nConnection: close\r\n\r\n" + cuerpo);
        // Closes only after the pending bytes have been written, so the answer is not cut short.
        conexion->disconnectFromHost();
    }

    QTcpServer m_servidor;
    QByteArray m_esperada;
    // Bytes received so far on connections whose headers have not ended yet.
    QHash<QTcpSocket *, QByteArray> m_recibido;
};

} // namespace

// Each test follows the same path: a Navegador of its own in a shown window, a watcher armed with
// _al_ver_caja or _al_aparecer, and only then the step that makes the page ask for a box. The test
// then waits in the event loop, where the watcher's timer answers the box, and checks both what
// was recorded and what the page got back. Arming the watcher later could leave a box open with
// nobody to answer it.
class PruebaCajas : public QObject
{
    Q_OBJECT

    EntornoVentana m_entorno;

private slots:
    // Runs before each data row, not just once for each test, so the rows do not share pages or
    // server state.
    void init()
    {
        QVERIFY(m_entorno.preparar());
        // The field takes the top half and the file input the band from 60% to 90% of the height,
        // so tests can click them by coordinates. The beforeunload handler is what makes the page
        // ask before it closes.
        m_entorno.servidor().servir_html(
            QStringLiteral("/formulario"),
            pagina_html(QStringLiteral("Formulario"),
                        QStringLiteral("<textarea id=\"notas\" style=\"position:fixed;left:0;top:0;width:100%;"
                                       "height:50%\"></textarea>"
                                       "<input id=\"archivo\" type=\"file\" style=\"position:fixed;left:0;"
                                       "top:60%;width:100%;height:30%\">"
                                       "<script>addEventListener('beforeunload', function (e) {"
                                       " e.preventDefault(); e.returnValue = ''; });</script>")));
        // The input fills the page, so a click near the corner hits it.
        m_entorno.servidor().servir_html(
            QStringLiteral("/varios"),
            pagina_html(QStringLiteral("Varios"),
                        QStringLiteral("<input id=\"archivo\" type=\"file\" multiple accept=\".pdf,image/png\""
                                       " style=\"position:fixed;left:0;top:0;width:100%;height:100%\">")));
    }
    // Runs after a failed row too. By then the test function has returned and its Navegador, a
    // local that uses this environment, is gone.
    void cleanup() { m_entorno.retirar(); }

    // Each script stores the outcome in window.r only after its box has returned. The outcome is
    // compared as JSON, which keeps true, "3" and null apart.
    void cajas_de_la_pagina_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("botones");
        QTest::addColumn<bool>("aceptar");
        QTest::addColumn<QString>("resultado");   // window.r afterwards, as JSON

        const QStringList aceptar_cancelar{TEXTO_ACEPTAR, TEXTO_CANCELAR};
        QTest::newRow("Alerta") << "alert('Factura 12 guardada.'); window.r = 'hecho';" << "QMessageBox"
                                << "Factura 12 guardada." << QStringList{TEXTO_ACEPTAR} << true << "\"hecho\"";
        QTest::newRow("ConfirmacionAceptada")
            << "window.r = confirm('Borrar la linea 3?');" << "QMessageBox" << "Borrar la linea 3?"
            << aceptar_cancelar << true << "true";
        QTest::newRow("ConfirmacionCancelada")
            << "window.r = confirm('Borrar la linea 3?');" << "QMessageBox" << "Borrar la linea 3?"
            << aceptar_cancelar << false << "false";
        // The page's words stay as the page wrote them, markup included.
        QTest::newRow("TextoDeLaPaginaTalCual")
            << "window.r = confirm('<b>Numero</b> & co: ñ');" << "QMessageBox" << "<b>Numero</b> & co: ñ"
            << aceptar_cancelar << true << "true";
        // The answer types 3 over the offered 2, so "3" shows that the user's text reaches the
        // page and not the default.
        QTest::newRow("PreguntaAceptada")
            << "window.r = prompt('Numero de copias', '2');" << "QInputDialog" << "Numero de copias"
            << aceptar_cancelar << true << "\"3\"";
        // The 3 is typed here too before the box is dismissed, so null also shows that the typed
        // text is dropped.
        QTest::newRow("PreguntaCancelada")
            << "window.r = prompt('Numero de copias', '2');" << "QInputDialog" << "Numero de copias"
            << aceptar_cancelar << false << "null";
    }

    // Opens the form page in a tab, runs the row's script there, answers the single box as the row
    // says and compares box and outcome.
    void cajas_de_la_pagina()
    {
        QFETCH(QString, script);
        QFETCH(QString, clase);
        QFETCH(QString, texto);
        QFETCH(QStringList, botones);
        QFETCH(bool, aceptar);
        QFETCH(QString, resultado);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/formulario")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);

        CajaVista caja;
        _al_aparecer(&caja, [aceptar](QWidget *modal) {
            if (auto *entrada = qobject_cast<QInputDialog *>(modal)) {
                entrada->setTextValue(QStringLiteral("3"));
                aceptar ? entrada->accept() : entrada->reject();
            } else if (auto *mensaje = qobject_cast<QMessageBox *>(modal)) {
                QAbstractButton *boton = mensaje->button(aceptar ? QMessageBox::Ok : QMessageBox::Cancel);
                // button() gives null when the box has no such button. Dismissing the box then
                // keeps the page's script from staying blocked.
                boton ? boton->click() : mensaje->reject();
            }
        });
        // Does not wait for the script, which stops inside the box call. The test goes on to the
        // waits below, whose event loop lets the watcher answer.
        vista->page()->runJavaScript(script);
        QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);
        // Seeing the box is not enough: window.r exists only once the answer has travelled back to
        // the page.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("window.r !== undefined")));

        QCOMPARE(caja.clase, clase);
        QCOMPARE(caja.titulo, TITULO);
        QCOMPARE(caja.texto, texto);
        // The recorded texts are sorted, so the expected ones must be too.
        botones.sort();
        QCOMPARE(caja.botones, botones);
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("JSON.stringify(window.r)")).toString(),
                 resultado);
    }

    // A page that shows box after box: from the second one in a row the box
    // offers to silence the page; ticked, the rest of the loop gets its
    // answers without a box, until the page loads anew.
    void cajas_seguidas_data()
    {
        QTest::addColumn<QString>("llamada");    // one box of the loop, its result into r
        QTest::addColumn<QString>("resultado");  // the loop's results afterwards, as JSON

        // alert() returns undefined, which the check below turns into null: five calls, five
        // nulls, whatever was silenced.
        QTest::newRow("Avisos") << "alert('aviso ' + i)" << "[null,null,null,null,null]";
        // The user's own answers stand; the silenced ones are dismissed.
        QTest::newRow("Confirmaciones") << "confirm('seguro ' + i)" << "[true,true,false,false,false]";
        // The two boxes that were shown give "3"; the three silenced calls give null, as a
        // dismissed prompt does.
        QTest::newRow("Preguntas") << "prompt('copias ' + i, '2')" << "[\"3\",\"3\",null,null,null]";
    }

    // Five calls in a row must show just two boxes. The watcher accepts both and ticks the box in
    // the second, so calls three to five get their answers without one. After a fresh load a
    // further call must show a box again.
    void cajas_seguidas()
    {
        QFETCH(QString, llamada);
        QFETCH(QString, resultado);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/formulario")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);

        // The first box plain, the second with the tick box, ticked; any
        // later box is answered too, and counted.
        QList<bool> con_casilla;
        QString texto_casilla;
        // On the heap so that it can be dropped halfway, which ends this watch before the second
        // one starts. It comes after the variables the handler captures by reference, so it also
        // goes before them.
        auto vida = std::make_unique<QObject>();
        _al_ver_caja(vida.get(), [&](QWidget *modal) {
            auto *casilla = modal->findChild<QCheckBox *>();
            // A tick box that exists but is hidden counts as absent, since the user could not use
            // it.
            con_casilla.append(casilla && casilla->isVisible());
            if (casilla) {
                texto_casilla = casilla->text();
                casilla->setChecked(true);
            }
            if (auto *entrada = qobject_cast<QInputDialog *>(modal)) {
                entrada->setTextValue(QStringLiteral("3"));
                entrada->accept();
            } else if (auto *mensaje = qobject_cast<QMessageBox *>(modal)) {
                mensaje->button(QMessageBox::Ok)->click();
            }
            // Keeps watching: a third box would add a third entry to con_casilla and fail the
            // comparison below.
            return false;
        }, 30000);
        // A single script, so the five calls come one right after another and window.hecho is set
        // only once the loop is through.
        vista->page()->runJavaScript(QStringLiteral("window.r = []; for (let i = 0; i < 5; i++) window.r.push(%1);"
                                                    " window.hecho = true;")
                                         .arg(llamada));
        QVERIFY(esperar_js(vista->page(), QStringLiteral("window.hecho === true"), 30000));
        // The size matters as much as the values: two boxes for five calls.
        QCOMPARE(con_casilla, (QList<bool>{false, true}));
        QCOMPARE(texto_casilla, TEXTO_NO_MAS_AVISOS);
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("JSON.stringify(window.r.map(function (x) {"
                                                                   " return x === undefined ? null : x; }))"))
                     .toString(),
                 resultado);

        // Loaded anew, the page may show boxes again.
        vida.reset();
        // The load also clears the page's globals, so the wait for window.hecho further down
        // cannot be met by the value from the first loop.
        QVERIFY(cargar_sincrono(vista, m_entorno.servidor().url(QStringLiteral("/formulario"))));
        CajaVista otra;
        _al_aparecer(&otra, [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        // There is no `i` outside the loop, so it is cut from the call: "alert('aviso ' + i)"
        // becomes "alert('aviso ')".
        vista->page()->runJavaScript(QStringLiteral("window.r = %1; window.hecho = true;").arg(QString(llamada).replace(QStringLiteral(" + i"), QString())));
        QTRY_VERIFY_WITH_TIMEOUT(otra.vista, 20000);
        QVERIFY(esperar_js(vista->page(), QStringLiteral("window.hecho === true")));
    }

    // The loop a hostile page runs; the user closes its tab with a box up,
    // through the window as a click comes, and the tab goes.
    void cerrar_pestana_bajo_cajas_data()
    {
        // The timeout lets the script call finish first; the boxes start half a second later, from
        // the page's own timer.
        QTest::addColumn<QString>("bucle");
        // This loop never ends by itself, so the tab must go even though its script cannot finish.
        QTest::newRow("SinFin") << "setTimeout(() => { for (let i = 0;; i++) alert('aviso ' + i) }, 500)";
        QTest::newRow("Confirmaciones") << "setTimeout(() => { for (let i = 0; i < 1000; i++) confirm('seguro ' + i) }, 500)";
    }

    // Dismisses the first box, clicks the tab's close button while the second is up, and then
    // expects the tab, its view and the box to disappear while the dashboard still answers.
    void cerrar_pestana_bajo_cajas()
    {
        QFETCH(QString, bucle);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/formulario")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);
        // Turns null when the view is destroyed, which tells a deleted view from one that was only
        // taken out of the tabs.
        QPointer<QWebEngineView> vista_viva(vista);

        // With the second box up, the tab's close button, clicked through
        // the window as the user's click comes (a modal box would block it).
        // Should the click not get through, the boxes are answered after a
        // while, so that the test ends.
        int vistas = 0;
        bool pulsado = false;
        QElapsedTimer reloj;
        reloj.start();
        QObject vida;
        // Called about every 20 ms with whatever box is open, and always returns false, so it
        // works as a small state machine: dismiss the first box, click on the second, then only
        // wait.
        _al_ver_caja(&vida, [&](QWidget *modal) {
            if (pulsado) {
                if (reloj.elapsed() > 20000)
                    static_cast<QDialog *>(modal)->reject();
                return false;
            }
            // From the second box on this counts calls rather than boxes: if no close button is
            // found, the next tick tries again with the same box.
            if (++vistas == 1) {
                static_cast<QDialog *>(modal)->reject();
                return false;
            }
            QTabBar *barra = navegador.pestanas()->tabBar();
            // The dashboard has index 0 and the page's tab index 1. The style decides on which
            // side the close button sits, so both are tried.
            QWidget *boton = barra->tabButton(1, QTabBar::RightSide);
            if (!boton)
                boton = barra->tabButton(1, QTabBar::LeftSide);
            if (!boton)
                return false;
            QTest::mouseClick(navegador.windowHandle(), Qt::LeftButton, {},
                              boton->mapTo(&navegador, boton->rect().center()));
            pulsado = true;
            return false;
        }, 60000);
        vista->page()->runJavaScript(bucle);

        QTRY_VERIFY_WITH_TIMEOUT(pulsado, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 1, 15000);
        // A tab leaves the count before its view need be destroyed, so the view is awaited
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(vista_viva.isNull(), 15000);
        // The box must not outlive the page that asked for it.
        QCOMPARE(caja_a_la_vista(), nullptr);
        // The rest of the window goes on.
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.title")).toString(),
                 QStringLiteral("Panel"));
    }

    // A window the dashboard opened shares its renderer; its page loops on
    // its boxes. Once the user silences it, or closes its tab under a box,
    // a loop that never ends would leave the dashboard frozen for good: its
    // renderer is ended, and the dashboard comes back by itself. A loop that
    // ends by itself ends nothing.
    void renderizador_colgado_data()
    {
        // The half second before the loop gives the test time to find the new tab and set
        // `ventana`; until then the watcher leaves the boxes alone.
        QTest::addColumn<QString>("bucle");
        QTest::addColumn<bool>("cerrar");    // the tab's close button, else the tick box
        QTest::addColumn<bool>("colgado");

        const QString sin_fin = QStringLiteral("setTimeout(() => { for (let i = 0;; i++) alert('aviso ' + i) }, 500)");
        // The title turns to "Fin" only if all twenty calls have returned, so it proves that the
        // loop ran to its end.
        const QString con_fin = QStringLiteral("setTimeout(() => { for (let i = 0; i < 20; i++) alert('aviso ' + i);"
                                               " document.title = 'Fin' }, 500)");
        QTest::newRow("SilenciadaSinFin") << sin_fin << false << true;
        QTest::newRow("CerradaSinFin") << sin_fin << true << true;
        QTest::newRow("SilenciadaConFin") << con_fin << false << false;
        QTest::newRow("CerradaConFin") << con_fin << true << false;
    }

    // Has the dashboard open a looping window, acts on its second box by ticking or closing, and
    // then tells the two outcomes apart by the dashboard's renderer process: a new pid when the
    // loop never ends, the same pid when it does.
    void renderizador_colgado()
    {
        QFETCH(QString, bucle);
        QFETCH(bool, cerrar);
        QFETCH(bool, colgado);

        m_entorno.servidor().servir_html(QStringLiteral("/bucle"),
                                         pagina_html(QStringLiteral("Bucle"),
                                                     QStringLiteral("<script>%1</script>").arg(bucle)));
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        // Taken before the window opens: it serves to check that both share the renderer, and
        // later whether that process was replaced or kept.
        const qint64 pid = dashboard->page()->renderProcessPid();
        QVERIFY(pid > 0);

        // The first box answered, the second one acted on as the user does:
        // its tab's close button clicked through the window, or its tick box
        // ticked and the box accepted. Should a click not get through, the
        // boxes are answered after a while, so that the test ends.
        QPointer<QWebEngineView> ventana;
        int vistas = 0;
        bool actuado = false;
        QElapsedTimer reloj;
        reloj.start();
        QObject vida;
        _al_ver_caja(&vida, [&](QWidget *modal) {
            auto *caja = static_cast<QDialog *>(modal);
            // `ventana` is null before the new tab is found and again once its view is destroyed,
            // so nothing is done to a box outside that span. Past 20 seconds the boxes are
            // dismissed even so.
            if (actuado || !ventana) {
                if (reloj.elapsed() > 20000)
                    caja->reject();
                return false;
            }
            if (++vistas == 1) {
                caja->reject();
                return false;
            }
            if (!cerrar) {
                auto *casilla = modal->findChild<QCheckBox *>();
                // Without a tick box there is nothing to act on yet; the next tick looks again.
                if (!casilla)
                    return false;
                casilla->setChecked(true);
                // The loops in these rows call alert(), whose box is a QMessageBox, so the cast
                // holds.
                static_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
                actuado = true;
                return false;
            }
            QTabBar *barra = navegador.pestanas()->tabBar();
            // Looked up by widget, so it does not depend on where the new tab was placed.
            const int posicion = navegador.pestanas()->indexOf(ventana);
            QWidget *boton = barra->tabButton(posicion, QTabBar::RightSide);
            if (!boton)
                boton = barra->tabButton(posicion, QTabBar::LeftSide);
            if (!boton)
                return false;
            QTest::mouseClick(navegador.windowHandle(), Qt::LeftButton, {},
                              boton->mapTo(&navegador, boton->rect().center()));
            actuado = true;
            return false;
        }, 90000);

        // The !! turns the window object into a plain boolean that can be returned to C++; a
        // refused window.open gives null, hence false.
        QVERIFY(evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.w = window.open('/bucle'); !!window.w"))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        // With two tabs, 1 minus the dashboard's index is the other one: 1 - 0 = 1, or 1 - 1 = 0.
        ventana = qobject_cast<QWebEngineView *>(navegador.pestanas()->widget(1 - navegador.pestanas()->indexOf(dashboard)));
        QVERIFY(ventana);
        // One renderer for the dashboard and the window it opened.
        QTRY_COMPARE_WITH_TIMEOUT(ventana->page()->renderProcessPid(), pid, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(actuado, 30000);
        if (cerrar)
            QTRY_VERIFY_WITH_TIMEOUT(ventana.isNull(), 20000);

        if (colgado) {
            // The dashboard comes back by itself, in a renderer of its own.
            QVERIFY(esperar_js(dashboard, QStringLiteral("document.title === 'Panel'"), 60000));
            // A different process shows that the old renderer was ended, and not that the loop
            // happened to stop.
            QVERIFY(dashboard->page()->renderProcessPid() != pid);
            // The silenced window keeps the notice until the user reloads it.
            if (ventana) {
                // The lambda is called in place, so each retry of the macro searches the notices
                // afresh and finds one created in the meantime.
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        for (Aviso *aviso : ventana->findChildren<Aviso *>())
                            if (aviso->isVisible() && aviso->texto()->text() == TEXTO_PAGINA_CAIDA)
                                return true;
                        return false;
                    }(),
                    20000);
            }
        } else {
            // The dashboard shares its renderer with the loop, so its script can answer only when
            // the loop lets go.
            QVERIFY(esperar_js(dashboard, QStringLiteral("document.title === 'Panel'"), 30000));
            if (ventana)
                QVERIFY(esperar_js(ventana, QStringLiteral("document.title === 'Fin'"), 30000));
            // Nothing happens past the renderer's time to answer: waited
            // out on purpose.
            QTest::qWait(ESPERA_RENDERIZADOR_MS + 2000);
            // The same process after the wait: a loop that was merely slow did not cost the
            // dashboard its renderer.
            QCOMPARE(dashboard->page()->renderProcessPid(), pid);
            for (Aviso *aviso : dashboard->findChildren<Aviso *>())
                QVERIFY(!aviso->isVisible());
            QVERIFY(esperar_js(dashboard, QStringLiteral("document.title === 'Panel'")));
        }
        QCOMPARE(caja_a_la_vista(), nullptr);
    }

    void pregunta_al_salir_data()
    {
        QTest::addColumn<bool>("salir");
        QTest::newRow("Quedarse") << false;
        QTest::newRow("Salir") << true;
    }

    // Types into the page so that the engine will ask, requests the close, and answers the box.
    // Leaving must emit windowCloseRequested once and remove the tab; staying must do neither.
    void pregunta_al_salir()
    {
        QFETCH(bool, salir);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/formulario")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);
        // The engine asks only pages the user has typed into.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("document.readyState === 'complete'")));
        // Input for the page goes to the view's focus proxy, so the click and the keys need it to
        // exist.
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(esperar_js(vista->page(), QStringLiteral("document.activeElement.id === 'notas'")));
        QTest::keyClicks(vista->focusProxy(), QStringLiteral("abc"));
        // Confirms that the keys arrived. Otherwise the engine would close without asking, and the
        // wait for the box would run out with no hint of the cause.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("document.getElementById('notas').value === 'abc'")));

        CajaVista caja;
        _al_aparecer(&caja, [salir](QWidget *modal) {
            auto *mensaje = qobject_cast<QMessageBox *>(modal);
            // Any box without the expected button is closed instead, so the test goes on to its
            // comparisons and fails there.
            QAbstractButton *boton = mensaje ? mensaje->button(salir ? QMessageBox::Ok : QMessageBox::Cancel) : nullptr;
            if (boton)
                boton->click();
            else
                modal->close();
        });
        // Set up before the request, since a spy does not see signals emitted earlier.
        QSignalSpy cierre(vista->page(), &QWebEnginePage::windowCloseRequested);
        // Runs the page's beforeunload handler first; windowCloseRequested follows only if leaving
        // is confirmed.
        vista->page()->triggerAction(QWebEnginePage::RequestClose);
        QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);

        QCOMPARE(caja.clase, QStringLiteral("QMessageBox"));
        QCOMPARE(caja.titulo, TITULO);
        QCOMPARE(caja.texto, TEXTO_SALIR_DE_LA_PAGINA);
        // This list is not sorted here, so it must be written in the sorted order that
        // _textos_de_botones returns.
        QCOMPARE(caja.botones, (QStringList{TEXTO_CANCELAR, TEXTO_SALIR}));
        // Enter by reflex keeps the changes.
        QCOMPARE(caja.por_defecto, TEXTO_CANCELAR);
        if (salir) {
            // Leaving closes the tab.
            QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 1, 20000);
            QCOMPARE(cierre.count(), 1);
        } else {
            // A fixed wait, only to show that the page stays.
            QTest::qWait(500);
            QCOMPARE(cierre.count(), 0);
            QCOMPARE(navegador.pestanas()->indexOf(vista), 1);
        }
    }

    void elegir_archivos_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("UnArchivo") << "/formulario" << TITULO_ELEGIR_ARCHIVO;
        QTest::newRow("Varios") << "/varios" << TITULO_ELEGIR_ARCHIVOS;
    }

    // Clicks a file input with the mouse, as browsers open the chooser only on a user's action,
    // reads the chooser's title and filters, dismisses it and checks that the page has received no
    // file.
    void elegir_archivos()
    {
        QFETCH(QString, ruta);
        QFETCH(QString, titulo);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(ruta));
        // The two pages have different titles, so this waits for any title other than the one
        // shown while loading.
        QTRY_VERIFY_WITH_TIMEOUT(!vista->title().isEmpty() && vista->title() != QStringLiteral("Cargando..."), 20000);
        QVERIFY(esperar_js(vista->page(), QStringLiteral("document.readyState === 'complete'")));
        // Asks the page what lies 20 pixels inside the input's corner, the same spot the mouse
        // will hit. Until the layout is done the click could land elsewhere.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("(function () { var r = document.getElementById('archivo')"
                                                         ".getBoundingClientRect(); var e = document.elementFromPoint("
                                                         "r.left + 20, r.top + 20); return e && e.id === 'archivo'; })()")));
        // The input of "/formulario" starts at 60% of the height. In a view 600 high that is 360,
        // so the click goes to y = 380, inside the band that ends at 540.
        const QPoint punto(20, int(vista->height() * 0.6) + 20);

        CajaVista caja;
        QStringList filtros;
        _al_aparecer(&caja, [&filtros](QWidget *modal) {
            if (auto *dialogo = qobject_cast<QFileDialog *>(modal))
                filtros = dialogo->nameFilters();
            // Dismissing the chooser is the user's cancel; the filters are copied before it, while
            // the dialog is sure to exist.
            static_cast<QDialog *>(modal)->reject();
        });
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {},
                          ruta == QLatin1String("/varios") ? QPoint(20, 20) : punto);
        QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);
        QCOMPARE(caja.clase, QStringLiteral("QFileDialog"));
        QCOMPARE(caja.titulo, titulo);
        if (ruta == QLatin1String("/varios")) {
            // What the input accepts is what the chooser offers.
            QCOMPARE(filtros.size(), 1);
            // Looks for the two patterns rather than the whole text, so the filter's wording and
            // further extensions for the same type do not matter.
            QVERIFY2(filtros.first().contains(QStringLiteral("*.pdf")) && filtros.first().contains(QStringLiteral("*.png")),
                     qPrintable(filtros.join(QStringLiteral(" | "))));
        }
        // The page is asked only after the dialog has let go of the application.
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("document.getElementById('archivo').files.length"))
                     .toInt(),
                 0);
    }

    void acceso_con_clave_data()
    {
        QTest::addColumn<bool>("aceptar");
        QTest::newRow("Aceptado") << true;
        QTest::newRow("Cancelado") << false;
    }

    // Opens a page behind a Basic challenge and fills in or dismisses the login box. The server's
    // record of Authorization headers then shows what was really sent.
    void acceso_con_clave()
    {
        QFETCH(bool, aceptar);

        ServidorConClave servidor("ana:MiClave#1");
        QVERIFY(servidor.escuchar());
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));

        CajaVista caja;
        // Read while the box is up. It also stays false when the two fields are not found, so one
        // check covers both cases.
        bool contrasena_oculta = false;
        _al_aparecer(&caja, [&](QWidget *modal) {
            auto *usuario = modal->findChild<QLineEdit *>(QStringLiteral("usuario"));
            auto *contrasena = modal->findChild<QLineEdit *>(QStringLiteral("contrasena"));
            if (usuario && contrasena) {
                contrasena_oculta = contrasena->echoMode() == QLineEdit::Password;
                usuario->setText(QStringLiteral("ana"));
                contrasena->setText(QStringLiteral("MiClave#1"));
            }
            auto *dialogo = static_cast<QDialog *>(modal);
            aceptar ? dialogo->accept() : dialogo->reject();
        });
        // The watcher is already armed here, because the very first request is answered with the
        // challenge.
        QWebEngineView *vista = navegador.nueva_pestana(servidor.url());
        QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);

        QCOMPARE(caja.clase, QStringLiteral("QDialog"));
        QCOMPARE(caja.titulo, TITULO);
        QCOMPARE(caja.texto, TEXTO_PIDE_ACCESO_ZONA.arg(servidor.sitio(), QStringLiteral("Zona")));
        QCOMPARE(caja.botones, (QStringList{TEXTO_ACEPTAR, TEXTO_CANCELAR}));
        QVERIFY(contrasena_oculta);
        if (aceptar) {
            QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Dentro"), 20000);
            // The title "Dentro" comes only with accepted credentials, so the list has at least
            // one entry and last() is valid.
            QCOMPARE(servidor.autorizaciones.last(), QByteArray("Basic ") + QByteArray("ana:MiClave#1").toBase64());
        } else {
            // Given up: the page shows what the server answers without credentials.
            QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(vista->page(), QStringLiteral("document.body.innerText"))
                                          .toString().trimmed(),
                                      QStringLiteral("Fuera"), 20000);
            // Cancelling must send no header at all, not even one with empty fields.
            QVERIFY(servidor.autorizaciones.isEmpty());
        }
    }

    void clave_pedida_por_una_parte_data()
    {
        // %1 takes the address of the password server. Its port differs from that of the page's
        // server, which is enough to make it another origin. In the rows without a box,
        // window.__fin is set once the part has finished, whether it loaded or failed.
        QTest::addColumn<QString>("pagina");   // what a page of the server holds or does
        QTest::addColumn<bool>("pregunta");

        // A part of the page from another origin: the request fails, no box.
        QTest::newRow("ImagenDeOtroOrigen")
            << QStringLiteral("<img src=\"%1\" onerror=\"window.__fin = 1\" onload=\"window.__fin = 2\">") << false;
        QTest::newRow("GuionDeOtroOrigen")
            << QStringLiteral("<script src=\"%1\" onerror=\"window.__fin = 1\" onload=\"window.__fin = 2\"></script>")
            << false;
        // An iframe fires its load event for an error answer too, so this one handler is enough.
        QTest::newRow("MarcoDeOtroOrigen")
            << QStringLiteral("<iframe src=\"%1\" onload=\"window.__fin = 1\"></iframe>") << false;
        // The page itself goes there: the address that asks is the page's
        // next one, and the box names it.
        QTest::newRow("LaPaginaVaAlli") << QStringLiteral("<script>location.href = '%1';</script>") << true;
    }

    // Rows without a box expect a logged refusal and a single request. The other row navigates the
    // page itself, and there the box must appear and name the server.
    void clave_pedida_por_una_parte()
    {
        QFETCH(QString, pagina);
        QFETCH(bool, pregunta);

        ServidorConClave servidor("ana:MiClave#1");
        QVERIFY(servidor.escuchar());
        // Served here and not in init(), since the address holds a port known only after
        // escuchar().
        m_entorno.servidor().servir_html(QStringLiteral("/con-parte"),
                                         pagina_html(QStringLiteral("Con parte"), pagina.arg(servidor.url().toString())));
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));

        CajaVista caja;
        _al_aparecer(&caja, [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/con-parte")));
        // Once the box is dismissed, the page that loads is the body of the 401 answer. The checks
        // further down concern refused requests, so this branch returns early.
        if (pregunta) {
            QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);
            QCOMPARE(caja.texto, TEXTO_PIDE_ACCESO_ZONA.arg(servidor.sitio(), QStringLiteral("Zona")));
            QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Fuera"), 20000);
            return;
        }
        // Also an expectation: the test fails if this warning never comes. It is registered before
        // the wait below, and escape() keeps the dots of the address from matching any character.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Peticion de usuario y contrasena rechazada: %1 ")
                                                    .arg(QRegularExpression::escape(servidor.url().toString()))));
        // The part has asked and got its answer, without a box.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("window.__fin !== undefined")));
        // One request means that the refusal was final and the engine did not ask the server
        // again.
        QCOMPARE(servidor.peticiones, 1);
        QVERIFY(!caja.vista);
        QVERIFY(servidor.autorizaciones.isEmpty());
    }
};

QTEST_MAIN(PruebaCajas)
#include "prueba_cajas.moc"
