// What people expect of a browser window, on real pages: keys, find bar,
// zoom, full screen and download notices.
#include "util/paginas.h"
#include "ventana/avisos.h"
#include "ventana/barra_menu.h"
#include "ventana/buscar.h"
#include "ventana/descargas.h"
#include "ventana/navegador.h"
#include "ventana/pantalla_completa.h"
#include "ventana/teclado.h"

#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

QString pagina(const QString &titulo, const QString &cuerpo = QString())
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body>%2</body></html>")
        .arg(titulo, cuerpo);
}

QWebEngineView *vista_en(Navegador &n, int i)
{
    return qobject_cast<QWebEngineView *>(n.pestanas()->widget(i));
}

// A key as the user presses it, into whatever has the focus in the window.
// The window's keys work only in the active window, which other programs on
// the display may take away.
void pulsar(Navegador &n, Qt::Key tecla, Qt::KeyboardModifiers mod = Qt::NoModifier)
{
    if (QApplication::activeWindow() != &n) {
        n.activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &n; }, 5000))
            qWarning("la ventana no esta activa");
    }
    QWidget *destino = QApplication::focusWidget();
    if (!destino || destino->window() != &n)
        destino = &n;
    QTest::keyClick(destino, tecla, mod);
}

// Waits until the page takes the user's input, by sending keys or mouse
// moves that mean nothing to it until it sees one. For a moment after the
// window leaves full screen, or after a page is first shown, Qt 6.8's
// engine drops input that 6.4's delivers.
bool pagina_atiende(Navegador &n, QWebEngineView *v, bool con_raton)
{
    const QString tipo = con_raton ? QStringLiteral("mousemove") : QStringLiteral("keydown");
    evaluar_js_sincrono(v->page(), QStringLiteral("window.sondas = 0; document.addEventListener('%1', e => {"
                                                  " if (e.type === 'mousemove' || e.key === 'F13') ++window.sondas; },"
                                                  " true); true")
                                       .arg(tipo));
    int k = 0;
    return QTest::qWaitFor(
        [&] {
            if (con_raton)
                QTest::mouseMove(v->focusProxy(), QPoint(5 + k++ % 20, 5));
            else
                pulsar(n, Qt::Key_F13);
            return evaluar_js_sincrono(v->page(), "window.sondas").toInt() > 0;
        },
        10000);
}

} // namespace

class PruebaTeclado : public QObject
{
    Q_OBJECT

    std::unique_ptr<AlmacenPrivado> almacen_;
    std::unique_ptr<ServidorPaginas> servidor_;
    std::unique_ptr<Navegador> navegador_;

