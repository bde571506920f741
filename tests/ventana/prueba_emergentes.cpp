// Windows that a page of the server opens blank and writes into, the way the
// web application prints its receipts, and blank windows closed as soon as
// they open: real pages in a shown window.
#include "arranque/globales.h"
#include "integracion/impresion.h"
#include "util/dialogos.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

} // namespace

class PruebaEmergentes : public QObject
{
    Q_OBJECT

    EntornoVentana m_entorno;
    std::unique_ptr<ServidorPaginas> m_ajeno;   // another origin

private slots:
    void init()
    {
        QVERIFY(m_entorno.preparar());
        m_entorno.servidor().servir_html(
            QStringLiteral("/"), QStringLiteral("<html><head><title>Panel</title></head><body>Panel</body></html>"));
        m_entorno.servidor().servir_html(
            QStringLiteral("/destino"),
            QStringLiteral("<html><head><title>Destino</title></head><body>Destino</body></html>"));
        m_ajeno = std::make_unique<ServidorPaginas>();
        QVERIFY(m_ajeno->escuchar());
    }

    void cleanup()
    {
        m_entorno.soltar_perfil();
        m_ajeno.reset();
        m_entorno.retirar();
    }

    void ventana_escrita_data()
    {
        QTest::addColumn<int>("espera_ms");     // before the opener writes
        QTest::addColumn<bool>("imprimir");     // the written window's print() after writing
        QTest::addColumn<bool>("navegar");      // then the window goes to a page of the server

        QTest::newRow("EscritaAlMomento") << 0 << false << false;
        QTest::newRow("EscritaMasTarde") << 800 << false << false;
        QTest::newRow("EscritaEImpresa") << 0 << true << false;
        QTest::newRow("EscritaMasTardeEImpresa") << 800 << true << false;
        QTest::newRow("EscritaYNavegada") << 0 << false << true;
    }

    void ventana_escrita()
    {
        QFETCH(int, espera_ms);
        QFETCH(bool, imprimir);
        QFETCH(bool, navegar);

        // What the engine paints is what brought the launcher down: the
        // window has to be on screen.
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);

        DialogoVisto aviso;
        if (imprimir)
            cerrar_dialogo_al_aparecer(&aviso, 30000);
        const QString escribir = QStringLiteral(
            "w.document.write('<h1>Recibo</h1><p>Total: 12,50</p>'); w.document.close();%1")
                                     .arg(imprimir ? QStringLiteral(" w.print();") : QString());
        evaluar_js_sincrono(dashboard->page(),
                            espera_ms == 0
                                ? QStringLiteral("window.w = window.open(''); %1 true").arg(escribir)
                                : QStringLiteral("window.w = window.open(''); setTimeout(function () { %1 }, %2); true")
                                      .arg(escribir)
                                      .arg(espera_ms));

        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        QWebEngineView *escrita = navegador.pestanas()->vista(1);
        QCOMPARE(navegador.pestanas()->currentIndex(), 1);
        QVERIFY(navegador.pestanas()->paginas().contains(escrita->page()));
        // The window shows what was written, and it is painted: a grab of the
        // view is not one flat colour.
        QVERIFY(esperar_js(escrita->page(), QStringLiteral("document.body && document.body.innerText.indexOf('Total: 12,50') >= 0")));
        QVERIFY(esperar_js(escrita->page(), QStringLiteral("document.readyState === 'complete'")));
        QCOMPARE(evaluar_js_sincrono(escrita->page(), QStringLiteral("document.querySelector('h1').textContent")).toString(),
                 QStringLiteral("Recibo"));
        QVERIFY(evaluar_js_sincrono(escrita->page(), QStringLiteral("window.opener !== null")).toBool());

        if (imprimir) {
            // Its print() takes the launcher's printing path: with no printer
            // here, the warning.
            QTRY_VERIFY_WITH_TIMEOUT(aviso.visto, 30000);
            QCOMPARE(aviso.titulo, TITULO);
            QCOMPARE(aviso.texto, AVISO_SIN_IMPRESORA);
            QVERIFY(!navegador.impresion()->imprimiendo());
        }

