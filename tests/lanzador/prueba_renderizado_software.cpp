// Pages drawn in software, as the start-up sets it up inside a remote
// session or when IT's policy says always: the engine's switch and Qt's
// software scene graph, set before the application object and before the
// first view,
// and a real page that still shows in the view.
#include "lanzador/inicio.h"
#include "ventana/entrada.h"
#include "util/paginas.h"

#include <QApplication>
#include <QQuickWindow>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

using namespace lanzador;
using namespace lanzador::pruebas;

class PruebaRenderizadoSoftware : public QObject
{
    Q_OBJECT

private slots:
    void eleccion_antes_de_la_aplicacion()
    {
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--lang=es --disable-gpu"));
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QString("software"));
    }

    // The view's own drawing (its Qt Quick widget) shows what the page paints.
    void la_pagina_se_ve()
    {
        QWebEngineProfile perfil;
        QWebEngineView vista;
        QWebEnginePage *pagina = new QWebEnginePage(&perfil, &vista);
        vista.setPage(pagina);
        vista.resize(400, 300);
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        QVERIFY(cargar_html_sincrono(pagina, "<html><body style='margin:0;background:#d02020'></body></html>",
                                     QUrl("http://127.0.0.1/")));
        const QRgb rojo = qRgb(0xd0, 0x20, 0x20);
        QTRY_COMPARE_WITH_TIMEOUT(vista.grab().toImage().pixel(200, 150), rojo, 20000);
        QCOMPARE(vista.grab().toImage().pixel(10, 10), rojo);
    }
};

int main(int argc, char **argv)
{
    // As the start does with RenderizadoSoftware 1 and no variable of the user's.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    _fijar_banderas_motor(Renderizado::SoftwarePorDirectiva);
    _fijar_renderizado_qt(Renderizado::SoftwarePorDirectiva);
    QApplication app(argc, argv);
    PruebaRenderizadoSoftware prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_renderizado_software.moc"
