// Full screen, asked by F11 or by a page.
#include "util/entorno.h"
#include "util/teclas.h"
#include "ventana/avisos.h"
#include "ventana/barra_menu.h"
#include "ventana/navegador.h"
#include "ventana/pantalla_completa.h"

#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

// Covers the two ways into full screen. With F11 the window enters it, and changing tabs does not
// leave it; when a page asks for it, a change of tab ends it. Both must bring back the window
// state and the tab bar that were there before.
class PruebaPantallaCompleta : public PruebaConHojas
{
    Q_OBJECT

private slots:
    void pantalla_completa_con_f11_data()
    {
        // Each row is one way out, by key or by the notice's button; the row names are the labels
        // of those two controls.
        QTest::addColumn<bool>("con_boton");
        QTest::newRow("Escape") << false;
        QTest::newRow("Salir de pantalla completa") << true;
    }

    void pantalla_completa_con_f11()
    {
        QFETCH(bool, con_boton);
        // The menu's answer is set up before the window opens, so that it is already there when
        // the menu bar asks for it.
        RespuestaHttp menu;
        menu.tipo = "application/json";
        menu.cuerpo = R"({"success": true, "areas": [{"nombre": "A"}]})";
        entorno_.servidor().servir("/web-permisos/api/menu", menu);
        Navegador &n = abrir(1);
        // The menu bar must be ready and visible first, or finding it hidden after F11 would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(n.barra_menu()->listo(), 20000);
        QVERIFY(n.menuBar()->isVisible());
        // The full state is kept, not just whether it is full screen, so a window that was
        // maximized must come back maximized.
        const Qt::WindowStates antes = n.windowState();

        pulsar(n, Qt::Key_F11);
        QVERIFY(n.windowState() & Qt::WindowFullScreen);
        QVERIFY(!n.pestanas()->tabBar()->isVisible());
        QVERIFY(!n.menuBar()->isVisible());
        Aviso *indicacion = n.pantalla_completa()->indicacion();
        QVERIFY(indicacion->isVisible());
        QCOMPARE(indicacion->boton()->text(), QStringLiteral("Salir de pantalla completa"));

        // Moving between tabs stays full screen, without the menu bar.
        pulsar(n, Qt::Key_Tab, Qt::ControlModifier);
        // The first Ctrl+Tab must land on tab 0 and the second moves on again, so full screen is
        // checked after two changes of tab.
        QCOMPARE(n.pestanas()->currentIndex(), 0);
        pulsar(n, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(n.windowState() & Qt::WindowFullScreen);
        QVERIFY(!n.menuBar()->isVisible());

        if (con_boton)
            QTest::mouseClick(indicacion->boton(), Qt::LeftButton);
        else
            pulsar(n, Qt::Key_Escape);
        QCOMPARE(n.windowState(), antes);
        QVERIFY(n.pestanas()->tabBar()->isVisible());
        QVERIFY(n.menuBar()->isVisible());
        // The notice is read through the pointer taken earlier, so it has to be hidden on leaving,
        // not destroyed.
        QVERIFY(!indicacion->isVisible());

        // F11 again also goes back; Escape is the page's again.
        pulsar(n, Qt::Key_F11);
        pulsar(n, Qt::Key_F11);
        QCOMPARE(n.windowState(), antes);
        // The page counts the Escapes it receives. Exactly 1 at the end shows that the window no
        // longer keeps the key for itself.
        evaluar_js_sincrono(vista_en(n, 1)->page(),
                            "window.escapes = 0; document.addEventListener('keydown', e => {"
                            " if (e.key === 'Escape') ++window.escapes; }); true");
        vista_en(n, 1)->setFocus();
        QVERIFY(pagina_atiende(n, vista_en(n, 1), false));
        pulsar(n, Qt::Key_Escape);
        // The key reaches the page asynchronously, so the count is polled.
        QTRY_COMPARE(evaluar_js_sincrono(vista_en(n, 1)->page(), "window.escapes").toInt(), 1);
    }

    void pantalla_completa_de_la_pagina_data()
    {
        QTest::addColumn<QString>("salida");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("la pagina sale") << "pagina";
        QTest::newRow("cambio de pestana") << "pestana";
    }

    void pantalla_completa_de_la_pagina()
    {
        QFETCH(QString, salida);
        // The sheet is replaced before the window opens and loads it. The fixed 300 by 200 button
        // covers the point (100, 100) that is clicked below.
        entorno_.servidor().servir_html("/hoja1",
                               pagina_html("Hoja 1", "<video id=v width=200 height=100></video>"
                                                "<button style='position:fixed;left:0;top:0;width:300px;height:200px'"
                                                " onclick=\"document.getElementById('v').requestFullscreen()\">x</button>"));
        Navegador &n = abrir(1);
        QWebEngineView *v = vista_en(n, 1);
        const Qt::WindowStates antes = n.windowState();

        // A user's click asks for it, as a video's full-screen button does.
        QSignalSpy pedido(v->page(), &QWebEnginePage::fullScreenRequested);
        QTRY_VERIFY(v->focusProxy());
        QVERIFY(pagina_atiende(n, v, true));
        const QPoint boton(100, 100);
        QTest::mouseMove(v->focusProxy(), boton);
        // It has to be a real click: browsers refuse `requestFullscreen` without a user gesture,
        // so calling it from an injected script would not do.
        QTest::mouseClick(v->focusProxy(), Qt::LeftButton, {}, boton);
        QTRY_COMPARE_WITH_TIMEOUT(pedido.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(n.windowState() & Qt::WindowFullScreen, 10000);
        // The window and the page change state separately, so each is waited for on its own, here
        // and on the way out.
        QTRY_VERIFY(evaluar_js_sincrono(v->page(), "document.fullscreenElement !== null").toBool());
        QVERIFY(!n.pestanas()->tabBar()->isVisible());

        // Escape and the change of tab start from the window, `exitFullscreen` from the page;
        // whichever side starts, the other must follow.
        if (salida == QLatin1String("escape"))
            pulsar(n, Qt::Key_Escape);
        else if (salida == QLatin1String("pagina"))
            evaluar_js_sincrono(v->page(), "document.exitFullscreen(); true");
        else
            n.pestanas()->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(n.windowState(), antes, 10000);
        QTRY_VERIFY(evaluar_js_sincrono(v->page(), "document.fullscreenElement === null").toBool());
        QVERIFY(n.pestanas()->tabBar()->isVisible());
        QVERIFY(!n.pantalla_completa()->activa());
    }
};

QTEST_MAIN(PruebaPantallaCompleta)
#include "prueba_pantalla_completa.moc"