        if (navegar) {
            QSignalSpy carga(escrita, &QWebEngineView::loadFinished);
            evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.w.location.href = '/destino'; true"));
            QTRY_COMPARE_WITH_TIMEOUT(escrita->title(), QStringLiteral("Destino"), 20000);
            QCOMPARE(escrita->url(), m_entorno.servidor().url(QStringLiteral("/destino")));
            QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->tabText(1), QStringLiteral("Destino"), 20000);
            // A document of the server there like in any tab: the bridge.
            QVERIFY(esperar_js(escrita->page(), QStringLiteral("typeof window.puente === 'object'")));
        }

        // The launcher is still here, and so is everything in it.
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.title")).toString(),
                 QStringLiteral("Panel"));
        QCOMPARE(navegador.pestanas()->count(), 2);
    }

    // The usual "are pop-ups blocked?" checks: a window opened blank and
    // closed before the engine has painted it.
    void ventana_cerrada_al_abrirla_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("ajena");   // a page of another origin, from a click

        const QList<QPair<const char *, QString>> scripts{
            {"Vacia", QStringLiteral("var t = window.open('', '_blank'); window.abierta = !!t; if (t) { t.close(); }")},
            {"AboutBlank", QStringLiteral("var t = open('about:blank'); window.abierta = !!t; t.close();")},
            {"EscritaYCerradaPorSiMisma",
             QStringLiteral("var t = window.open(''); window.abierta = !!t; t.document.write('<p>Hola</p>"
                            "<scr' + 'ipt>setTimeout(close, 0)</scr' + 'ipt>'); t.document.close();")},
        };
        for (const auto &[nombre, script] : scripts) {
            QTest::newRow(qPrintable(QStringLiteral("%1DelServidor").arg(QLatin1String(nombre)))) << script << false;
            QTest::newRow(qPrintable(QStringLiteral("%1Ajena").arg(QLatin1String(nombre)))) << script << true;
        }
    }

    void ventana_cerrada_al_abrirla()
    {
        QFETCH(QString, script);
        QFETCH(bool, ajena);

        // A button over the whole page, so that any click lands on it.
        const QString html = pagina_html(
            QStringLiteral("Prueba"),
            QStringLiteral("<button id=\"boton\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\">"
                           "probar</button><script>document.getElementById('boton').onclick = function () { %1 };"
                           "</script>")
                .arg(script));
        ServidorPaginas &servidor = ajena ? *m_ajeno : m_entorno.servidor();
        servidor.servir_html(QStringLiteral("/prueba"), html);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *vista = navegador.nueva_pestana(servidor.url(QStringLiteral("/prueba")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Prueba"), 20000);
        QVERIFY(esperar_js(vista->page(), QStringLiteral("(function () { var e = document.elementFromPoint(20, 20);"
                                                         " return !!e && e.id === 'boton'; })()")));
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));

        // The window opened, as a tab, and went again.
        QVERIFY(esperar_js(vista->page(), QStringLiteral("window.abierta === true")));
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        // Long enough for what brought the launcher down, a few hundred
        // milliseconds after the close; only to show that nothing does.
        QTest::qWait(1500);
        QCOMPARE(navegador.pestanas()->count(), 2);
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("document.title")).toString(), QStringLiteral("Prueba"));
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.title")).toString(),
                 QStringLiteral("Panel"));
        // And the next one still works.
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(500);
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.title")).toString(),
                 QStringLiteral("Panel"));
    }

    // The window goes the moment the blank window has closed, while the
    // engine may still be making its warm-up PDF: the page waits for it,
    // and goes before the profile.
    void ventana_cerrada_y_la_ventana_se_va()
    {
        m_entorno.servidor().servir_html(
            QStringLiteral("/prueba"),
            pagina_html(QStringLiteral("Prueba"),
                        QStringLiteral("<button id=\"boton\" style=\"position:fixed;left:0;top:0;width:100%;"
                                       "height:100%\" onclick=\"var t = window.open('', '_blank');"
                                       " if (t) { t.close(); }\">probar</button>")));
        auto navegador = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
        navegador->resize(900, 700);
        navegador->show();
        QVERIFY(QTest::qWaitForWindowExposed(navegador.get()));
        QTRY_COMPARE_WITH_TIMEOUT(navegador->pestanas()->dashboard()->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *vista = navegador->nueva_pestana(m_entorno.servidor().url(QStringLiteral("/prueba")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Prueba"), 20000);
        QVERIFY(esperar_js(vista->page(), QStringLiteral("(function () { var e = document.elementFromPoint(20, 20);"
                                                         " return !!e && e.id === 'boton'; })()")));
        // From 6.8 on there is no warm-up, and the page may be gone already
        // when the tab has.
        QPointer<QWebEnginePage> emergente;
        bool abierta = false;
        auto testigo = std::make_unique<QObject>();
        connect(navegador->pestanas(), &QTabWidget::currentChanged, testigo.get(), [&](int posicion) {
            if (posicion == 2) {
                emergente = navegador->pestanas()->vista(posicion)->page();
                abierta = true;
            }
        });
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(abierta && navegador->pestanas()->count() == 2, 20000);
        testigo.reset();
        navegador.reset();
        QTRY_VERIFY_WITH_TIMEOUT(emergente.isNull(), 20000);
        // A fixed wait, only to show that the engine stays up after it.
        QTest::qWait(1000);
    }
};

int main(int argc, char **argv)
{
    // No printer, whatever this machine has: a scheduler that is not there.
    qputenv("CUPS_SERVER", "/nonexistent/lanzador/cups.sock");
    QApplication app(argc, argv);
    PruebaEmergentes prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_emergentes.moc"
