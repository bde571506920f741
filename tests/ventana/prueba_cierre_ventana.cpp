// Closing the main window as the window manager's close button does: every
// page that guards unsaved changes is asked in turn, as closing its tab
// asks, and a page showing box after box does not keep the window open.
// Real pages in a shown window; the close comes through the X display.
#include "arranque/globales.h"
#include "util/dialogos.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "util/ventanas_x11.h"
#include "ventana/cajas.h"
#include "ventana/navegador.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>

#include <signal.h>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// A form that guards what is typed into it.
const QString FORMULARIO = pagina_html(
    QStringLiteral("Formulario"),
    QStringLiteral("<textarea id=\"notas\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\"></textarea>"),
    QStringLiteral("<script>addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = ''; });"
                   "</script>"));

QString _notas(QWebEngineView *vista)
{
    return evaluar_js_sincrono(vista->page(), QStringLiteral("document.getElementById('notas').value")).toString();
}

// Types into the page's text box as the user does, a click into it first:
// the engine asks only pages the user has acted on.
bool _escribir(QWebEngineView *vista, const QString &texto)
{
    if (!esperar_js(vista->page(), QStringLiteral("document.readyState === 'complete'"))
        || !QTest::qWaitFor([vista] { return vista->focusProxy() != nullptr; }) || !raton_atendido(vista)) {
        qWarning("la pagina no atiende al raton");
        return false;
    }
    // The first frames of a new page are not yet hit-testable: clicked
    // again until the text box has the focus.
    const bool enfocada = QTest::qWaitFor([vista] {
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        return evaluar_js_sincrono(vista->page(), QStringLiteral("document.activeElement.id")).toString()
               == QLatin1String("notas");
    });
    if (!enfocada) {
        qWarning("el clic no llego al texto");
        return false;
    }
    QTest::keyClicks(vista->focusProxy(), texto);
    return esperar_js(vista->page(), QStringLiteral("document.getElementById('notas').value === '%1'").arg(texto));
}

// Answers the boxes as they come, the i-th with respuestas[i], and records
// their texts; the boxes after the last answer are left up.
struct Respuestas : QObject {
    QList<QMessageBox::StandardButton> respuestas;
    QStringList textos;
};

void _responder(Respuestas *destino)
{
    static const char *const VISTA = "_vista_por_la_prueba";
    auto *sondeo = new QTimer(destino);
    sondeo->setInterval(20);
    QObject::connect(sondeo, &QTimer::timeout, destino, [destino] {
        auto *caja = qobject_cast<QMessageBox *>(caja_a_la_vista());
        if (!caja || !caja->isVisible() || caja->property(VISTA).toBool()
            || destino->textos.size() >= destino->respuestas.size())
            return;
        caja->setProperty(VISTA, true);
        const QMessageBox::StandardButton respuesta = destino->respuestas.at(destino->textos.size());
        destino->textos.append(caja->text());
        if (QAbstractButton *boton = caja->button(respuesta))
            boton->click();
        else
            caja->reject();
    });
    sondeo->start();
}

} // namespace

class PruebaCierreVentana : public QObject
{
    Q_OBJECT

    EntornoVentana m_entorno;

private slots:
    void init()
    {
        QVERIFY(m_entorno.preparar());
        m_entorno.servidor().servir_html(QStringLiteral("/formulario"), FORMULARIO);
        m_entorno.servidor().servir_html(QStringLiteral("/libre"), pagina_html(QStringLiteral("Libre")));
    }
    void cleanup() { m_entorno.retirar(); }

    void cambios_sin_guardar_data()
    {
        QTest::addColumn<int>("formularios");   // tabs with typed text that guard it
        QTest::addColumn<QList<QMessageBox::StandardButton>>("respuestas");   // to each page's question, in turn
        QTest::addColumn<bool>("cierra");

        using Botones = QList<QMessageBox::StandardButton>;
        QTest::newRow("Cancelar") << 1 << Botones{QMessageBox::Cancel} << false;
        QTest::newRow("Salir") << 1 << Botones{QMessageBox::Ok} << true;
        // The first agreed, the second keeps its changes: every tab stays.
        QTest::newRow("LaSegundaCancela") << 2 << Botones{QMessageBox::Ok, QMessageBox::Cancel} << false;
        QTest::newRow("LasDosSalen") << 2 << Botones{QMessageBox::Ok, QMessageBox::Ok} << true;
    }

    void cambios_sin_guardar()
    {
        QFETCH(int, formularios);
        QFETCH(QList<QMessageBox::StandardButton>, respuestas);
        QFETCH(bool, cierra);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->dashboard()->title(), QStringLiteral("Panel"), 20000);
        // A tab that guards nothing, between them.
        QList<QWebEngineView *> vistas;
        for (int i = 0; i < formularios; ++i) {
            if (i == 1)
                navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/libre")));
            QWebEngineView *vista = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/formulario")));
            QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Formulario"), 20000);
            QVERIFY(_escribir(vista, QStringLiteral("factura %1").arg(i)));
            vistas.append(vista);
        }
        const int pestanas = navegador.pestanas()->count();

