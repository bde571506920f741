// The find bar of a tab, on a real page.
#include "util/entorno.h"
#include "util/teclas.h"
#include "ventana/buscar.h"
#include "ventana/navegador.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

// Drives a tab's find bar over a served page with the real engine, then checks the counter's
// wording on its own. The first test is one long session: open with Ctrl+F, search, move by key
// and by button, empty, close, reopen, narrow the window. Each step starts from the state the one
// before left, so their order matters. The engine reports matches some time after the text
// changes, which is why the counter is awaited and not read at once. The second test hands numbers
// straight to _texto_coincidencias and needs no window.
class PruebaBuscar : public PruebaConHojas
{
    Q_OBJECT

private slots:
    void barra_de_busqueda()
    {
        // Three matches for "manzana": the search takes "Manzana" and the start of "manzanas" too.
        // "pera" is there once.
        entorno_.servidor().servir_html("/hoja1", pagina_html("Hoja 1", "<p>manzana</p><p>pera</p><p>Manzana</p><p>manzanas</p>"));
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
        // 300 is a multiple of 3 that keeps the left side of % from going negative, as C++ would
        // then give a negative remainder. With primera 1 and paso -1: (0 - 1 + 300) % 3 + 1 = 3,
        // the wrap back to the last match.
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
        // The focus may sit on the view's focus proxy, the inner widget that takes the keys for
        // the page, so either one counts.
        QVERIFY(v->hasFocus() || (v->focusProxy() && v->focusProxy()->hasFocus()));

        // Opened again, it has its text ready to be replaced.
        pulsar(n, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(barra->isVisible());
        QCOMPARE(barra->campo()->selectedText(), QStringLiteral("pera"));
        // Reopening shows the same bar again, so `barra` stays good for the steps below.
        QCOMPARE(v->findChildren<BarraBuscar *>().size(), 1);

        // A narrower window: the bar keeps its place at the view's corner.
        const int ancho = v->width();
        // Distances to the right and top edges, not a position, so that they compare equal at a
        // different width.
        const QPoint esquina(v->width() - barra->geometry().right(), barra->geometry().top());
        n.resize(n.width() - 200, n.height());
        QTRY_VERIFY(v->width() < ancho);
        QVERIFY(v->rect().contains(barra->geometry()));
        QCOMPARE(QPoint(v->width() - barra->geometry().right(), barra->geometry().top()), esquina);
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
        // No active match yet, but four found: the counter starts at 1 and never reads "0 de 4".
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
};

QTEST_MAIN(PruebaBuscar)
#include "prueba_buscar.moc"
