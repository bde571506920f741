// The real executable as a user runs it, in both layouts, under Xvfb.
#include "util/lanzador_proceso.h"
#include "util/paginas.h"
#include "util/servidores_prueba.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <csignal>

namespace {

using namespace lanzador::pruebas;
using Lanzador = ProcesoLanzador;

const QString LANZADOR = QStringLiteral(LANZADOR_BIN "/lanzador");

// One row per layout: the same start must behave alike in both.
void filas_de_formato()
{
    QTest::addColumn<bool>("empaquetado");
    QTest::newRow("empaquetado") << true;
    QTest::newRow("desarrollo") << false;
}

Arbol montar(const QString &raiz, bool empaquetado)
{
    return montar_arbol(raiz, empaquetado);
}

// Answers the dashboard address with a small page.
class ServidorMinimo : public ServidorPaginas
{
public:
    ServidorMinimo()
    {
        escuchar();
        servir_html("/", "<html><head><title>Panel</title></head><body>ok</body></html>");
    }
    QString url() const { return base(); }
    int peticiones() const { return veces_pedida("/"); }
};

// QTWEBENGINE_CHROMIUM_FLAGS as the engine's helper processes got it: they
// inherit the launcher's environment, so this is what the engine saw.
QStringList banderas_de_los_hijos(qint64 pid)
{
    QStringList vistas;
    const QStringList entradas = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entradas) {
        QFile stat("/proc/" + e + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> campos = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (campos.size() < 2 || campos.at(1).toLongLong() != pid)
            continue;
        QFile environ("/proc/" + e + "/environ");
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &var : environ.readAll().split('\0'))
            if (var.startsWith("QTWEBENGINE_CHROMIUM_FLAGS="))
                vistas << QString::fromUtf8(var.mid(int(strlen("QTWEBENGINE_CHROMIUM_FLAGS="))));
    }
    return vistas;
}

} // namespace

