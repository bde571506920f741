// One launcher per user: the real executable started twice on one storage
// folder, and after being killed.
#include "arranque/instancia.h"
#include "util/lanzador_proceso.h"
#include "util/paginas.h"
#include "util/ventanas_x11.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const char *PAGINA = "<html><head><title>Panel</title></head><body>ok</body></html>";

int posicion_en_pila(quint32 id)
{
    return int(orden_de_apilado().indexOf(id));
}

QString almacen_de(const QString &datos)
{
    return datos + QStringLiteral("/NOVARRA/webengine");
}

} // namespace

class PruebaInstancia : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    Arbol arbol_;
    ServidorPaginas servidor_;

private slots:
    void initTestCase()
    {
        QVERIFY(servidor_.escuchar());
        servidor_.servir_html("/", PAGINA);
        arbol_ = montar_arbol(tmp_.path(), false);
        escribir_fichero(arbol_.distribucion + "/servidor.txt", servidor_.base().toUtf8() + "\n");
    }

    void segundo_arranque_entrega_y_sale()
    {
        const QString datos = tmp_.path() + "/datos-uno";
        ProcesoLanzador primero;
        primero.arrancar(arbol_.ejecutable, datos);
        const VentanaX ventana = primero.esperar_ventana();
        QVERIFY2(ventana.id != 0, primero.salida.constData());

        // Something else covers the launcher's window.
        QWidget encima;
        encima.setWindowTitle("encima");
        encima.resize(300, 200);
        encima.show();
        QVERIFY(QTest::qWaitForWindowExposed(&encima));
        const quint32 id_encima = quint32(encima.winId());
        QTRY_VERIFY(posicion_en_pila(id_encima) > posicion_en_pila(ventana.id));
        const int pedidas = servidor_.veces_pedida("/");

        ProcesoLanzador segundo;
        QElapsedTimer reloj;
        reloj.start();
        segundo.arrancar(arbol_.ejecutable, datos);
        QVERIFY(segundo.proceso.waitForFinished(20000));
        QCOMPARE(segundo.proceso.exitStatus(), QProcess::NormalExit);
        QCOMPARE(segundo.proceso.exitCode(), 0);
        segundo.salida += segundo.proceso.readAllStandardOutput();
        // It read no settings, probed nothing and showed nothing.
        QCOMPARE(segundo.salida, QByteArray());
        QCOMPARE(servidor_.veces_pedida("/"), pedidas);
        QVERIFY(ventanas_de_proceso(segundo.proceso.processId()).isEmpty());

        // The running launcher came to the front and is still the only one.
        QTRY_VERIFY(posicion_en_pila(ventana.id) > posicion_en_pila(id_encima));
        QCOMPARE(primero.proceso.state(), QProcess::Running);
        QCOMPARE(primero.ventanas_visibles().size(), 1);
        QCOMPARE(primero.cerrar_y_esperar(ventana.id), 0);
    }

    void otro_almacen_es_otra_instancia()
    {
        ProcesoLanzador uno;
        uno.arrancar(arbol_.ejecutable, tmp_.path() + "/datos-a");
        const VentanaX v1 = uno.esperar_ventana();
        QVERIFY(v1.id != 0);
        ProcesoLanzador dos;
        dos.arrancar(arbol_.ejecutable, tmp_.path() + "/datos-b");
        const VentanaX v2 = dos.esperar_ventana();
        QVERIFY2(v2.id != 0, dos.salida.constData());
        QCOMPARE(uno.cerrar_y_esperar(v1.id), 0);
        QCOMPARE(dos.cerrar_y_esperar(v2.id), 0);
    }

    void un_lanzador_matado_no_bloquea()
    {
        const QString datos = tmp_.path() + "/datos-matado";
        {
            ProcesoLanzador matado;
            matado.arrancar(arbol_.ejecutable, datos);
            QVERIFY(matado.esperar_ventana().id != 0);
            ::kill(pid_t(matado.proceso.processId()), SIGKILL);
            QVERIFY(matado.proceso.waitForFinished(10000));
        }
        // What it held is left behind, as after a crash or a power cut.
        QVERIFY(QFile::exists(_ruta_cerrojo_instancia(almacen_de(datos))));

        ProcesoLanzador siguiente;
        siguiente.arrancar(arbol_.ejecutable, datos);
        const VentanaX ventana = siguiente.esperar_ventana();
        QVERIFY2(ventana.id != 0, siguiente.salida.constData());
        QVERIFY(siguiente.salida.startsWith("[lanzador] Servidor: "));
        QCOMPARE(siguiente.cerrar_y_esperar(ventana.id), 0);
        // A clean end takes its lock away.
        QVERIFY(!QFile::exists(_ruta_cerrojo_instancia(almacen_de(datos))));
    }

    void nombre_ocupado_arranca_sin_cerrojo()
    {
        // Something else stands where the launcher would listen, and cannot
        // be cleared away: a folder of that name.
        const QString datos = tmp_.path() + "/datos-ocupado";
        const QString nombre = _direccion_instancia(almacen_de(datos));
        const QString ocupado = nombre;
        QVERIFY(QDir().mkpath(ocupado + "/dentro"));

        ProcesoLanzador lanzador;
        lanzador.arrancar(arbol_.ejecutable, datos);
        const VentanaX ventana = lanzador.esperar_ventana();
        QDir(ocupado).removeRecursively();
        QVERIFY2(ventana.id != 0, lanzador.salida.constData());
        // It runs, says so once, and holds no lock that nobody answers for:
        // the next start is not turned away.
        const QByteArray linea = "[lanzador] Sin instancia unica: no se puede escuchar en " + nombre.toUtf8() + " (";
        QVERIFY2(lanzador.salida.startsWith(linea), lanzador.salida.constData());
        QCOMPARE(lanzador.salida.count("[lanzador] Sin instancia unica"), qsizetype(1));
        QLockFile cerrojo(_ruta_cerrojo_instancia(almacen_de(datos)));
        QVERIFY(cerrojo.tryLock(0));
        cerrojo.unlock();
        QCOMPARE(lanzador.cerrar_y_esperar(ventana.id), 0);
    }

    void espera_al_titular_sin_bloquear()
    {
        // The lock is held (by this process) and nobody answers: the start
        // keeps asking for the whole limit and gives up, with the events of
        // the application running all the while.
        QTemporaryDir almacen;
        QLockFile titular(_ruta_cerrojo_instancia(almacen.path()));
        QVERIFY(titular.tryLock(0));
        int ticks = 0;
        QTimer reloj;
        connect(&reloj, &QTimer::timeout, this, [&ticks] { ++ticks; });
        reloj.start(100);
        QElapsedTimer espera;
        espera.start();
        InstanciaUnica instancia(almacen.path());
        QCOMPARE(instancia.reclamar(), InstanciaUnica::Reclamo::SinRespuesta);
        QVERIFY(espera.elapsed() >= InstanciaUnica::LIMITE_ENTREGA_MS);
        QVERIFY(ticks > 0);
    }

    // Windows gives one user a temporary folder per session; what is shared
    // is the storage folder, and that is what the lock and the hand-over
    // go by.
    void otra_carpeta_temporal_mismo_almacen()
    {
        const QString datos = tmp_.path() + "/datos-temporales";
        QProcessEnvironment temporal_uno;
        temporal_uno.insert("TMPDIR", tmp_.path() + "/tmp-uno");
        QProcessEnvironment temporal_dos;
        temporal_dos.insert("TMPDIR", tmp_.path() + "/tmp-dos");
        QVERIFY(QDir().mkpath(tmp_.path() + "/tmp-uno"));
        QVERIFY(QDir().mkpath(tmp_.path() + "/tmp-dos"));

        ProcesoLanzador primero;
        primero.arrancar(arbol_.ejecutable, datos, temporal_uno);
        const VentanaX ventana = primero.esperar_ventana();
        QVERIFY2(ventana.id != 0, primero.salida.constData());

        ProcesoLanzador segundo;
        segundo.arrancar(arbol_.ejecutable, datos, temporal_dos);
        QVERIFY(segundo.proceso.waitForFinished(20000));
        QCOMPARE(segundo.proceso.exitStatus(), QProcess::NormalExit);
        QCOMPARE(segundo.proceso.exitCode(), 0);
        segundo.salida += segundo.proceso.readAllStandardOutput();
        QCOMPARE(segundo.salida, QByteArray());
        QVERIFY(ventanas_de_proceso(segundo.proceso.processId()).isEmpty());
        QCOMPARE(primero.proceso.state(), QProcess::Running);
        QVERIFY(QFile::exists(_ruta_cerrojo_instancia(almacen_de(datos))));
        QCOMPARE(primero.cerrar_y_esperar(ventana.id), 0);
    }

    // A launcher that hangs (stopped here) still holds its folder; a second
    // start says so in a box and ends with 1, rather than leaving without a
    // word.
    void titular_que_no_responde()
    {
        const QString datos = tmp_.path() + "/datos-parado";
        ProcesoLanzador primero;
        primero.arrancar(arbol_.ejecutable, datos);
        const VentanaX ventana = primero.esperar_ventana();
        QVERIFY2(ventana.id != 0, primero.salida.constData());
        const pid_t pid = pid_t(primero.proceso.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        struct Reanudar {
            pid_t pid;
            ~Reanudar() { ::kill(pid, SIGCONT); }
        } reanudar{pid};

        ProcesoLanzador segundo;
        segundo.arrancar(arbol_.ejecutable, datos);
        const VentanaX caja = segundo.esperar_ventana();
        QVERIFY2(caja.id != 0, segundo.salida.constData());
        QCOMPARE(segundo.cerrar_y_esperar(caja.id), 1);
        QCOMPARE(segundo.salida, QByteArray());

        QCOMPARE(::kill(pid, SIGCONT), 0);
        QCOMPARE(primero.cerrar_y_esperar(ventana.id), 0);
    }

    // The address is found from the storage folder alone, and always fits
    // a socket's address (108 bytes on Linux, the final zero included).
    void direccion_desde_el_almacen_data()
    {
        QTest::addColumn<QString>("almacen");
        QTest::addColumn<bool>("en_el_almacen");
        QTest::newRow("corto") << "/home/ana/NOVARRA/webengine" << true;
        QTest::newRow("largo") << "/home/" + QString(120, 'a') + "/NOVARRA/webengine" << false;
        QTest::newRow("no ASCII, justo en el limite")
            << "/" + QString(107 - 1 - 1 - SOCKET_INSTANCIA.size() - 2, 'a') + QString(QChar(0x00F1)) << true;
        QTest::newRow("no ASCII, un byte de mas")
            << "/" + QString(107 - 1 - 1 - SOCKET_INSTANCIA.size() - 1, 'a') + QString(QChar(0x00F1)) << false;
    }
    void direccion_desde_el_almacen()
    {
        QFETCH(QString, almacen);
        QFETCH(bool, en_el_almacen);
        const QString direccion = _direccion_instancia(almacen);
        QVERIFY(QFile::encodeName(direccion).size() <= 107);
        QCOMPARE(direccion == almacen + "/" + SOCKET_INSTANCIA, en_el_almacen);
        if (!en_el_almacen)
            QCOMPARE(direccion, _nombre_instancia(almacen));
        QCOMPARE(_ruta_cerrojo_instancia(almacen), almacen + "/" + CERROJO_INSTANCIA);
    }

    // Made for the lock, the storage folder goes with it when the start ends
    // before it reached the storage; once reached, it stays.
    void carpeta_del_cerrojo_data()
    {
        QTest::addColumn<bool>("conservar");
        QTest::newRow("sin llegar al almacen") << false;
        QTest::newRow("tras llegar al almacen") << true;
    }
    void carpeta_del_cerrojo()
    {
        QFETCH(bool, conservar);
        QTemporaryDir tmp;
        const QString almacen = almacen_de(tmp.path() + "/datos");
        {
            InstanciaUnica instancia(almacen);
            QCOMPARE(instancia.reclamar(), InstanciaUnica::Reclamo::Propia);
            QVERIFY(QFile::exists(_ruta_cerrojo_instancia(almacen)));
            if (conservar)
                instancia.conservar_almacen();
        }
        QVERIFY(!QFile::exists(_ruta_cerrojo_instancia(almacen)));
        QCOMPARE(QDir(almacen).exists(), conservar);
        QCOMPARE(QDir(tmp.path() + "/datos").exists(), conservar);
    }

    void peticion_ajena_se_ignora_data()
    {
        QTest::addColumn<QByteArray>("enviado");
        QTest::newRow("otra orden") << QByteArray("salir\n");
        QTest::newRow("sin fin de linea, larga") << QByteArray(200, 'a');
        QTest::newRow("orden con cola") << QByteArray("activar ya\n");
    }
    void peticion_ajena_se_ignora()
    {
        // Anything but the one request is dropped without an answer.
        QFETCH(QByteArray, enviado);
        QTemporaryDir almacen;
        InstanciaUnica instancia(almacen.path());
        QCOMPARE(instancia.reclamar(), InstanciaUnica::Reclamo::Propia);
        QSignalSpy pedida(&instancia, &InstanciaUnica::activacion_pedida);
        QLocalSocket socket;
        socket.connectToServer(_direccion_instancia(almacen.path()));
        QTRY_COMPARE(socket.state(), QLocalSocket::ConnectedState);
        socket.write(enviado);
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), QByteArray());
        QCOMPARE(pedida.count(), 0);
    }
};

QTEST_MAIN(PruebaInstancia)
#include "prueba_instancia.moc"
