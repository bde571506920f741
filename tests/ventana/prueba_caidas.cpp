// The server going away mid-session and coming back, and a long session of
// tabs opened and closed while renderers die: real pages throughout.
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/avisos.h"
#include "ventana/barra_menu.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QString RUTA_MENU = QStringLiteral("/web-permisos/api/menu");

Aviso *aviso_visible(QWebEngineView *vista)
{
    for (Aviso *a : vista->findChildren<Aviso *>())
        if (a->isVisible())
            return a;
    return nullptr;
}

} // namespace

class PruebaCaidas : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;

private slots:
    void init()
    {
        QVERIFY(entorno_.preparar());
        entorno_.servidor().servir_html("/hoja", pagina_html("Hoja"));
    }
    void cleanup() { entorno_.retirar(); }

    void servidor_que_se_va_y_vuelve()
    {
        RespuestaHttp menu;
        menu.tipo = "application/json";
        menu.cuerpo = R"({"success": true, "areas": [{"nombre": "Ventas", "grupos": [{"nombre": "Documentos",
                          "items": [{"title": "Facturas", "url": "/hoja"}]}]}]})";
        entorno_.servidor().servir(RUTA_MENU, menu);
        Navegador n(entorno_.ajustes(), entorno_.perfil());
        n.show();
        QTRY_VERIFY_WITH_TIMEOUT(n.barra_menu()->listo(), 20000);
        QWebEngineView *hoja = n.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        QVERIFY(n.menuBar()->isVisible());
        const int areas = int(n.menuBar()->actions().size());
        QVERIFY(areas > 0);

        // The server stops: reloads fail into the launcher's page, in the
        // tab and in the dashboard, and nothing else changes.
        const quint16 puerto = entorno_.servidor().puerto();
        entorno_.servidor().parar();
        for (QWebEngineView *v : {hoja, n.pestanas()->dashboard()}) {
            QSignalSpy carga(v, &QWebEngineView::loadFinished);
            v->reload();
            QVERIFY(carga.wait(30000));
            QCOMPARE(carga.first().first().toBool(), false);
        }
        QCOMPARE(n.pestanas()->count(), 2);
        QVERIFY(n.barra_menu()->listo());
        QCOMPARE(int(n.menuBar()->actions().size()), areas);
        n.pestanas()->setCurrentIndex(1);
        QVERIFY(n.menuBar()->isVisible());

        // Back on the same address: a reload works again (on the launcher's
        // page it asks the server at once, and the page comes back).
        QVERIFY(entorno_.servidor().escuchar(QHostAddress::LocalHost, puerto));
        hoja->reload();
        QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(hoja->page(), "document.title").toString(), QStringLiteral("Hoja"),
                                  30000);
        QCOMPARE(int(n.menuBar()->actions().size()), areas);
    }

    void pestanas_que_van_y_vienen()
    {
        // The dashboard opens windows by script; half close themselves, half
        // go through the tab's close path; a random tab's renderer is killed. The window ends as it began: the dashboard alone.
        entorno_.servidor().servir_html("/hoja", pagina_html("Hoja", "<script>window.addEventListener('message', e => {"
                                                       " if (e.data === 'cierra') window.close(); });</script>"));
        Navegador n(entorno_.ajustes(), entorno_.perfil());
        n.show();
        QWebEngineView *dashboard = n.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        evaluar_js_sincrono(dashboard->page(), "window.hijas = []; true");
        QRandomGenerator azar(12345);
        // Each window.open costs the engine about half a second here; the
        // full 300 run in the memory benchmark (scripts/bench).
        const int TOTAL = qEnvironmentVariableIsSet("LANZADOR_PESTANAS_CHURN")
                              ? qEnvironmentVariableIntValue("LANZADOR_PESTANAS_CHURN")
                              : 40;
        constexpr int TANDA = 10;
        int muertes = 0;
        for (int abiertas = 0; abiertas < TOTAL; abiertas += TANDA) {
            evaluar_js_sincrono(dashboard->page(),
                                QStringLiteral("for (let i = 0; i < %1; ++i) window.hijas.push(window.open('/hoja')); true")
                                    .arg(TANDA));
            QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->count(), 1 + TANDA, 30000);
            for (int i = 1; i <= TANDA; ++i)
                QTRY_COMPARE_WITH_TIMEOUT(n.pestanas()->vista(i)->title(), QStringLiteral("Hoja"), 30000);

            // Windows opened after a renderer died were slow to come here
            // (tens of seconds each), so the death comes in the last batch.
            if (abiertas + TANDA >= TOTAL) {
                // Any tab's renderer, the dashboard's shared one included.
                QWebEngineView *victima = n.pestanas()->vista(int(azar.bounded(1 + TANDA)));
                const qint64 pid = victima->page()->renderProcessPid();
                if (pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0)
                    ++muertes;
                // The dashboard comes back by itself once a minute; more
                // often the user presses Recargar on its notice.
                QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(dashboard)
                                             || evaluar_js_sincrono(dashboard->page(), "document.title").toString()
                                                    == QLatin1String("Panel"),
                                         30000);
                if (Aviso *aviso = aviso_visible(dashboard))
                    QTest::mouseClick(aviso->boton(), Qt::LeftButton);
                QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(dashboard->page(), "document.title").toString(),
                                          QStringLiteral("Panel"), 30000);
                evaluar_js_sincrono(dashboard->page(), "window.hijas = []; true");
            }

            // The first half asked by their opener to close themselves (when
            // it still knows them), the rest through the close path.
            evaluar_js_sincrono(dashboard->page(),
                                QStringLiteral("window.hijas.slice(0, %1).forEach(h => h && h.postMessage('cierra', '*'));"
                                               " window.hijas = []; true").arg(TANDA / 2));
            while (n.pestanas()->count() > 1) {
                const int antes = n.pestanas()->count();
                n.pestanas()->cerrar(antes - 1);
                QTRY_VERIFY_WITH_TIMEOUT(n.pestanas()->count() < antes, 10000);
            }
        }
        QVERIFY(muertes > 0);
        QCOMPARE(n.pestanas()->count(), 1);
        QVERIFY(n.pestanas()->dashboard() == dashboard);
        QCOMPARE(n.pestanas()->paginas().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(dashboard->page(), "document.title").toString(),
                                  QStringLiteral("Panel"), 30000);
    }
};

QTEST_MAIN(PruebaCaidas)
#include "prueba_caidas.moc"
