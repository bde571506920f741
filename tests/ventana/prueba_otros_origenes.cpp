// What a page of another origin than the server's may do: open windows only
// in answer to the user, and save files only once the user says so. Real
// pages from two loopback servers, the server's and another port's.
#include "arranque/globales.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"
#include "ventana/cajas.h"
#include "ventana/navegador.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// A button that covers the whole page, so that any click lands on it.
QString _boton(const QString &al_pulsar)
{
    return QStringLiteral("<button id=\"boton\" onclick=\"%1\" style=\"position:fixed;left:0;top:0;width:100%;"
                          "height:100%\">pulsar</button>")
        .arg(al_pulsar);
}

bool _boton_listo(QWebEnginePage *pagina)
{
    return esperar_js(pagina, QStringLiteral("(function () { var e = document.elementFromPoint(20, 20);"
                                             " return !!e && e.id === 'boton'; })()"));
}

} // namespace

class PruebaOtrosOrigenes : public QObject
{
    Q_OBJECT

    EntornoVentana m_entorno;
    std::unique_ptr<ServidorPaginas> m_ajeno;

private slots:
    void init()
    {
        QVERIFY(m_entorno.preparar());
        m_entorno.almacen().desviar_home();
        // The profile takes its download folder from the home folder it is made in.
        m_entorno.rehacer_perfil();
        m_ajeno = std::make_unique<ServidorPaginas>();
        QVERIFY(m_ajeno->escuchar());
        RespuestaHttp fichero;
        fichero.tipo = "application/octet-stream";
        fichero.cuerpo = "MZ no es un programa\n";
        fichero.anadir_cabecera("Content-Disposition", "attachment; filename=\"programa.exe\"");
        for (ServidorPaginas *servidor : {&m_entorno.servidor(), m_ajeno.get()}) {
            servidor->servir_html(QStringLiteral("/destino"), pagina_html(QStringLiteral("Destino")));
            servidor->servir(QStringLiteral("/programa.exe"), fichero);
            servidor->servir_html(QStringLiteral("/abrir"),
                                  pagina_html(QStringLiteral("Abrir"), _boton(QStringLiteral("window.open('/destino')"))));
            servidor->servir_html(QStringLiteral("/descargar"), pagina_html(QStringLiteral("Descargar")));
            servidor->servir_html(
                QStringLiteral("/escribir"),
                pagina_html(QStringLiteral("Escribir"),
                            _boton(QStringLiteral("var w = window.open(''); w.document.write('&lt;title&gt;Recibo&lt;/title&gt;"
                                                  "&lt;p&gt;recibo&lt;/p&gt;'); w.document.close();"))));
        }
    }
    void cleanup()
    {
        m_ajeno.reset();
        m_entorno.retirar();
    }

    void ventanas_data()
    {
        QTest::addColumn<bool>("ajena");   // the page is of the other server
        QTest::addColumn<bool>("clic");    // opened from the user's click, else by a script alone
        QTest::addColumn<bool>("abierta");

        QTest::newRow("AjenaSinAccionDelUsuario") << true << false << false;
        QTest::newRow("AjenaConClic") << true << true << true;
        QTest::newRow("ServidorSinAccionDelUsuario") << false << false << true;
        QTest::newRow("ServidorConClic") << false << true << true;
    }

