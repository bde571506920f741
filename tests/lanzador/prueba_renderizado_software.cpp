// Pages drawn in software, as the start-up sets it up inside a remote
// session, when IT's policy says always, or where the system's OpenGL is
// itself software: the engine's switch and Qt's software scene graph, set
// before the first view; then a real page, the window in a dark theme, a
// PDF in the engine's viewer and a print, each as the user sees it.
#include "lanzador/inicio.h"
#include "ventana/entrada.h"
#include "ventana/barra_pestanas.h"
#include "ventana/navegador.h"
#include "ventana/tema.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QQuickWindow>
#include <QTabBar>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QRgb ROJO = qRgb(0xd0, 0x20, 0x20);

// Pixels of the image close to `color`, in thousandths.
int proporcion(const QImage &imagen, QRgb color)
{
    const QImage i = imagen.convertToFormat(QImage::Format_RGB32);
    qint64 cerca = 0;
    for (int y = 0; y < i.height(); y += 2)
        for (int x = 0; x < i.width(); x += 2) {
            const QRgb p = i.pixel(x, y);
            if (qAbs(qRed(p) - qRed(color)) < 24 && qAbs(qGreen(p) - qGreen(color)) < 24
                && qAbs(qBlue(p) - qBlue(color)) < 24)
                ++cerca;
        }
    const qint64 total = qint64((i.width() + 1) / 2) * ((i.height() + 1) / 2);
    return total ? int(cerca * 1000 / total) : 0;
}

void guardar(const QImage &imagen, const QString &nombre)
{
    imagen.save(carpeta_capturas() + QStringLiteral("/software-%1-qt%2.png").arg(nombre, QLatin1String(QT_VERSION_STR)));
}

} // namespace

class PruebaRenderizadoSoftware : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_entorno.preparar()); }
    void cleanup() { m_entorno.retirar(); }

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
        QTRY_COMPARE_WITH_TIMEOUT(vista.grab().toImage().pixel(200, 150), ROJO, 20000);
        QCOMPARE(vista.grab().toImage().pixel(10, 10), ROJO);
    }

    // The window around a dark dashboard: the page drawn dark and the tab
    // bar in the theme's dark colours.
    void ventana_en_tema_oscuro()
    {
        m_entorno.servidor().servir_html(
            QStringLiteral("/"),
            QStringLiteral("<!doctype html><title>Panel</title><body class=\"dark-mode\" "
                           "style=\"margin:0;background:#1e1e1e;color:#eeeeee\"><h1 style=\"font-size:80px\">"
                           "Panel de KELDOR</h1></body>"));
        Navegador navegador(ajustes(), m_entorno.perfil());
        navegador.resize(1000, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *panel = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(panel->title(), QStringLiteral("Panel"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(navegador.tema()->oscuro(), 20000);
        // Dark, with its light heading drawn on it.
        QTRY_VERIFY_WITH_TIMEOUT(proporcion(panel->grab().toImage(), qRgb(0x1e, 0x1e, 0x1e)) > 800
                                     && proporcion(panel->grab().toImage(), qRgb(0xee, 0xee, 0xee)) > 5,
                                 20000);
        const QImage ventana = navegador.grab().toImage();
        guardar(ventana, QStringLiteral("panel-oscuro"));
        const QTabBar *barra = navegador.pestanas()->tabBar();
        const QPoint fondo_barra = barra->mapTo(&navegador, QPoint(barra->width() - 60, barra->height() / 2));
        QVERIFY2(QColor(ventana.pixel(fondo_barra)).lightness() < 100,
                 qPrintable(QColor(ventana.pixel(fondo_barra)).name()));
    }

    // A PDF in a tab, drawn by the engine's viewer: its page shows.
    void pdf_en_el_visor()
    {
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter escritor(&buffer);
            QPainter pintor(&escritor);
            pintor.fillRect(QRect(0, 0, escritor.width(), escritor.height() / 2), QColor(ROJO));
        }
        RespuestaHttp documento;
        documento.tipo = "application/pdf";
        documento.cuerpo = pdf;
        m_entorno.servidor().servir(QStringLiteral("/factura.pdf"), documento);
        Navegador navegador(ajustes(), m_entorno.perfil());
        navegador.resize(1000, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/factura.pdf")));
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->tabText(1), QStringLiteral("factura.pdf"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(proporcion(vista->grab().toImage(), ROJO) > 50, 30000);
        guardar(navegador.grab().toImage(), QStringLiteral("pdf"));
    }

    // Printing does not go through the views' drawing, but the user prints
    // from a window drawn this way: the fixture's printer gets the page.
    void impresion()
    {
        QVERIFY2(hay_planificador_cups(), "sin planificador CUPS: la prueba necesita su fixture (CUPS_SERVER)");
        vaciar_impresiones();
        m_entorno.servidor().servir_html(
            QStringLiteral("/"),
            QStringLiteral("<!doctype html><title>Panel</title><style>* { print-color-adjust: exact; "
                           "-webkit-print-color-adjust: exact; } body { margin: 0 } #b { width: 500px; height: 400px; "
                           "background: #d02020 }</style><body><div id=\"b\"></div></body>"));
        Navegador navegador(ajustes(), m_entorno.perfil());
        navegador.show();
        QWebEngineView *panel = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(panel->title(), QStringLiteral("Panel"), 20000);
        QSignalSpy terminadas(panel, &QWebEngineView::printFinished);
        DialogosImpresion dialogos;
        responder_dialogos_impresion(&dialogos, 1);
        evaluar_js_sincrono(panel->page(), QStringLiteral("window.print(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
        QCOMPARE(terminadas.at(0).at(0).toBool(), true);
        const QStringList impresas = esperar_impresiones(1);
        QCOMPARE(impresas.size(), 1);
        const QImage pagina = imagen_pagina_pdf(impresas.first(), 1);
        guardar(pagina, QStringLiteral("impresion"));
        QVERIFY(proporcion(pagina, ROJO) > 50);
    }

private:
    Ajustes ajustes() const { return m_entorno.ajustes().con_renderizado(Renderizado::SoftwareSinAceleracion); }

    EntornoVentana m_entorno;
};

int main(int argc, char **argv)
{
    // As the start does where it draws in software with no variable of the user's.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    _fijar_banderas_motor(Renderizado::SoftwareSinAceleracion);
    _fijar_renderizado_qt(Renderizado::SoftwareSinAceleracion);
    QApplication app(argc, argv);
    PruebaRenderizadoSoftware prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_renderizado_software.moc"