        Respuestas cajas;
        cajas.respuestas = respuestas;
        _responder(&cajas);
        QVERIFY(pedir_cierre(quint32(navegador.winId())));

        if (cierra) {
            QTRY_VERIFY_WITH_TIMEOUT(!navegador.isVisible(), 20000);
            QCOMPARE(cajas.textos.size(), respuestas.size());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(cajas.textos.size(), respuestas.size(), 20000);
            // A fixed wait, only to show that the window stays.
            QTest::qWait(1000);
            QVERIFY(navegador.isVisible());
            QCOMPARE(navegador.pestanas()->count(), pestanas);
            for (int i = 0; i < formularios; ++i)
                QCOMPARE(_notas(vistas.at(i)), QStringLiteral("factura %1").arg(i));
            // Asked again, the window asks again.
            cajas.respuestas.append(respuestas);
            QVERIFY(pedir_cierre(quint32(navegador.winId())));
            QTRY_COMPARE_WITH_TIMEOUT(cajas.textos.size(), 2 * respuestas.size(), 20000);
            QTest::qWait(500);
            QVERIFY(navegador.isVisible());
        }
        for (const QString &texto : std::as_const(cajas.textos))
            QCOMPARE(texto, TEXTO_SALIR_DE_LA_PAGINA);
    }

    // Pages that cannot or need not ask let the window go at once.
    void sin_pregunta_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("SinManejador") << QStringLiteral("libre");
        // Guards changes, but no one has acted on it.
        QTest::newRow("SinAccionDelUsuario") << QStringLiteral("intacta");
        QTest::newRow("RenderizadorMuerto") << QStringLiteral("muerta");
        // Shows box after box; the window's close closes its box.
        QTest::newRow("EnSusCajas") << QStringLiteral("cajas");
    }

    void sin_pregunta()
    {
        QFETCH(QString, como);

        auto navegador = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
        navegador->resize(900, 700);
        navegador->show();
        QVERIFY(QTest::qWaitForWindowExposed(navegador.get()));
        QTRY_COMPARE_WITH_TIMEOUT(navegador->pestanas()->dashboard()->title(), QStringLiteral("Panel"), 20000);
        const bool libre = como == QLatin1String("libre");
        QWebEngineView *vista = navegador->nueva_pestana(
            m_entorno.servidor().url(libre ? QStringLiteral("/libre") : QStringLiteral("/formulario")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), libre ? QStringLiteral("Libre") : QStringLiteral("Formulario"), 20000);
        QPointer<QWebEnginePage> pagina(vista->page());

        if (como == QLatin1String("muerta")) {
            QVERIFY(_escribir(vista, QStringLiteral("abc")));
            const qint64 pid = vista->page()->renderProcessPid();
            QVERIFY(pid > 0);
            QSignalSpy muerte(vista->page(), &QWebEnginePage::renderProcessTerminated);
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            QVERIFY(muerte.wait(20000));
        }

        // Any box is recorded and left up, except the page's own script
        // boxes before the close, answered until the window is asked.
        QStringList textos;
        bool pedido = false;
        QElapsedTimer reloj;
        reloj.start();
        auto *sondeo = new QTimer(navegador.get());
        sondeo->setInterval(20);
        connect(sondeo, &QTimer::timeout, sondeo, [&] {
            QDialog *caja = caja_a_la_vista();
            if (!caja || !caja->isVisible() || caja->property("_vista").toBool())
                return;
            caja->setProperty("_vista", true);
            auto *mensaje = qobject_cast<QMessageBox *>(caja);
            textos.append(mensaje ? mensaje->text() : caja->windowTitle());
            if (como == QLatin1String("cajas") && !pedido && textos.size() >= 2) {
                pedido = true;
                pedir_cierre(quint32(navegador->winId()));
            } else if (como == QLatin1String("cajas") && !pedido) {
                caja->reject();
            } else if (reloj.elapsed() > 20000) {
                // Should the window not close, the test still ends.
                caja->reject();
            }
        });
        sondeo->start();
        if (como == QLatin1String("cajas")) {
            vista->page()->runJavaScript(
                QStringLiteral("setTimeout(() => { for (let i = 0;; i++) alert('aviso ' + i) }, 500)"));
            QTRY_VERIFY_WITH_TIMEOUT(pedido, 20000);
        } else {
            QVERIFY(pedir_cierre(quint32(navegador->winId())));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!navegador->isVisible(), 20000);
        if (como == QLatin1String("cajas")) {
            // Only the boxes before the close.
            QCOMPARE(textos.size(), 2);
        } else {
            QCOMPARE(textos, QStringList());
        }
        delete sondeo;
        navegador.reset();
        QTRY_VERIFY(pagina.isNull());
    }
};

QTEST_MAIN(PruebaCierreVentana)
#include "prueba_cierre_ventana.moc"
