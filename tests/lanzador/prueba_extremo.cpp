// End to end, as a new user: the launcher in the development layout starts
// the demo server by itself, shows its dashboard, and pages' windows become
// tabs. The pages are driven through the engine's DevTools endpoint.
#include "util/devtools.h"
#include "util/lanzador_proceso.h"
#include "util/servidores_prueba.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace lanzador::pruebas;

namespace {

// Pids of the processes running the program at ruta.
QList<qint64> procesos_de(const QString &ruta)
{
    QList<qint64> pids;
    const QString canonica = QFileInfo(ruta).canonicalFilePath();
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const qint64 pid = e.toLongLong(&numero);
        if (numero && QFileInfo("/proc/" + e + "/exe").symLinkTarget() == canonica)
            pids << pid;
    }
    return pids;
}

} // namespace

class PruebaExtremo : public QObject
{
    Q_OBJECT

    QList<qint64> servidores_;

private slots:
    void cleanup()
    {
        for (qint64 pid : std::as_const(servidores_))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        servidores_.clear();
    }

    void arranca_el_servidor_y_abre_pestanas()
    {
        QTemporaryDir tmp;
        const Arbol arbol = montar_arbol(tmp.path(), false);
        const quint16 puerto = servidores_puerto_libre();
        QVERIFY(poner_demo(arbol, puerto));
        const QString servidor = QStringLiteral("http://127.0.0.1:%1").arg(puerto);
        escribir_fichero(arbol.distribucion + "/servidor.txt", servidor.toUtf8() + "\n");

        const quint16 depuracion = servidores_puerto_libre();
        QProcessEnvironment extra;
        extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(depuracion));
        ProcesoLanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos", extra);

        const VentanaX ventana = l.esperar_ventana(90000);
        servidores_ = procesos_de(arbol.servidor + "/KELDOR.exe");
        QVERIFY2(ventana.id != 0, l.salida.constData());
        // The server shares the launcher's console, so its own lines mix in.
        QByteArrayList propias;
        for (const QByteArray &linea : l.salida.split('\n'))
            if (linea.startsWith("[lanzador] "))
                propias << linea;
        QCOMPARE(propias, QByteArrayList({("[lanzador] Servidor: " + servidor + "   Version: dev").toUtf8(),
                                          "[lanzador] Arrancando KELDOR.exe en segundo plano...",
                                          "[lanzador] Cache purgada (epoch 1)"}));
        QVERIFY(ventana.estado.contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
        QCOMPARE(servidores_.size(), 1);

        // The dashboard tab shows the login page of the server it started.
        DevTools dt(depuracion);
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Acceso - KELDOR").isEmpty(), 30000);
        QCOMPARE(dt.paginas().size(), 1);
        const QJsonObject acceso = dt.pagina_con_titulo("Acceso - KELDOR");
        QCOMPARE(acceso.value("url").toString(), servidor + "/");
        dt.evaluar(acceso, "document.querySelector('#usuario').value = 'ana';"
                           "document.querySelector('#clave').value = 'x';"
                           "document.querySelector('#entrar').click(); true");
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Panel - KELDOR").isEmpty(), 30000);

        // A window opened by script becomes a second tab; closing itself
        // removes it again.
        dt.evaluar(dt.pagina_con_titulo("Panel - KELDOR"), "window.open('/documento?n=5'); true");
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Documento 5 - KELDOR").isEmpty(), 30000);
        QCOMPARE(dt.paginas().size(), 2);
        dt.evaluar(dt.pagina_con_titulo("Documento 5 - KELDOR"), "document.querySelector('#cerrar').click(); true");
        QTRY_COMPARE_WITH_TIMEOUT(dt.paginas().size(), 1, 30000);

        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
        // The server it started outlives it.
        QCOMPARE(obtener_http(QUrl(servidor + "/salud")), 200);
        QCOMPARE(procesos_de(arbol.servidor + "/KELDOR.exe"), servidores_);
    }
};

QTEST_GUILESS_MAIN(PruebaExtremo)
#include "prueba_extremo.moc"
