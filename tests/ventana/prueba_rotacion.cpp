#include "util/entorno.h"
#include "util/paginas.h"
#include "util/rotacion.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

class PruebaRotacion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trescientas_pestanas_con_renderizadores_muertos();

private:
    EntornoVentana m_entorno;
};

void PruebaRotacion::init()
{
    // Any warning is a finding here: a page left on the profile, a view
    // touched after it went, a signal into a half-destroyed tab. All but
    // the launcher's own line for each renderer the run kills on purpose.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!Renderizador terminado \\()")));
    QVERIFY(m_entorno.preparar());
    servir_paginas_rotacion(m_entorno.servidor());
}

void PruebaRotacion::cleanup()
{
    m_entorno.retirar();
}

void PruebaRotacion::trescientas_pestanas_con_renderizadores_muertos()
{
    OpcionesRotacion opciones;
    // Another seed replays another run: LANZADOR_SEMILLA=n.
    bool con_semilla = false;
    const uint semilla = qEnvironmentVariableIntValue("LANZADOR_SEMILLA", &con_semilla);
    if (con_semilla)
        opciones.semilla = semilla;
    qInfo("semilla %u", opciones.semilla);

    auto navegador = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
    navegador->resize(1024, 700);
    navegador->show();
    auto *dashboard = navegador->pestanas()->dashboard();
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);

    const ResultadoRotacion r = rotar_pestanas(*navegador, opciones);
    qInfo("abiertas %d, cerradas por la pagina %d y por la ventana %d, %d renderizadores muertos "
          "(%d con el dashboard)", r.abiertas, r.cerradas_por_la_pagina, r.cerradas_por_la_ventana,
          r.muertes, r.caidas_dashboard);
    QVERIFY2(r.fallo.isEmpty(), qPrintable(r.fallo));

    // The run did go through every road it is about.
    QCOMPARE(r.abiertas, opciones.pestanas);
    QCOMPARE(r.cerradas_por_la_pagina + r.cerradas_por_la_ventana, opciones.pestanas);
    QVERIFY(r.cerradas_por_la_pagina > 0);
    QVERIFY(r.cerradas_por_la_ventana > 0);
    QVERIFY(r.caidas_dashboard > 0);

    // The window is still up with its dashboard, which still opens tabs.
    QVERIFY(navegador->isVisible());
    QCOMPARE(navegador->pestanas()->count(), 1);
    QCOMPARE(navegador->pestanas()->tabText(0), QStringLiteral("DASHBOARD"));
    QVERIFY(navegador->pestanas()->dashboard() == dashboard);
    dashboard->page()->runJavaScript(QStringLiteral("abrir(1, 0)"));
    QTRY_COMPARE_WITH_TIMEOUT(navegador->pestanas()->count(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(navegador->pestanas()->tabText(1).startsWith(QStringLiteral("Hija ")), 20000);

    // And it goes cleanly, the profile last (failOnWarning catches a page
    // left behind on it).
    QPointer<QWebEngineView> ultima = navegador->pestanas()->vista(1);
    navegador.reset();
    QVERIFY(ultima.isNull());
    m_entorno.soltar_perfil();
}

QTEST_MAIN(PruebaRotacion)
#include "prueba_rotacion.moc"