    // The window with its dashboard and `extra` tabs on /hojaK, the last
    // one current with the focus in its page.
    Navegador &abrir(int extra)
    {
        navegador_ = std::make_unique<Navegador>(ajustes_de_prueba(servidor_->base()));
        Navegador &n = *navegador_;
        n.resize(1200, 800);
        n.show();
        n.activateWindow();
        if (!QTest::qWaitForWindowActive(&n))
            qWarning("la ventana no se activo");
        if (!QTest::qWaitFor([&] { return vista_en(n, 0)->title() == QLatin1String("Panel"); }, 20000))
            qWarning("el dashboard no cargo");
        for (int k = 1; k <= extra; ++k) {
            QWebEngineView *v = n.nueva_pestana(servidor_->url(QStringLiteral("/hoja%1").arg(k)));
            const QString titulo = QStringLiteral("Hoja %1").arg(k);
            if (!QTest::qWaitFor([&] { return v->title() == titulo; }, 20000))
                qWarning("la hoja %d no cargo", k);
        }
        if (QWebEngineView *v = _vista_actual(&n))
            v->setFocus();
        return n;
    }

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Release of profile requested")));
        almacen_ = std::make_unique<AlmacenPrivado>();
        servidor_ = std::make_unique<ServidorPaginas>();
        QVERIFY(servidor_->escuchar());
        servidor_->servir_html("/", pagina("Panel"));
        for (int k = 1; k <= 3; ++k)
            servidor_->servir_html(QStringLiteral("/hoja%1").arg(k), pagina(QStringLiteral("Hoja %1").arg(k)));
        }
    void cleanup()
    {
        navegador_.reset();
            servidor_.reset();
        almacen_.reset();
    }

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
        QSignalSpy cargas(vista_en(n, 1), &QWebEngineView::loadFinished);
        pulsar(n, Qt::Key(tecla), Qt::KeyboardModifiers(mod));
        QVERIFY(cargas.wait(20000));
        QCOMPARE(servidor_->veces_pedida("/hoja1"), 2);
        QCOMPARE(servidor_->veces_pedida("/hoja2"), 1);
        QCOMPARE(servidor_->veces_pedida("/"), 1);
    }

    void cerrar_con_ctrl_w()
    {
        Navegador &n = abrir(2);
        QWebEngineView *ultima = vista_en(n, 2);
        QSignalSpy cerrada(ultima, &QObject::destroyed);
        pulsar(n, Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->count(), 2, 5000);
        QTRY_COMPARE(cerrada.count(), 1);
        QCOMPARE(n.pestanas()->currentIndex(), 1);

        // Never the dashboard: it has no close button.
        n.pestanas()->setCurrentIndex(0);
        vista_en(n, 0)->setFocus();
        pulsar(n, Qt::Key_W, Qt::ControlModifier);
        QTest::qWait(500);   // longer than the close fallback: nothing goes
        QCOMPARE(n.pestanas()->count(), 2);
        QCOMPARE(servidor_->veces_pedida("/"), 1);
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
        QTest::newRow("Ctrl+Tab da la vuelta") << 3 << int(Qt::Key_Tab) << ctrl << 0;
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
        QCOMPARE(n.pestanas()->currentIndex(), hasta);
    }

    void zoom_de_la_pestana()
    {
        Navegador &n = abrir(2);
        QWebEngineView *v = vista_en(n, 2);
        const int ancho = evaluar_js_sincrono(v->page(), "window.innerWidth").toInt();
        QVERIFY(ancho > 0);

        pulsar(n, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.1);
        pulsar(n, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.25);
        // The page really lays out at that zoom...
        QTRY_COMPARE(evaluar_js_sincrono(v->page(), "window.innerWidth").toInt(), qRound(ancho / 1.25));
        // ...and only this tab, though the other shows the same site.
        QCOMPARE(vista_en(n, 1)->zoomFactor(), 1.0);
        QCOMPARE(evaluar_js_sincrono(vista_en(n, 1)->page(), "window.innerWidth").toInt(), ancho);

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

    void barra_de_busqueda()
    {
        servidor_->servir_html("/hoja1", pagina("Hoja 1", "<p>manzana</p><p>pera</p><p>Manzana</p><p>manzanas</p>"));
        Navegador &n = abrir(1);
        QWebEngineView *v = vista_en(n, 1);

        pulsar(n, Qt::Key_F, Qt::ControlModifier);
        auto *barra = v->findChild<BarraBuscar *>();
        QVERIFY(barra);
        QVERIFY(barra->isVisible());
        QVERIFY(barra->campo()->hasFocus());
        QCOMPARE(barra->campo()->placeholderText(), QStringLiteral("Buscar en la pagina"));
        QCOMPARE(barra->anterior()->text(), QStringLiteral("Anterior"));
        QCOMPARE(barra->siguiente()->text(), QStringLiteral("Siguiente"));
        QCOMPARE(barra->boton_cerrar()->text(), QStringLiteral("Cerrar"));
        QVERIFY(v->rect().contains(barra->geometry()));

        QTest::keyClicks(barra->campo(), "manzana");
        // Typing goes on from the match found so far; the moves are relative.
        const QRegularExpression patron(QStringLiteral("^([123]) de 3$"));
        QTRY_VERIFY_WITH_TIMEOUT(patron.match(barra->coincidencias()->text()).hasMatch(), 10000);
        const int primera = patron.match(barra->coincidencias()->text()).captured(1).toInt();
        const auto enesima = [&](int paso) {
            return QStringLiteral("%1 de 3").arg((primera - 1 + paso + 300) % 3 + 1);
        };
        QTest::keyClick(barra->campo(), Qt::Key_Return);
        QTRY_COMPARE(barra->coincidencias()->text(), enesima(1));
        QTest::keyClick(barra->campo(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(barra->coincidencias()->text(), enesima(0));
        QTest::mouseClick(barra->anterior(), Qt::LeftButton);
        QTRY_COMPARE(barra->coincidencias()->text(), enesima(-1));
        QTest::mouseClick(barra->siguiente(), Qt::LeftButton);
        QTRY_COMPARE(barra->coincidencias()->text(), enesima(0));

        barra->campo()->setText("ciruela");
        QTRY_COMPARE(barra->coincidencias()->text(), QStringLiteral("Sin resultados"));
        barra->campo()->clear();
        QTRY_COMPARE(barra->coincidencias()->text(), QString());

        // Escape closes it and hands the keys back to the page.
        QTest::keyClicks(barra->campo(), "pera");
        QTRY_COMPARE(barra->coincidencias()->text(), QStringLiteral("1 de 1"));
        QTest::keyClick(barra->campo(), Qt::Key_Escape);
        QVERIFY(!barra->isVisible());
        QVERIFY(v->hasFocus() || (v->focusProxy() && v->focusProxy()->hasFocus()));

        // Opened again, it has its text ready to be replaced.
        pulsar(n, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(barra->isVisible());
        QCOMPARE(barra->campo()->selectedText(), QStringLiteral("pera"));
        QCOMPARE(v->findChildren<BarraBuscar *>().size(), 1);
        QTest::mouseClick(barra->boton_cerrar(), Qt::LeftButton);
        QVERIFY(!barra->isVisible());
    }

    void texto_coincidencias_data()
    {
        QTest::addColumn<int>("activa");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hay_texto");
        QTest::addColumn<QString>("texto");
        QTest::newRow("sin texto") << 0 << 0 << false << QString();
        QTest::newRow("sin resultados") << 0 << 0 << true << "Sin resultados";
        QTest::newRow("uno") << 1 << 1 << true << "1 de 1";
        QTest::newRow("activa aun por llegar") << 0 << 4 << true << "1 de 4";
    }
    void texto_coincidencias()
    {
        QFETCH(int, activa);
        QFETCH(int, total);
        QFETCH(bool, hay_texto);
        QFETCH(QString, texto);
        QCOMPARE(_texto_coincidencias(activa, total, hay_texto), texto);
    }

    void pantalla_completa_con_f11_data()
    {
        QTest::addColumn<bool>("con_boton");
        QTest::newRow("Escape") << false;
        QTest::newRow("Salir de pantalla completa") << true;
    }
    void pantalla_completa_con_f11()
    {
        QFETCH(bool, con_boton);
        RespuestaHttp menu;
        menu.tipo = "application/json";
        menu.cuerpo = R"({"success": true, "areas": [{"nombre": "A"}]})";
        servidor_->servir("/web-permisos/api/menu", menu);
        Navegador &n = abrir(1);
        QTRY_VERIFY_WITH_TIMEOUT(n.barra_menu()->listo(), 20000);
        QVERIFY(n.menuBar()->isVisible());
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
        QVERIFY(!indicacion->isVisible());

        // F11 again also goes back; Escape is the page's again.
        pulsar(n, Qt::Key_F11);
        pulsar(n, Qt::Key_F11);
        QCOMPARE(n.windowState(), antes);
        evaluar_js_sincrono(vista_en(n, 1)->page(),
                            "window.escapes = 0; document.addEventListener('keydown', e => {"
                            " if (e.key === 'Escape') ++window.escapes; }); true");
        vista_en(n, 1)->setFocus();
        QVERIFY(pagina_atiende(n, vista_en(n, 1), false));
        pulsar(n, Qt::Key_Escape);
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
        servidor_->servir_html("/hoja1",
                               pagina("Hoja 1", "<video id=v width=200 height=100></video>"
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
        QTest::mouseClick(v->focusProxy(), Qt::LeftButton, {}, boton);
        QTRY_COMPARE_WITH_TIMEOUT(pedido.count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(n.windowState() & Qt::WindowFullScreen, 10000);
        QTRY_VERIFY(evaluar_js_sincrono(v->page(), "document.fullscreenElement !== null").toBool());
        QVERIFY(!n.pestanas()->tabBar()->isVisible());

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

    void imprimir_con_ctrl_p()
    {
        // Ctrl+P takes the page's own print path: whatever that path shows
        // first (the printer check's notice or the print dialog) is modal.
        Navegador &n = abrir(1);
        QString visto;
        QTimer vigia;
        vigia.setInterval(50);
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
        QTRY_VERIFY_WITH_TIMEOUT(!n._imprimiendo, 20000);
        QCOMPARE(n.pestanas()->count(), 2);
    }

    void aviso_de_descarga()
    {
        almacen_->desviar_home();
        RespuestaHttp fichero;
        fichero.tipo = "text/plain";
        fichero.cuerpo = "uno;dos\n";
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"informe.txt\"");
        servidor_->servir("/informe.txt", fichero);
        Navegador &n = abrir(0);
        QStringList abiertas;
        n.avisos_descarga()->fijar_abrir_carpeta([&](const QString &c) {
            abiertas << c;
            return QString();
        });
        Aviso *aviso = n.avisos_descarga()->aviso();
        QVERIFY(!aviso->isVisible());

        evaluar_js_sincrono(vista_en(n, 0)->page(), "location.href = '/informe.txt'; true");
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        QCOMPARE(aviso->texto()->text(), QStringLiteral("Descarga completada: informe.txt"));
        QCOMPARE(aviso->boton()->text(), QStringLiteral("Abrir carpeta"));
        QVERIFY(aviso->boton_cerrar());
        QCOMPARE(aviso->boton_cerrar()->text(), QStringLiteral("Cerrar"));
        QVERIFY(n.rect().contains(aviso->geometry()));
        QVERIFY(aviso->geometry().bottom() > n.height() / 2);

        QTest::mouseClick(aviso->boton(), Qt::LeftButton);
        const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QCOMPARE(abiertas.size(), 1);
        QCOMPARE(QDir::cleanPath(abiertas.first()), QDir::cleanPath(carpeta));
        QVERIFY(QFile::exists(QDir(carpeta).filePath("informe.txt")));
        QVERIFY(!aviso->isVisible());
    }

    void aviso_de_descarga_fallida()
    {
        almacen_->desviar_home();
        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = QByteArray(4096, 'x');
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"grande.bin\"");
        servidor_->servir("/grande.bin", fichero);
        Navegador &n = abrir(0);
        // A download folder that cannot be made: a file stands in its way.
        const QString estorbo = almacen_->ruta() + "/estorbo";
        QFile f(estorbo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        n.perfil->setDownloadPath(estorbo + "/descargas");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Creating download path failed"));
        Aviso *aviso = n.avisos_descarga()->aviso();
        int abiertas = 0;
        n.avisos_descarga()->fijar_abrir_carpeta([&](const QString &) {
            ++abiertas;
            return QString();
        });
        evaluar_js_sincrono(vista_en(n, 0)->page(),
                            "location.href = '/grande.bin'; true");
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        QCOMPARE(aviso->texto()->text(), QStringLiteral("No se ha podido descargar grande.bin."));
        QVERIFY(!aviso->boton()->isVisible());
        QTest::mouseClick(aviso->boton_cerrar(), Qt::LeftButton);
        QVERIFY(!aviso->isVisible());
        QCOMPARE(abiertas, 0);
    }
};

QTEST_MAIN(PruebaTeclado)
#include "prueba_teclado.moc"