class PruebaEjecutable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(LANZADOR), qPrintable(LANZADOR));
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "hace falta una pantalla X (xvfb-run)");
    }

    void la_instalacion_da_el_formato_empaquetado()
    {
        QTemporaryDir tmp;
        const Arbol arbol = montar(tmp.path(), true);
        QVERIFY(QFileInfo(arbol.ejecutable).isExecutable());
        QVERIFY(QFileInfo(arbol.distribucion + "/_internal").isDir());
        QVERIFY(QFile::exists(arbol.distribucion + "/_internal/static/images/Logo.ico"));
        QVERIFY(QFile::exists(arbol.distribucion + "/_internal/static/images/Logo.jpeg"));
        QVERIFY(!QFile::exists(arbol.distribucion + "/lanzador.desarrollo"));
        QFile version(arbol.distribucion + "/version.json");
        QVERIFY(version.open(QIODevice::ReadOnly));
        QVERIFY(version.readAll().contains("\"version\""));
    }

    void sin_ficheros_usa_los_valores_por_defecto_data()
    {
        filas_de_formato();
    }
    void sin_ficheros_usa_los_valores_por_defecto()
    {
        QFETCH(bool, empaquetado);
        QTemporaryDir tmp;
        const Arbol arbol = montar(tmp.path(), empaquetado);
        QFile::remove(arbol.distribucion + "/version.json");
        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        QTRY_VERIFY_WITH_TIMEOUT(l.salida.contains('\n'), 30000);
        QCOMPARE(l.salida.left(l.salida.indexOf('\n') + 1),
                 QByteArray("[lanzador] Servidor: http://127.0.0.1:5000   Version: dev\n"));
    }

    void direccion_configurada_y_ventana_maximizada_data()
    {
        filas_de_formato();
    }
    void direccion_configurada_y_ventana_maximizada()
    {
        QFETCH(bool, empaquetado);
        QTemporaryDir tmp;
        ServidorMinimo servidor;
        const Arbol arbol = montar(tmp.path(), empaquetado);
        escribir_fichero(arbol.distribucion + "/servidor.txt", ("# oficina\r\n\r\n  " + servidor.url() + "//  \r\n").toUtf8());
        escribir_fichero(arbol.distribucion + "/version.json", R"({"version": "2.3.1", "canal": "x"})");

        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX ventana = l.esperar_ventana();
        QVERIFY2(ventana.id != 0, l.salida.constData());
        QCOMPARE(l.salida, ("[lanzador] Servidor: " + servidor.url() + "   Version: 2.3.1\n"
                            "[lanzador] Cache purgada (epoch 1)\n").toUtf8());
        // The server answered the first probe, and still the window waited
        // for the pause after the console line (a lower bound, loosely).
        QVERIFY2(l.ms_ventana - l.ms_primera_linea >= 1400,
                 qPrintable(QString::number(l.ms_ventana - l.ms_primera_linea)));
        QVERIFY(ventana.estado.contains("_NET_WM_STATE_MAXIMIZED_VERT"));
        QVERIFY(ventana.estado.contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
        QTRY_VERIFY_WITH_TIMEOUT(servidor.peticiones() > 0, 30000);
        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
        QCOMPARE(leer_fichero(tmp.path() + "/datos/NOVARRA/webengine/cache_epoch.txt"), QByteArray("1"));
    }

    // The web engine starts with the main window's profile; the launcher's
    // crash handler is still the one in place after it. A fatal signal
    // then leaves its line at the end of the log and still ends the
    // process; the next start names the report in the log and shows its
    // box over the window.
    void fallo_con_el_motor_en_marcha()
    {
        QTemporaryDir tmp;
        ServidorMinimo servidor;
        const Arbol arbol = montar(tmp.path(), true);
        escribir_fichero(arbol.distribucion + "/servidor.txt", (servidor.url() + "\n").toUtf8());
        const QString registro = tmp.path() + "/datos/NOVARRA/webengine/registro/lanzador.log";

        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX ventana = l.esperar_ventana();
        QVERIFY2(ventana.id != 0, l.salida.constData());
        QTRY_VERIFY_WITH_TIMEOUT(servidor.peticiones() > 0, 30000);
        QCOMPARE(::kill(static_cast<pid_t>(l.proceso.processId()), SIGSEGV), 0);
        QVERIFY(l.proceso.waitForFinished(30000));
        QCOMPARE(l.proceso.exitStatus(), QProcess::CrashExit);
        QCOMPARE(l.proceso.exitCode(), int(SIGSEGV));
        const QByteArray log = leer_fichero(registro);
        QVERIFY2(log.endsWith(" ERROR lanzador.registro: Cierre inesperado por la senal SIGSEGV (acceso a memoria "
                              "no valido)\n"),
                 log.constData());

        Lanzador siguiente;
        siguiente.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        QTRY_VERIFY_WITH_TIMEOUT(leer_fichero(registro).contains(
                                     "La sesion anterior se cerro de forma inesperada; informe: " + registro.toUtf8() + "\n"),
                                 60000);
        // The window and, over it, the box.
        QList<VentanaX> ventanas;
        const auto de_keldor = [&] {
            ventanas.clear();
            for (const VentanaX &v : siguiente.ventanas_visibles())
                if (v.titulo == QLatin1String("KELDOR") && !v.es_splash())
                    ventanas << v;
            return ventanas.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(de_keldor(), 2, 30000);
        const auto caja = std::find_if(ventanas.cbegin(), ventanas.cend(), [](const VentanaX &v) {
            return !v.estado.contains("_NET_WM_STATE_MAXIMIZED_VERT");
        });
        QVERIFY(caja != ventanas.cend());
        const quint32 id_caja = caja->id;
        QVERIFY(pedir_cierre(id_caja));
        QTRY_COMPARE_WITH_TIMEOUT(de_keldor(), 1, 30000);
        QVERIFY(ventanas.first().id != id_caja);
        QCOMPARE(siguiente.cerrar_y_esperar(ventanas.first().id), 0);
    }

    // The splash paints before the web engine is in the process: neither the
    // window's library nor the engine's are mapped while the server is
    // awaited, and both are once the window is up.
    void splash_antes_del_motor()
    {
        QTemporaryDir tmp;
        const quint16 puerto = servidores_puerto_libre();
        const Arbol arbol = montar(tmp.path(), true);
        escribir_fichero(arbol.distribucion + "/servidor.txt",
                         QStringLiteral("http://127.0.0.1:%1\n").arg(puerto).toUtf8());
        const auto mapas = [](qint64 pid) { return leer_fichero(QStringLiteral("/proc/%1/maps").arg(pid)); };

        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const auto splash_visible = [&] {
            for (const VentanaX &v : l.ventanas_visibles())
                if (v.es_splash())
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(splash_visible(), 30000);
        const QByteArray en_la_espera = mapas(l.proceso.processId());
        QVERIFY(en_la_espera.contains("libQt6Widgets"));
        QVERIFY2(!en_la_espera.contains("libQt6WebEngineCore"), "el motor ya estaba cargado con el splash");
        QVERIFY(!en_la_espera.contains("lanzador_motor.so"));

        ServidorPaginas servidor;
        QVERIFY(servidor.escuchar(QHostAddress::LocalHost, puerto));
        servidor.servir_html("/", "<html><head><title>Panel</title></head><body>ok</body></html>");
        const VentanaX ventana = l.esperar_ventana();
        const QByteArray con_ventana = mapas(l.proceso.processId());
        QVERIFY(con_ventana.contains("libQt6WebEngineCore"));
        QVERIFY(con_ventana.contains(QFile::encodeName(arbol.distribucion + "/lanzador_motor.so")));
        QVERIFY(ventana.id != 0);
        // Xvfb's OpenGL is Mesa's software one: the pages are drawn by the
        // engine on the processor, and the log says why.
        const QByteArray log = leer_fichero(tmp.path() + "/datos/NOVARRA/webengine/registro/lanzador.log");
        const qsizetype opengl = log.indexOf("lanzador.registro: OpenGL: ");
        QVERIFY2(opengl >= 0, log.constData());
        QVERIFY2(log.indexOf("lanzador.registro: Renderizado: por software (sin aceleracion grafica)") > opengl,
                 log.constData());
        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }

    // The window's library missing, unreadable or from another version: the
    // start says so in a box once the server has answered, and ends with 1.
    void motor_que_no_carga_termina_con_1_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QByteArray>("motivo");
        QTest::newRow("ausente") << QByteArray() << QByteArray("No existe el fichero ");
        QTest::newRow("ilegible") << QByteArray("esto no es una biblioteca\n") << QByteArray("lanzador_motor.so");
        // A real library, but without the launcher's entry.
        QTest::newRow("de_otra_version") << QByteArray()
                                         << QByteArray("no es de esta version del programa (le falta lanzador_abrir_ventana_1)");
    }
    void motor_que_no_carga_termina_con_1()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QByteArray, motivo);
        QTemporaryDir tmp;
        ServidorMinimo servidor;
        const Arbol arbol = montar(tmp.path(), true);
        escribir_fichero(arbol.distribucion + "/servidor.txt", (servidor.url() + "\n").toUtf8());
        const QString motor = arbol.distribucion + "/lanzador_motor.so";
        QVERIFY(QFile::remove(motor));
        if (QByteArray(QTest::currentDataTag()) == "de_otra_version")
            QVERIFY(QFile::copy(QStringLiteral(LIBRERIA_SIN_ENTRADA), motor));
        else if (!contenido.isEmpty())
            escribir_fichero(motor, contenido);
        const QString registro = tmp.path() + "/datos/NOVARRA/webengine/registro/lanzador.log";

        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX caja = l.esperar_ventana();
        QVERIFY2(caja.id != 0, l.salida.constData());
        QVERIFY(!caja.estado.contains("_NET_WM_STATE_MAXIMIZED_VERT"));
        const QByteArray log = leer_fichero(registro);
        QVERIFY2(log.contains(" ERROR lanzador.registro: No se puede cargar lanzador_motor.so - "), log.constData());
        QVERIFY2(log.contains(motivo), log.constData());
        QCOMPARE(l.cerrar_y_esperar(caja.id), 1);
    }

    void consola_sin_clave()
    {
        // An address with credentials works as stored; only the console line
        // leaves the password out.
        QTemporaryDir tmp;
        ServidorMinimo servidor;
        const Arbol arbol = montar(tmp.path(), true);
        const QString con_clave = servidor.url().replace("http://", "http://usuario:clave@");
        escribir_fichero(arbol.distribucion + "/servidor.txt", (con_clave + "\n").toUtf8());
        escribir_fichero(arbol.distribucion + "/version.json", R"({"version": "2.3.1"})");
        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX ventana = l.esperar_ventana();
        QVERIFY2(ventana.id != 0, l.salida.constData());
        QVERIFY2(l.salida.startsWith(("[lanzador] Servidor: " + servidor.url().replace("http://", "http://usuario:***@")
                                      + "   Version: 2.3.1\n").toUtf8()),
                 l.salida.constData());
        QVERIFY(!l.salida.contains("clave"));
        QTRY_VERIFY_WITH_TIMEOUT(servidor.peticiones() > 0, 30000);
        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }

    void url_malformada_termina_con_1_data()
    {
        filas_de_formato();
    }
    void url_malformada_termina_con_1()
    {
        QFETCH(bool, empaquetado);
        QTemporaryDir tmp;
        const Arbol arbol = montar(tmp.path(), empaquetado);
        escribir_fichero(arbol.distribucion + "/servidor.txt", "ftp://x\n");
        Lanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX caja = l.esperar_ventana();
        QVERIFY(caja.id != 0);
        QCOMPARE(l.cerrar_y_esperar(caja.id), 1);
        QCOMPARE(l.salida, QByteArray());
        QVERIFY(!QDir(tmp.path() + "/datos/NOVARRA").exists());
    }

    void servidor_remoto_apagado_termina_con_1()
    {
        // 127.0.0.2 is not a local address for the launcher, so the server
        // program beside it must not be started; nothing listens there.
        QTemporaryDir tmp;
        const Arbol arbol = montar(tmp.path(), false);
        QVERIFY(poner_demo(arbol, servidores_puerto_libre()));
        escribir_fichero(arbol.distribucion + "/servidor.txt", "http://127.0.0.2:9\n");
        // Storage of an earlier epoch, which a purge would wipe.
        const QString almacen = tmp.path() + "/datos/NOVARRA/webengine";
        escribir_fichero(almacen + "/cache_epoch.txt", "0");
        escribir_fichero(almacen + "/data/Cookies", "galleta");
        escribir_fichero(almacen + "/cache/index", "indice");
        Lanzador l;
        QElapsedTimer reloj;
        reloj.start();
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos");
        const VentanaX caja = l.esperar_ventana(90000);
        QVERIFY(caja.id != 0);
        // The splash went before the box came.
        for (const VentanaX &v : l.ventanas_visibles())
            QVERIFY2(!v.es_splash(), "el splash sigue visible junto al aviso");
        // The whole wait happened before the box (loosely: at least most of it).
        QVERIFY2(reloj.elapsed() > 25000, qPrintable(QString::number(reloj.elapsed())));
        QCOMPARE(l.salida, QByteArray("[lanzador] Servidor: http://127.0.0.2:9   Version: dev\n"));
        QCOMPARE(l.cerrar_y_esperar(caja.id), 1);
        QCOMPARE(l.salida, QByteArray("[lanzador] Servidor: http://127.0.0.2:9   Version: dev\n"));
        QCOMPARE(leer_fichero(almacen + "/cache_epoch.txt"), QByteArray("0"));
        QCOMPARE(leer_fichero(almacen + "/data/Cookies"), QByteArray("galleta"));
        QCOMPARE(leer_fichero(almacen + "/cache/index"), QByteArray("indice"));
        QCOMPARE(QDir(almacen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList({"cache", "cache_epoch.txt", "data"}));
    }

    void banderas_del_motor_data()
    {
        QTest::addColumn<bool>("con_banderas");
        QTest::addColumn<QByteArray>("banderas");
        QTest::addColumn<QString>("esperadas");
        // Xvfb's OpenGL is Mesa's software one: no GPU for the engine.
        QTest::newRow("ausentes") << false << QByteArray() << "--lang=es --disable-gpu";
        QTest::newRow("con valor") << true << QByteArray("--disable-gpu") << "--disable-gpu";
        QTest::newRow("vacias") << true << QByteArray("") << "";
    }
    void banderas_del_motor()
    {
        QFETCH(bool, con_banderas);
        QFETCH(QByteArray, banderas);
        QFETCH(QString, esperadas);
        // With DBUS_SESSION_BUS_ADDRESS set (any desktop session) the engine's
        // zygotes write their process title over the environment that /proc
        // shows, and the flags can no longer be read there: this launcher
        // starts with no session bus named.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const bool habia_bus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restaurar = qScopeGuard([&] {
            if (habia_bus)
                qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        });
        QTemporaryDir tmp;
        ServidorMinimo servidor;
        const Arbol arbol = montar(tmp.path(), true);
        escribir_fichero(arbol.distribucion + "/servidor.txt", servidor.url().toUtf8());
        Lanzador l;
        QProcessEnvironment extra;
        if (con_banderas)
            extra.insert("QTWEBENGINE_CHROMIUM_FLAGS", QString::fromUtf8(banderas));
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos", extra);
        const VentanaX ventana = l.esperar_ventana();
        QVERIFY(ventana.id != 0);
        QStringList vistas;
        QTRY_VERIFY_WITH_TIMEOUT(!(vistas = banderas_de_los_hijos(l.proceso.processId())).isEmpty(), 30000);
        for (const QString &v : vistas)
            QCOMPARE(v, esperadas);
        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaEjecutable)
#include "prueba_ejecutable.moc"
