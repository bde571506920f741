// The window's keys, on real pages: reload, close, moving between tabs,
// zoom and print.
#include "integracion/impresion.h"
#include "util/entorno.h"
#include "util/teclas.h"
#include "ventana/navegador.h"
#include "ventana/teclado.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

// Presses keys on a real window and checks the effect on the tabs, the zoom and the request counts
// of the test server. The window tests get theirs from abrir(k), which leaves the dashboard at
// position 0 and k more tabs after it, the last one current. Tests with a _data slot run once for
// each of its rows, and the key and modifier travel as int until the call to pulsar(). The zoom
// steps are also checked alone, without a window.
class PruebaTeclado : public PruebaConHojas
{
    Q_OBJECT

private slots:
    void recargar_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("mod");
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    }

    void recargar()
    {
        QFETCH(int, tecla);
        QFETCH(int, mod);
        Navegador &n = abrir(2);
        // Only the current tab reloads.
        n.pestanas()->setCurrentIndex(1);
        vista_en(n, 1)->setFocus();
        // The spy listens before the key is pressed, so the reload's loadFinished can't slip by
        // before the wait.
        QSignalSpy cargas(vista_en(n, 1), &QWebEngineView::loadFinished);
        pulsar(n, Qt::Key(tecla), Qt::KeyboardModifiers(mod));
        QVERIFY(cargas.wait(20000));
        // The tab at position 1 was requested once when opened and once by the reload, hence 2; a
        // reload that reached another tab would push its count past 1.
        QCOMPARE(entorno_.servidor().veces_pedida("/hoja1"), 2);
        QCOMPARE(entorno_.servidor().veces_pedida("/hoja2"), 1);
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 1);
    }

    void cerrar_con_ctrl_w()
    {
        Navegador &n = abrir(2);
        QWebEngineView *ultima = vista_en(n, 2);
        // A lower tab count shows only that the tab left the bar; this signal shows that the view
        // itself was deleted. The pointer must not be used after that.
        QSignalSpy cerrada(ultima, &QObject::destroyed);
        pulsar(n, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->count(), 2, 5000);
        QTRY_COMPARE(cerrada.count(), 1);
        // Of positions 0 to 2 the last was closed, so its neighbour at 1 becomes current, not the
        // dashboard.
        QCOMPARE(n.pestanas()->currentIndex(), 1);

        // Never the dashboard: it has no close button.
        n.pestanas()->setCurrentIndex(0);
        vista_en(n, 0)->setFocus();
        pulsar(n, Qt::Key_W, Qt::ControlModifier);
        QTest::qWait(500);   // longer than the close fallback: nothing goes
        QCOMPARE(n.pestanas()->count(), 2);
        // Still one request: the key didn't reload the dashboard either.
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 1);
    }

    void cambiar_pestana_data()
    {
        QTest::addColumn<int>("desde");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("mod");
        QTest::addColumn<int>("hasta");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrl_mayus = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab") << 1 << int(Qt::Key_Tab) << ctrl << 2;
        // With abrir(3) the positions run from 0 to 3, so one step on from 3 lands on 0, and one
        // step back from 0 lands on 3.
        QTest::newRow("Ctrl+Tab da la vuelta") << 3 << int(Qt::Key_Tab) << ctrl << 0;
        // Qt reports Tab with Shift held as Key_Backtab, with the Shift modifier still set.
        QTest::newRow("Ctrl+Mayus+Tab") << 2 << int(Qt::Key_Backtab) << ctrl_mayus << 1;
        QTest::newRow("Ctrl+Mayus+Tab da la vuelta") << 0 << int(Qt::Key_Backtab) << ctrl_mayus << 3;
        QTest::newRow("Ctrl+AvPag") << 0 << int(Qt::Key_PageDown) << ctrl << 1;
        QTest::newRow("Ctrl+RePag") << 1 << int(Qt::Key_PageUp) << ctrl << 0;
    }

    void cambiar_pestana()
    {
        QFETCH(int, desde);
        QFETCH(int, tecla);
        QFETCH(int, mod);
        QFETCH(int, hasta);
        Navegador &n = abrir(3);
        n.pestanas()->setCurrentIndex(desde);
        vista_en(n, desde)->setFocus();
        pulsar(n, Qt::Key(tecla), Qt::KeyboardModifiers(mod));
        // Compared without a retry: the switch must be done by the time pulsar() returns.
        QCOMPARE(n.pestanas()->currentIndex(), hasta);
    }

    void zoom_de_la_pestana()
    {
        Navegador &n = abrir(2);
        QWebEngineView *v = vista_en(n, 2);
        // The width at zoom 1 is the base for the later checks: 1000 pixels would become 800 at
        // 1.25.
        const int ancho = evaluar_js_sincrono(v->page(), "window.innerWidth").toInt();
        QVERIFY(ancho > 0);

        pulsar(n, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.1);
        pulsar(n, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.25);
        // The page really lays out at that zoom...
        QTRY_COMPARE(evaluar_js_sincrono(v->page(), "window.innerWidth").toInt(), qRound(ancho / 1.25));
        // ...and so does the other tab of the same site, as in browsers.
        QCOMPARE(vista_en(n, 1)->zoomFactor(), 1.25);
        QTRY_COMPARE(evaluar_js_sincrono(vista_en(n, 1)->page(), "window.innerWidth").toInt(), qRound(ancho / 1.25));

        pulsar(n, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.1);
        pulsar(n, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.0);
        QTRY_COMPARE(evaluar_js_sincrono(v->page(), "window.innerWidth").toInt(), ancho);
    }

    void siguiente_zoom_data()
    {
        QTest::addColumn<double>("actual");
        QTest::addColumn<int>("direccion");
        QTest::addColumn<double>("esperado");
        QTest::newRow("sube desde 1") << 1.0 << 1 << 1.1;
        QTest::newRow("baja desde 1") << 1.0 << -1 << 0.9;
        QTest::newRow("tope arriba") << 5.0 << 1 << 5.0;
        QTest::newRow("tope abajo") << 0.25 << -1 << 0.25;
        QTest::newRow("entre pasos sube") << 1.17 << 1 << 1.25;
        QTest::newRow("entre pasos baja") << 1.17 << -1 << 1.1;
        // 1.0999 has to count as the step 1.1, so up gives 1.25; taking the first larger step
        // would give 1.1 and the key would seem dead.
        QTest::newRow("redondeo del motor") << 1.0999 << 1 << 1.25;
        QTest::newRow("cero vuelve a 1") << 3.0 << 0 << 1.0;
    }

    void siguiente_zoom()
    {
        QFETCH(double, actual);
        QFETCH(int, direccion);
        QFETCH(double, esperado);
        QCOMPARE(_siguiente_zoom(actual, direccion), esperado);
    }

    void imprimir_con_ctrl_p()
    {
        // Ctrl+P takes the page's own print path: whatever that path shows
        // first (the printer check's notice or the print dialog) is modal.
        Navegador &n = abrir(1);
        QString visto;
        QTimer vigia;
        vigia.setInterval(50);
        // The timer starts before the key press because a modal dialog can hold the caller in its
        // own event loop, where the timer still fires and dismisses it.
        connect(&vigia, &QTimer::timeout, this, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                visto = QString::fromLatin1(modal->metaObject()->className());
                if (auto *dialogo = qobject_cast<QDialog *>(modal))
                    dialogo->reject();
                else
                    modal->close();
            }
        });
        vigia.start();
        pulsar(n, Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!visto.isEmpty(), 20000);
        vigia.stop();
        // Dismissing the dialog must also end the print job, and the dashboard and the one tab
        // must both remain.
        QTRY_VERIFY_WITH_TIMEOUT(!n.impresion()->imprimiendo(), 20000);
        QCOMPARE(n.pestanas()->count(), 2);
    }
};

QTEST_MAIN(PruebaTeclado)
#include "prueba_teclado.moc"
