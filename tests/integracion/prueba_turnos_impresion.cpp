// A page that keeps asking to print, on a machine without printers: every
// answer gives the document a pause, a few answers close its turn until it
// loads anew, and the user's own request always goes through. The clock of
// the turns is the test's.
#include "arranque/globales.h"
#include "integracion/impresion.h"
#include "integracion/turnos_impresion.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"
#include "ventana/avisos.h"
#include "ventana/navegador.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// Answers every message box that shows up while it lives, and counts them.
struct Avisos : QObject {
    int vistos = 0;
    QString ultimo;
};

void _contar_avisos(Avisos *destino)
{
    static const char *const VISTO = "_visto_por_contar_avisos";
    al_aparecer_modal(
        destino,
        [destino](QWidget *modal) {
            auto *caja = qobject_cast<QMessageBox *>(modal);
            if (!caja || caja->property(VISTO).toBool())
                return false;
            caja->setProperty(VISTO, true);
            ++destino->vistos;
            destino->ultimo = caja->text();
            caja->defaultButton() ? caja->defaultButton()->click() : caja->reject();
            return false;   // go on watching
        },
        120000);
}

Aviso *_aviso_visible(QWidget *ventana)
{
    for (Aviso *aviso : ventana->findChildren<Aviso *>())
        if (aviso->isVisible())
            return aviso;
    return nullptr;
}

} // namespace

class PruebaTurnosImpresion : public QObject
{
    Q_OBJECT

    EntornoVentana m_entorno;

private slots:
    void init()
    {
        QVERIFY(m_entorno.preparar());
        m_entorno.servidor().servir_html(
            QStringLiteral("/insistente"),
            pagina_html(QStringLiteral("Insistente"),
                        QStringLiteral("<script>window.veces = 0; window.empezar = function () {"
                                       " setInterval(function () { window.veces++; window.print(); }, 5); };"
                                       "</script>")));
    }
    void cleanup() { m_entorno.retirar(); }

    void turnos_data()
    {
        // Each step: "r<ms>" an answer at that time, "s<ms>"/"n<ms>" a
        // request at that time that is taken (si) or not (no).
        QTest::addColumn<QStringList>("pasos");
        QTest::newRow("LaPrimeraSiempre") << QStringList{"s0"};
        QTest::newRow("PausaTrasLaRespuesta") << QStringList{"r1000", "n1000", "n3999", "s4000"};
        QTest::newRow("TresSeguidasCierran") << QStringList{"r0", "r3000", "s6000", "r6000", "n9000", "n600000"};
        QTest::newRow("TresEnUnMinutoJusto") << QStringList{"r0", "r30000", "r60000", "n70000"};
        QTest::newRow("TresEnMasDeUnMinuto") << QStringList{"r0", "r30000", "r60001", "s63001"};
        QTest::newRow("LasViejasNoCuentan")
            << QStringList{"r0", "r50000", "r120000", "s123000", "r123000", "s126000"};
    }

    void turnos()
    {
        QFETCH(QStringList, pasos);
        TurnosImpresion turnos;
        for (const QString &paso : pasos) {
            const qint64 ms = paso.mid(1).toLongLong();
            if (paso.startsWith(QLatin1Char('r')))
                turnos.respondida(ms);
            else
                QVERIFY2(turnos.admitida(ms) == paso.startsWith(QLatin1Char('s')), qPrintable(paso));
        }
    }

    void pagina_insistente()
    {
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        qint64 ahora = 1000000;
        navegador.impresion()->reloj = [&ahora] { return ahora; };
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/insistente")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Insistente"), 20000);
        // The engine drops a script's print() on a page that has had no input.
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));

        Avisos avisos;
        _contar_avisos(&avisos);
        QSignalSpy pedidas(vista, &QWebEngineView::printRequested);
        vista->page()->runJavaScript(QStringLiteral("window.empezar()"));

        // One answer, and the page's requests go on arriving without another
        // box: the user is not locked inside the warning.
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 1, 20000);
        QCOMPARE(avisos.ultimo, AVISO_SIN_IMPRESORA);
        const int antes = pedidas.count();
        QTRY_VERIFY_WITH_TIMEOUT(pedidas.count() >= antes + 20, 20000);
        QCOMPARE(avisos.vistos, 1);

        // The pause over: the next request is answered, and so is the one
        // after the next pause; three answers within a minute close the turn.
        ahora += PAUSA_TRAS_RESPUESTA_MS;
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 2, 20000);
        ahora += PAUSA_TRAS_RESPUESTA_MS;
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 3, 20000);
        ahora += 10 * VENTANA_RESPUESTAS_MS;
        const int luego = pedidas.count();
        QTRY_VERIFY_WITH_TIMEOUT(pedidas.count() >= luego + 20, 20000);
        QCOMPARE(avisos.vistos, 3);

        // The user's own request (what Ctrl+P calls) always goes through.
        navegador.impresion()->_imprimir_vista(vista);
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 4, 20000);
        QCOMPARE(avisos.ultimo, AVISO_SIN_IMPRESORA);

        // Loaded anew, the document may ask again.
        QSignalSpy carga(vista, &QWebEngineView::loadFinished);
        vista->reload();
        QVERIFY(carga.wait(20000));
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));
        vista->page()->runJavaScript(QStringLiteral("window.empezar()"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 5, 20000);
        QVERIFY(!navegador.impresion()->imprimiendo());
    }

    void otra_pestana_mientras_imprime()
    {
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/insistente")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Insistente"), 20000);
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));

        // Another tab's job is under way.
        QVERIFY(navegador.impresion()->empezar_con(std::make_unique<QPrinter>()));
        Avisos avisos;
        _contar_avisos(&avisos);
        QSignalSpy pedidas(vista, &QWebEngineView::printRequested);
        vista->page()->runJavaScript(QStringLiteral("window.print()"));
        QVERIFY(pedidas.wait(20000));

        // Not taken, and said in the window's notice area, not in a box.
        QTRY_VERIFY_WITH_TIMEOUT(_aviso_visible(&navegador), 20000);
        QCOMPARE(_aviso_visible(&navegador)->texto()->text(), AVISO_IMPRESION_OCUPADA);
        QCOMPARE(avisos.vistos, 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        navegador.impresion()->_impresion_finalizada(false);
    }
};

int main(int argc, char **argv)
{
    // No printer, whatever this machine has: a scheduler that is not there.
    qputenv("CUPS_SERVER", "/nonexistent/lanzador/cups.sock");
    QApplication app(argc, argv);
    PruebaTurnosImpresion prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_turnos_impresion.moc"
