// A renderer that dies: real pages whose renderer is killed or crashed.
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/avisos.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"
#include "ventana/recuperacion.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

Aviso *aviso_visible(QWebEngineView *vista)
{
    for (Aviso *a : vista->findChildren<Aviso *>())
        if (a->isVisible())
            return a;
    return nullptr;
}

// Ends the page's renderer the way the system would: by killing it, or by
// the engine's own crash address.
void terminar_renderizador(QWebEngineView *vista, bool matar)
{
    if (matar) {
        const qint64 pid = vista->page()->renderProcessPid();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGKILL);
    } else {
        vista->page()->load(QUrl(QStringLiteral("chrome://crash")));
    }
}

// What a document of the server has when the launcher set it up: the flag,
// the class on the root element and, once the channel answered, the bridge.
QString escritorio_y_puente()
{
    return QStringLiteral("window.KELDOR_ESCRITORIO === true"
                          " && document.documentElement.classList.contains('escritorio')"
                          " && typeof window.puente === 'object' && window.puente !== null");
}

} // namespace

class PruebaRecuperacion : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;

private slots:
    void init()
    {
        QVERIFY(entorno_.preparar());
        entorno_.servidor().servir_html("/", pagina_html("Panel", "<p>Panel</p>"));
        entorno_.servidor().servir_html("/hoja", pagina_html("Hoja", "<p>Hoja</p>"));
    }
    void cleanup() { entorno_.retirar(); }

    void pestana_espera_al_usuario_data()
    {
        QTest::addColumn<bool>("matar");
        QTest::newRow("renderizador matado") << true;
        QTest::newRow("chrome://crash") << false;
    }
    void pestana_espera_al_usuario()
    {
        QFETCH(bool, matar);
        Navegador navegador(entorno_.ajustes(), entorno_.perfil());
        navegador.show();
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *vista = navegador.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Hoja"), 20000);

        QSignalSpy terminado(vista->page(), &QWebEnginePage::renderProcessTerminated);
        terminar_renderizador(vista, matar);
        QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(vista), 20000);
        QVERIFY(!terminado.isEmpty());
        QVERIFY(terminado.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>()
                != QWebEnginePage::NormalTerminationStatus);

        Aviso *aviso = aviso_visible(vista);
        QCOMPARE(aviso->texto()->text(), TEXTO_PAGINA_CAIDA);
        QCOMPARE(aviso->boton()->text(), QStringLiteral("Recargar"));
        QCOMPARE(aviso->geometry(), vista->rect());
        QCOMPARE(navegador.pestanas()->count(), 2);

        // It waits for the user: the tab's page is not asked for again.
        // (A fixed wait, only to show that nothing happens.)
        const int pedidas = entorno_.servidor().veces_pedida("/hoja");
        QTest::qWait(1000);
        QCOMPARE(entorno_.servidor().veces_pedida("/hoja"), pedidas);
        QVERIFY(aviso->isVisible());

        QTest::mouseClick(aviso->boton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->isVisible(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(entorno_.servidor().veces_pedida("/hoja"), pedidas + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(evaluar_js_sincrono(vista->page(), "document.title").toString(),
                                  QStringLiteral("Hoja"), 20000);
    }

    void aviso_cabe_entero_data()
    {
        QTest::addColumn<QSize>("tamano");
        QTest::newRow("maximizada") << QSize();
        QTest::newRow("estrecha") << QSize(360, 480);
        QTest::newRow("muy estrecha, en dos lineas") << QSize(200, 480);
    }
    void aviso_cabe_entero()
    {
        // The whole text and the button show, on a wide window and on a
        // narrow one where the text has to break into lines.
        QFETCH(QSize, tamano);
        Navegador navegador(entorno_.ajustes(), entorno_.perfil());
        // The whole screen, as maximised: no window manager honours
        // showMaximized() under Xvfb.
        if (tamano.isEmpty())
            navegador.setGeometry(navegador.screen()->availableGeometry());
        else
            navegador.resize(tamano);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QWebEngineView *vista = navegador.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Hoja"), 20000);
        navegador.pestanas()->setCurrentWidget(vista);
        terminar_renderizador(vista, true);
        QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(vista), 20000);
        Aviso *aviso = aviso_visible(vista);
        QTRY_COMPARE(aviso->geometry(), vista->rect());
        if (!tamano.isEmpty())
            QVERIFY2(aviso->width() <= tamano.width(), qPrintable(QString::number(aviso->width())));

        QLabel *texto = aviso->texto();
        QVERIFY(texto->isVisible());
        QVERIFY(aviso->rect().contains(texto->geometry()));
        // Laid out in the label's own room, the text needs no more than it.
        const QRect sitio = texto->contentsRect();
        const QRect necesario = texto->fontMetrics().boundingRect(
            sitio, int(texto->alignment()) | Qt::TextWordWrap, texto->text());
        QVERIFY2(sitio.contains(necesario),
                 qPrintable(QStringLiteral("%1x%2 en %3x%4").arg(necesario.width()).arg(necesario.height())
                                .arg(sitio.width()).arg(sitio.height())));
        QVERIFY(texto->heightForWidth(texto->width()) <= texto->height());
        QVERIFY(texto->minimumSizeHint().width() <= texto->width());

        QPushButton *boton = aviso->boton();
        QVERIFY(boton->isVisible());
        QVERIFY(aviso->rect().contains(boton->geometry()));
        QVERIFY(boton->sizeHint().width() <= boton->width());
        QVERIFY(boton->sizeHint().height() <= boton->height());
        QVERIFY(!boton->geometry().intersects(texto->geometry()));
    }

    void dashboard_se_recarga_una_vez_por_minuto()
    {
        Navegador navegador(entorno_.ajustes(), entorno_.perfil());
        navegador.show();
        auto *dashboard = navegador.pestanas()->dashboard();
        QSignalSpy cargas(dashboard, &QWebEngineView::loadFinished);
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 1, 20000);
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 1);

        // First crash: back by itself, no notice, and its load is a real one
        // (what the menu waits for).
        terminar_renderizador(dashboard, true);
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 2, 20000);
        QVERIFY(cargas.last().first().toBool());
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 2);
        QVERIFY(!aviso_visible(dashboard));
        QCOMPARE(evaluar_js_sincrono(dashboard->page(), "document.title").toString(), QStringLiteral("Panel"));

        // Again within the minute: the notice, and no reload of its own.
        terminar_renderizador(dashboard, true);
        QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(dashboard), 20000);
        QTest::qWait(1000);   // only to show that no reload comes
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 2);

        QTest::mouseClick(aviso_visible(dashboard)->boton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 3, 20000);
        QCOMPARE(entorno_.servidor().veces_pedida("/"), 3);
        QVERIFY(!aviso_visible(dashboard));
    }

    void renderizador_compartido()
    {
        // A window the dashboard opened shares its renderer: one death ends
        // both pages, and each recovers in its own way.
        Navegador navegador(entorno_.ajustes(), entorno_.perfil());
        navegador.show();
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        evaluar_js_sincrono(dashboard->page(), "window.open('/hoja'); true");
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        auto *hija = navegador.pestanas()->vista(1);
        QTRY_COMPARE_WITH_TIMEOUT(hija->title(), QStringLiteral("Hoja"), 20000);
        QCOMPARE(hija->page()->renderProcessPid(), dashboard->page()->renderProcessPid());

        QSignalSpy cargas(dashboard, &QWebEngineView::loadFinished);
        terminar_renderizador(dashboard, true);
        QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(hija), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 1, 20000);
        QVERIFY(!aviso_visible(dashboard));
        QCOMPARE(navegador.pestanas()->count(), 2);
    }

    void puente_tras_una_caida_data()
    {
        QTest::addColumn<bool>("matar");
        QTest::newRow("renderizador matado") << true;
        QTest::newRow("chrome://crash") << false;
    }
    void puente_tras_una_caida()
    {
        // Every document loaded after a renderer died gets the desktop
        // markers and the bridge as before: the dashboard's own reload, F5,
        // and tabs opened afterwards, by the launcher or by the page.
        QFETCH(bool, matar);
        Navegador navegador(entorno_.ajustes(), entorno_.perfil());
        navegador.show();
        auto *dashboard = navegador.pestanas()->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Panel"), 20000);
        QVERIFY(esperar_js(dashboard->page(), escritorio_y_puente()));

        // The window the dashboard opens shares its renderer: a crash there
        // takes the dashboard with it.
        evaluar_js_sincrono(dashboard->page(), "window.open('/hoja'); true");
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), 2, 20000);
        auto *hija = navegador.pestanas()->vista(1);
        QTRY_COMPARE_WITH_TIMEOUT(hija->title(), QStringLiteral("Hoja"), 20000);
        QCOMPARE(hija->page()->renderProcessPid(), dashboard->page()->renderProcessPid());

        QSignalSpy cargas(dashboard, &QWebEngineView::loadFinished);
        terminar_renderizador(matar ? dashboard : hija, matar);
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 1, 20000);
        QVERIFY(cargas.first().first().toBool());
        QVERIFY2(esperar_js(dashboard->page(), escritorio_y_puente()), "recarga propia");

        cargas.clear();
        _recargar_vista(dashboard);   // what F5 does
        QTRY_COMPARE_WITH_TIMEOUT(cargas.count(), 1, 20000);
        QVERIFY2(esperar_js(dashboard->page(), escritorio_y_puente()), "F5");

        // The other tab waits for the user, who reloads it.
        QTRY_VERIFY_WITH_TIMEOUT(aviso_visible(hija), 20000);
        QTest::mouseClick(aviso_visible(hija)->boton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(hija->title(), QStringLiteral("Hoja"), 20000);
        QVERIFY2(esperar_js(hija->page(), escritorio_y_puente()), "pestana recargada por el usuario");
        QVERIFY(navegador.pestanas()->paginas().contains(qobject_cast<PaginaTalvora *>(hija->page())));
        QVERIFY(navegador.pestanas()->paginas().contains(qobject_cast<PaginaTalvora *>(dashboard->page())));
        QCOMPARE(navegador.pestanas()->paginas().size(), navegador.pestanas()->count());

        QWebEngineView *nueva = navegador.nueva_pestana(entorno_.servidor().url("/hoja"));
        QTRY_COMPARE_WITH_TIMEOUT(nueva->title(), QStringLiteral("Hoja"), 20000);
        QVERIFY2(esperar_js(nueva->page(), escritorio_y_puente()), "pestana nueva");

        const int antes = navegador.pestanas()->count();
        evaluar_js_sincrono(dashboard->page(), "window.open('/hoja'); true");
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->count(), antes + 1, 20000);
        auto *abierta = navegador.pestanas()->vista(antes);
        QTRY_COMPARE_WITH_TIMEOUT(abierta->title(), QStringLiteral("Hoja"), 20000);
        QVERIFY2(esperar_js(abierta->page(), escritorio_y_puente()), "ventana abierta por la pagina");
    }

    void recarga_automatica_permitida_data()
    {
        QTest::addColumn<qint64>("ultima");
        QTest::addColumn<qint64>("ahora");
        QTest::addColumn<bool>("permitida");
        QTest::newRow("nunca antes") << qint64(-1) << qint64(5) << true;
        QTest::newRow("hace un momento") << qint64(1000) << qint64(2000) << false;
        QTest::newRow("casi un minuto") << qint64(1000) << qint64(60999) << false;
        QTest::newRow("un minuto justo") << qint64(1000) << qint64(61000) << true;
        QTest::newRow("mucho despues") << qint64(1000) << qint64(600000) << true;
    }
    void recarga_automatica_permitida()
    {
        QFETCH(qint64, ultima);
        QFETCH(qint64, ahora);
        QFETCH(bool, permitida);
        QCOMPARE(_recarga_automatica_permitida(ultima, ahora), permitida);
    }
};

QTEST_MAIN(PruebaRecuperacion)
#include "prueba_recuperacion.moc"