    void ventanas()
    {
        QFETCH(bool, ajena);
        QFETCH(bool, clic);
        QFETCH(bool, abierta);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        Pestanas *tabs = navegador.pestanas();
        const QUrl url = (ajena ? m_ajeno->url(QStringLiteral("/abrir"))
                                : m_entorno.servidor().url(QStringLiteral("/abrir")));
        QWebEngineView *vista = navegador.nueva_pestana(url);
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Abrir"), 20000);
        QVERIFY(_boton_listo(vista->page()));

        if (clic) {
            QTRY_VERIFY(vista->focusProxy());
            QVERIFY(raton_atendido(vista));
            QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        } else {
            // A script run from outside the page, as a loop of a hostile
            // page would: no user action.
            QVERIFY(evaluar_js_sincrono(vista->page(), QStringLiteral("window.abierta = window.open('/destino'); true"))
                        .toBool());
        }

        if (abierta) {
            QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 3, 20000);
            auto *nueva = tabs->vista(2);
            QTRY_COMPARE_WITH_TIMEOUT(nueva->title(), QStringLiteral("Destino"), 20000);
        } else {
            // Refused: what the page got back is no window, or one already closed.
            QVERIFY(esperar_js(vista->page(), QStringLiteral("!window.abierta || window.abierta.closed")));
            // A fixed wait, only to show that no tab comes.
            QTest::qWait(500);
            QCOMPARE(tabs->count(), 2);
        }
    }

    void ventana_escrita_data()
    {
        QTest::addColumn<bool>("ajena");   // the writing page is of the other server
        QTest::addColumn<bool>("abierta");

        QTest::newRow("DelServidor") << false << true;
        QTest::newRow("DeOtroOrigen") << true << false;
    }

    void ventana_escrita()
    {
        // A page opens a blank window and writes into it (a receipt); the
        // written document is its opener's, and so are the windows its
        // scripts open.
        QFETCH(bool, ajena);
        QFETCH(bool, abierta);

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        Pestanas *tabs = navegador.pestanas();
        ServidorPaginas &servidor = ajena ? *m_ajeno : m_entorno.servidor();
        QWebEngineView *vista = navegador.nueva_pestana(servidor.url(QStringLiteral("/escribir")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Escribir"), 20000);
        QVERIFY(_boton_listo(vista->page()));
        // Opened by the user's click, which lets another origin open it too.
        QTRY_VERIFY(vista->focusProxy());
        QVERIFY(raton_atendido(vista));
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 3, 20000);
        auto *escrita = tabs->vista(2);
        QTRY_COMPARE_WITH_TIMEOUT(escrita->title(), QStringLiteral("Recibo"), 20000);

        // A script of the written document opens a window, with no user action.
        QVERIFY(evaluar_js_sincrono(escrita->page(), QStringLiteral("window.abierta = window.open('%1'); true")
                                                         .arg(servidor.url(QStringLiteral("/destino")).toString()))
                    .toBool());
        if (abierta) {
            QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 4, 20000);
            auto *nueva = tabs->vista(3);
            QTRY_COMPARE_WITH_TIMEOUT(nueva->title(), QStringLiteral("Destino"), 20000);
        } else {
            QVERIFY(esperar_js(escrita->page(), QStringLiteral("!window.abierta || window.abierta.closed")));
            // A fixed wait, only to show that no tab comes.
            QTest::qWait(500);
            QCOMPARE(tabs->count(), 3);
        }
    }

    void origen_tras_redireccion()
    {
        // servidor.txt names localhost, whose "/" sends the client on to
        // where the application lives (the other server): that origin's
        // pages open windows and save files as the server's do.
        m_entorno.servidor().servir(QStringLiteral("/"), respuesta_redireccion(m_ajeno->url(QStringLiteral("/abrir"))));
        const QString servidor = QStringLiteral("http://localhost:%1").arg(m_entorno.servidor().puerto());
        Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        Pestanas *tabs = navegador.pestanas();
        auto *dashboard = tabs->dashboard();
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->title(), QStringLiteral("Abrir"), 20000);
        QCOMPARE(dashboard->url(), m_ajeno->url(QStringLiteral("/abrir")));

        QVERIFY(evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.open('/destino'); true")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(tabs->count(), 2, 20000);
        auto *nueva = tabs->vista(1);
        QTRY_COMPARE_WITH_TIMEOUT(nueva->title(), QStringLiteral("Destino"), 20000);

        struct Caja : QObject {
            bool vista = false;
        } caja;
        al_aparecer_modal(&caja, [&caja](QWidget *modal) {
            caja.vista = true;
            if (auto *mensaje = qobject_cast<QMessageBox *>(modal))
                mensaje->reject();
            return true;
        });
        QSignalSpy pedidas(navegador.perfil(), &QWebEngineProfile::downloadRequested);
        nueva->page()->runJavaScript(QStringLiteral(
            "var a = document.createElement('a'); a.href = '/programa.exe'; a.download = '';"
            " document.body.appendChild(a); a.click();"));
        QVERIFY(pedidas.wait(20000));
        auto *descarga = pedidas.at(0).at(0).value<QWebEngineDownloadRequest *>();
        QVERIFY(descarga);
        QTRY_VERIFY_WITH_TIMEOUT(descarga->isFinished(), 20000);
        QCOMPARE(descarga->state(), QWebEngineDownloadRequest::DownloadCompleted);
        QVERIFY(!caja.vista);
    }

    void descargas_data()
    {
        QTest::addColumn<bool>("ajena");
        QTest::addColumn<int>("respuesta");   // to the question, when there is one
        QTest::addColumn<bool>("pregunta");
        QTest::addColumn<bool>("guardada");

        QTest::newRow("AjenaCancelada") << true << int(QMessageBox::No) << true << false;
        QTest::newRow("AjenaCerrada") << true << int(QMessageBox::NoButton) << true << false;
        QTest::newRow("AjenaAceptada") << true << int(QMessageBox::Yes) << true << true;
        QTest::newRow("DelServidor") << false << int(QMessageBox::NoButton) << false << true;
    }

    void descargas()
    {
        QFETCH(bool, ajena);
        QFETCH(int, respuesta);
        QFETCH(bool, pregunta);
        QFETCH(bool, guardada);

        const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY2(carpeta.startsWith(m_entorno.almacen().ruta()), qPrintable(carpeta));
        const QString destino = QDir(carpeta).filePath(QStringLiteral("programa.exe"));

        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
        navegador.resize(900, 700);
        navegador.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navegador));
        ServidorPaginas &servidor = ajena ? *m_ajeno : m_entorno.servidor();
        QWebEngineView *vista = navegador.nueva_pestana(servidor.url(QStringLiteral("/descargar")));
        QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Descargar"), 20000);

        struct Caja : QObject {
            bool vista = false;
            QString titulo, texto, por_defecto;
            QStringList botones;
        } caja;
        al_aparecer_modal(&caja, [&caja, respuesta](QWidget *modal) {
            auto *mensaje = qobject_cast<QMessageBox *>(modal);
            if (!mensaje)
                return false;
            caja.vista = true;
            caja.titulo = mensaje->windowTitle();
            caja.texto = mensaje->text();
            for (QAbstractButton *boton : mensaje->buttons())
                caja.botones.append(boton->text());
            caja.botones.sort();
            if (mensaje->defaultButton())
                caja.por_defecto = mensaje->defaultButton()->text();
            if (QAbstractButton *boton = mensaje->button(QMessageBox::StandardButton(respuesta)))
                boton->click();
            else
                mensaje->reject();   // closed with Escape or its title bar
            return true;
        });

        QSignalSpy pedidas(navegador.perfil(), &QWebEngineProfile::downloadRequested);
        // No user action: the page drops the file by script.
        vista->page()->runJavaScript(QStringLiteral(
            "var a = document.createElement('a'); a.href = '/programa.exe'; a.download = '';"
            " document.body.appendChild(a); a.click();"));
        QVERIFY(pedidas.wait(20000));
        auto *descarga = pedidas.at(0).at(0).value<QWebEngineDownloadRequest *>();

        if (pregunta) {
            QTRY_VERIFY_WITH_TIMEOUT(caja.vista, 20000);
            QCOMPARE(caja.titulo, TITULO);
            const QString sitio = QStringLiteral("127.0.0.1:%1").arg(servidor.puerto());
            QCOMPARE(caja.texto, TEXTO_PREGUNTA_DESCARGA.arg(sitio, QStringLiteral("programa.exe")));
            QCOMPARE(caja.botones, (QStringList{TEXTO_CANCELAR, TEXTO_DESCARGAR}));
            QCOMPARE(caja.por_defecto, TEXTO_CANCELAR);
        }
        if (guardada) {
            QVERIFY(descarga);
            QTRY_VERIFY_WITH_TIMEOUT(descarga->isFinished(), 20000);
            QCOMPARE(descarga->state(), QWebEngineDownloadRequest::DownloadCompleted);
            QFile escrito(destino);
            QVERIFY(escrito.open(QIODevice::ReadOnly));
            QCOMPARE(escrito.readAll(), QByteArray("MZ no es un programa\n"));
        } else {
            QVERIFY(!descarga || descarga->state() == QWebEngineDownloadRequest::DownloadCancelled);
            // A fixed wait, only to show that no file arrives.
            QTest::qWait(500);
            QVERIFY(!QFile::exists(destino));
            QVERIFY(QDir(carpeta).entryList(QDir::Files).isEmpty());
        }
        if (!pregunta)
            QVERIFY(!caja.vista);
    }
};

QTEST_MAIN(PruebaOtrosOrigenes)
#include "prueba_otros_origenes.moc"
