// A page that keeps asking to print, on a machine without printers: a
// request that follows the user's click in the page, or Ctrl+P, always goes
// through; the page's own requests get a pause after each answer, a few
// answers close its turn until it has been quiet a while, and a refusal is
// said once, for the window's notice area. The clock of the turns is the
// test's, handed to the printing of a plain window over one view.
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
#include <QWebEnginePage>
#include <QWebEngineProfile>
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

// A plain window with one view on `perfil`, shown, loading `url`; the test
// builds the printing over it.
QWebEngineView *_vista_en(QWidget *ventana, QWebEngineProfile *perfil, const QUrl &url)
{
    auto *vista = new QWebEngineView(ventana);
    vista->setPage(new QWebEnginePage(perfil, vista));
    vista->resize(900, 700);
    ventana->resize(900, 700);
    ventana->show();
    vista->load(url);
    return vista;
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
                                       " window.bucle = setInterval(function () { window.veces++; window.print(); }, 5); };"
                                       " window.parar = function () { clearInterval(window.bucle); };"
                                       "</script>")));
        m_entorno.servidor().servir_html(
            QStringLiteral("/recarga"),
            pagina_html(QStringLiteral("Recarga"), QString(),
                        QStringLiteral("<script>window.empezar = function () {"
                                       " sessionStorage.setItem('bucle', '1'); window.print(); location.reload(); };"
                                       " if (sessionStorage.getItem('bucle')) {"
                                       " window.addEventListener('load', function () { setTimeout(function () {"
                                       " window.print(); location.reload(); }, 0); }); }"
                                       "</script>")));
    }
    void cleanup() { m_entorno.retirar(); }

    void turnos_data()
    {
        // The requests of a page with no action of the user before them.
        // Each step: "r<ms>" an answer at that time; a request at that time
        // that is taken ("s"), refused and said ("n"), or refused again
        // without a word ("i").
        QTest::addColumn<QStringList>("pasos");
        QTest::newRow("LaPrimeraSiempre") << QStringList{"s0"};
        QTest::newRow("PedirEnLaPausaCierra") << QStringList{"r1000", "n1000", "i3999", "i4000"};
        QTest::newRow("TrasLaPausaSeToma") << QStringList{"r1000", "s4000", "r4000", "s7000"};
        QTest::newRow("TresSeguidasCierran")
            << QStringList{"r0", "s3000", "r3000", "s6000", "r6000", "n9000", "i60000"};
        QTest::newRow("TresEnUnMinutoJusto") << QStringList{"r0", "r30000", "r60000", "n70000"};
        QTest::newRow("TresEnMasDeUnMinuto") << QStringList{"r0", "r30000", "r60001", "s63001"};
        QTest::newRow("LasViejasNoCuentan")
            << QStringList{"r0", "r50000", "r120000", "s123000", "r123000", "s126000"};
        // Free again after a minute without requests, and a new loop is said again.
        QTest::newRow("LibreTrasUnMinutoSinPedir")
            << QStringList{"r0", "n100", "i59000", "i118999", "s178999", "r179000", "n179001"};
        QTest::newRow("LibreTrasUnMinutoDesdeLaRespuesta")
            << QStringList{"r0", "r1000", "r2000", "n61999", "s121999"};
    }

    void turnos()
    {
        QFETCH(QStringList, pasos);
        TurnosImpresion turnos;
        for (const QString &paso : pasos) {
            const qint64 ms = paso.mid(1).toLongLong();
            const QChar tipo = paso.at(0);
            if (tipo == QLatin1Char('r')) {
                turnos.respondida(ms);
                continue;
            }
            const Turno esperado = tipo == QLatin1Char('s') ? Turno::Tomada
                : tipo == QLatin1Char('n')                  ? Turno::Rechazada
                                                            : Turno::Ignorada;
            QVERIFY2(turnos.pedida(ms) == esperado, qPrintable(paso));
        }
    }

    void pagina_insistente()
    {
        QWidget ventana;
        qint64 ahora = 1000000;
        Impresion impresion(&ventana, [&ahora] { return ahora; });
        QSignalSpy dichos(&impresion, &Impresion::aviso);
        QWebEngineView *vista =
            _vista_en(&ventana, m_entorno.perfil(), m_entorno.servidor().url(QStringLiteral("/insistente")));
        impresion.vigilar(vista);
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Insistente"), 20000);
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        Avisos avisos;
        _contar_avisos(&avisos);
        QSignalSpy pedidas(vista, &QWebEngineView::printRequested);
        const auto llegan_mas = [&] {
            const int antes = pedidas.count();
            return QTest::qWaitFor([&] { return pedidas.count() >= antes + 20; }, 20000);
        };

        // The user clicks in the page, which then asks every 5 ms: the first
        // request is the user's, the next the page's own; asking again within
        // the pause after its answer, it is refused, and the window says so.
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));
        vista->page()->runJavaScript(QStringLiteral("window.empezar()"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 2, 20000);
        QCOMPARE(avisos.ultimo, AVISO_SIN_IMPRESORA);
        QTRY_COMPARE_WITH_TIMEOUT(dichos.count(), 1, 20000);
        QCOMPARE(dichos.at(0).at(0).toString(), AVISO_IMPRESION_RECHAZADA);
        QCOMPARE(dichos.at(0).at(1).toInt(), DURACION_AVISO_IMPRESION_RECHAZADA_MS);
        // Said once: it does not come back while the page goes on asking.
        QVERIFY(llegan_mas());
        QCOMPARE(avisos.vistos, 2);
        QCOMPARE(dichos.count(), 1);

        // A page that keeps asking stays refused, however long.
        ahora += LIBRE_TRAS_MS - 1;
        QVERIFY(llegan_mas());
        ahora += LIBRE_TRAS_MS - 1;
        QVERIFY(llegan_mas());
        QCOMPARE(avisos.vistos, 2);

        // The user's click in the page is always taken, and so is Ctrl+P
        // (what it calls); the loop after it is still refused, without a word.
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 3, 20000);
        QVERIFY(llegan_mas());
        QCOMPARE(avisos.vistos, 3);
        impresion.imprimir(vista);
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 4, 20000);
        QCOMPARE(dichos.count(), 1);

        // Quiet for a minute, the page may ask again.
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("window.parar(); true")), QVariant(true));
        QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("true")), QVariant(true));
        ahora += LIBRE_TRAS_MS;
        vista->page()->runJavaScript(QStringLiteral("window.print()"));
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 5, 20000);
        QVERIFY(!impresion.imprimiendo());
    }

    void pagina_que_se_recarga()
    {
        // print() then location.reload(), again and again: the page's own
        // reloads of its address do not give it new turns.
        QWidget ventana;
        qint64 ahora = 1000000;
        Impresion impresion(&ventana, [&ahora] { return ahora; });
        QSignalSpy dichos(&impresion, &Impresion::aviso);
        QWebEngineView *vista =
            _vista_en(&ventana, m_entorno.perfil(), m_entorno.servidor().url(QStringLiteral("/recarga")));
        impresion.vigilar(vista);
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Recarga"), 20000);
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        Avisos avisos;
        _contar_avisos(&avisos);

        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(30, 30));
        vista->page()->runJavaScript(QStringLiteral("window.empezar()"));
        // The user's request, then the page's own after its reload; the
        // next reloads ask within the pause and are refused, said once.
        QTRY_COMPARE_WITH_TIMEOUT(avisos.vistos, 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dichos.count(), 1, 20000);
        QCOMPARE(dichos.at(0).at(0).toString(), AVISO_IMPRESION_RECHAZADA);
        const int cargas = m_entorno.servidor().veces_pedida(QStringLiteral("/recarga"));
        QTRY_VERIFY_WITH_TIMEOUT(m_entorno.servidor().veces_pedida(QStringLiteral("/recarga")) >= cargas + 10,
                                 30000);
        QCOMPARE(avisos.vistos, 2);
        QCOMPARE(dichos.count(), 1);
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
        QVERIFY(navegador.impresion()->trabajo()->empezar_con(std::make_unique<QPrinter>()));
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
        navegador.impresion()->trabajo()->terminar();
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
