// The tabs and their owner alone, without a window: real views with real
// pages on the start-up's profile.
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/barra_pestanas.h"
#include "ventana/pagina.h"

#include <QPointer>
#include <QWebEngineView>
#include <QtTest>

using namespace lanzador;
using namespace lanzador::pruebas;

class PruebaPestanas : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;

    // A tab at the end of `pestanas` with a page of the launcher on the
    // test's profile, loading `ruta` of the server when one is given.
    QWebEngineView *anadir(Pestanas &pestanas, const QString &ruta = QString())
    {
        auto *vista = new QWebEngineView;
        vista->setPage(new PaginaTalvora(entorno_.perfil(), entorno_.ajustes(), {}, vista));
        pestanas.anadir(vista);
        if (!ruta.isEmpty())
            vista->load(entorno_.servidor().url(ruta));
        return vista;
    }

private slots:
    void init()
    {
        QVERIFY(entorno_.preparar());
        entorno_.servidor().servir_html("/hoja", pagina_html("Hoja"));
    }
    void cleanup() { entorno_.retirar(); }

    void lo_que_responde()
    {
        Pestanas pestanas;
        QCOMPARE(pestanas.dashboard(), nullptr);
        QVERIFY(pestanas.paginas().isEmpty());
        QList<QWebEngineView *> anadidas;
        connect(&pestanas, &Pestanas::pestana_anadida, this, [&](QWebEngineView *v) { anadidas.append(v); });

        QWebEngineView *dashboard = anadir(pestanas, "/");
        QWebEngineView *hoja = anadir(pestanas, "/hoja");
        QCOMPARE(anadidas, (QList<QWebEngineView *>{dashboard, hoja}));
        QCOMPARE(pestanas.dashboard(), dashboard);
        QCOMPARE(pestanas.vista(1), hoja);
        QCOMPARE(pestanas.vista(2), nullptr);
        QCOMPARE(pestanas.vista_actual(), hoja);
        QCOMPARE(pestanas.paginas(), (QList<PaginaTalvora *>{qobject_cast<PaginaTalvora *>(dashboard->page()),
                                                            qobject_cast<PaginaTalvora *>(hoja->page())}));
        QCOMPARE(pestanas.tabText(0), QStringLiteral("DASHBOARD"));
        QCOMPARE(pestanas.tabText(1), QStringLiteral("Cargando..."));
        // The tab's text follows its page's title; the dashboard's only in its tooltip.
        QTRY_COMPARE_WITH_TIMEOUT(pestanas.tabText(1), QStringLiteral("Hoja"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(pestanas.tabToolTip(0), QStringLiteral("Panel"), 20000);
        QCOMPARE(pestanas.tabText(0), QStringLiteral("DASHBOARD"));
    }

    // A hold keeps a removed tab's view and page alive off the bar, as many
    // holds as were taken; the last one let go deletes them, from the event
    // loop. A tab nobody holds goes at once.
    void retenida_hasta_que_la_sueltan_data()
    {
        QTest::addColumn<int>("retenciones");
        QTest::newRow("sin retener") << 0;
        QTest::newRow("una retencion") << 1;
        QTest::newRow("dos retenciones") << 2;
    }
    void retenida_hasta_que_la_sueltan()
    {
        QFETCH(int, retenciones);
        Pestanas pestanas;
        anadir(pestanas, "/");
        QPointer<QWebEngineView> hoja = anadir(pestanas, "/hoja");
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        QPointer<QWebEnginePage> pagina = hoja->page();
        QList<QWebEngineView *> quitadas;
        connect(&pestanas, &Pestanas::pestana_quitada, this, [&](QWebEngineView *v) { quitadas.append(v); });
        for (int i = 0; i < retenciones; ++i)
            pestanas.retener(hoja);

        pestanas.quitar(hoja);
        QCOMPARE(pestanas.count(), 1);
        QCOMPARE(quitadas, QList<QWebEngineView *>{hoja.data()});
        QVERIFY(!hoja->isVisible());
        for (int i = 0; i < retenciones; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!hoja.isNull());
            QVERIFY(!pagina.isNull());
            pestanas.soltar(hoja);
        }
        QTRY_VERIFY(hoja.isNull());
        QVERIFY(pagina.isNull());
        // A hold let go again, or on a view that is not a tab, changes nothing.
        pestanas.soltar(nullptr);
        QCOMPARE(pestanas.count(), 1);
    }

    // A hold on a tab that stays changes nothing for it; the hold's end
    // does not take it away.
    void retenida_sin_quitar()
    {
        Pestanas pestanas;
        anadir(pestanas, "/");
        QPointer<QWebEngineView> hoja = anadir(pestanas, "/hoja");
        pestanas.retener(hoja);
        pestanas.soltar(hoja);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hoja.isNull());
        QCOMPARE(pestanas.indexOf(hoja), 1);
    }

    // The tabs go before the profile, held ones too: nothing is left on it
    // (the fixture fails the test on the engine's warning).
    void desmontar_con_una_retenida()
    {
        auto pestanas = std::make_unique<Pestanas>();
        QPointer<QWebEngineView> dashboard = anadir(*pestanas, "/");
        QPointer<QWebEngineView> hoja = anadir(*pestanas, "/hoja");
        QPointer<QWebEngineView> quitada = anadir(*pestanas, "/hoja");
        QTRY_COMPARE_WITH_TIMEOUT(hoja->title(), QStringLiteral("Hoja"), 20000);
        pestanas->retener(quitada);
        pestanas->quitar(quitada);
        pestanas->desmontar();
        QVERIFY(dashboard.isNull());
        QVERIFY(hoja.isNull());
        QVERIFY(quitada.isNull());
        pestanas.reset();
        entorno_.rehacer_perfil();
    }
};

QTEST_MAIN(PruebaPestanas)
#include "prueba_pestanas.moc"
