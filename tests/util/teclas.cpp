/*
 * Opens a real Navegador on the test server's pages and presses keys in it. Waiting is done by
 * polling with the event loop running; a wait that times out while opening the window or pressing
 * a key only logs a warning, and the test goes on. PruebaConHojas ties this to Qt Test's cycle:
 * init() sets up the surroundings, abrir() makes the window, and cleanup() takes both down.
 */
#include "util/teclas.h"

#include "util/entorno.h"
#include "ventana/navegador.h"
#include "ventana/teclado.h"

#include <QApplication>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

namespace lanzador::pruebas {

void servir_hojas(ServidorPaginas &servidor)
{
    for (int k = 1; k <= 3; ++k)
        servidor.servir_html(QStringLiteral("/hoja%1").arg(k), pagina_html(QStringLiteral("Hoja %1").arg(k)));
}

std::unique_ptr<Navegador> abrir_ventana_activa(const EntornoVentana &entorno, int extra)
{
    auto navegador = std::make_unique<Navegador>(entorno.ajustes(), entorno.perfil());
    Navegador &n = *navegador;
    n.resize(1200, 800);
    n.show();
    n.activateWindow();
    if (!QTest::qWaitForWindowActive(&n))
        qWarning("la ventana no se activo");
    if (!QTest::qWaitFor([&] { return vista_en(n, 0)->title() == QLatin1String("Panel"); }, 20000))
        qWarning("el dashboard no cargo");
    // `extra` can be 3 at most, as servir_hojas serves no further sheet.
    for (int k = 1; k <= extra; ++k) {
        QWebEngineView *v = n.nueva_pestana(entorno.servidor().url(QStringLiteral("/hoja%1").arg(k)));
        const QString titulo = QStringLiteral("Hoja %1").arg(k);
        if (!QTest::qWaitFor([&] { return v->title() == titulo; }, 20000))
            qWarning("la hoja %d no cargo", k);
    }
    if (QWebEngineView *v = n.pestanas()->vista_actual())
        v->setFocus();
    return navegador;
}

QWebEngineView *vista_en(Navegador &n, int i)
{
    return n.pestanas()->vista(i);
}

void pulsar(Navegador &n, Qt::Key tecla, Qt::KeyboardModifiers mod)
{
    if (QApplication::activeWindow() != &n) {
        n.activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &n; }, 5000))
            qWarning("la ventana no esta activa");
    }
    // The focus may be nowhere or in another window of the process; the key then goes to the
    // window itself.
    QWidget *destino = QApplication::focusWidget();
    if (!destino || destino->window() != &n)
        destino = &n;
    QTest::keyClick(destino, tecla, mod);
}

bool pagina_atiende(Navegador &n, QWebEngineView *v, bool con_raton)
{
    if (con_raton)
        return raton_atendido(v);
    // Listens in the capture phase, before handlers on inner elements. A repeated call adds
    // another listener, which does no harm to the test for a count above zero.
    evaluar_js_sincrono(v->page(), QStringLiteral("window.sondas = 0; document.addEventListener('keydown', e => {"
                                                  " if (e.key === 'F13') ++window.sondas; }, true); true"));
    return QTest::qWaitFor(
        [&] {
            // Pressed again at each poll, because a key sent before the page takes input is lost.
            pulsar(n, Qt::Key_F13);
            return evaluar_js_sincrono(v->page(), "window.sondas").toInt() > 0;
        },
        10000);
}

Navegador &PruebaConHojas::abrir(int extra)
{
    // The new window is built before the assignment destroys the previous one; a reference from an
    // earlier abrir() is invalid afterwards.
    navegador_ = abrir_ventana_activa(entorno_, extra);
    return *navegador_;
}

void PruebaConHojas::init()
{
    QVERIFY(entorno_.preparar());
    servir_hojas(entorno_.servidor());
}

void PruebaConHojas::cleanup()
{
    navegador_.reset();
    entorno_.retirar();
}

} // namespace lanzador::pruebas
