// Start-up costs before any window: the settings readers and one probe of a
// server on loopback, each against the plainest code doing the same I/O.
#include "arranque/configuracion.h"
#include "arranque/servidor.h"
#include "informe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

using namespace lanzador;

namespace {

// A packaged install laid out in a temporary folder. Destroying it deletes the folder, so it has
// to outlive every reader that is given `u`.
struct ArbolEmpaquetado {
    QTemporaryDir tmp;
    Ubicacion u;
    ArbolEmpaquetado()
    {
        // Opening a file for writing does not create its folders, so the deepest path is made
        // first.
        QDir().mkpath(tmp.path() + "/app/_internal/static/images");
        QFile s(tmp.path() + "/app/servidor.txt");
        if (s.open(QIODevice::WriteOnly))
            s.write("\xEF\xBB\xBF# servidor de la oficina\r\n\r\n   http://192.168.1.10:5000/  \r\n");
        QFile v(tmp.path() + "/app/version.json");
        if (v.open(QIODevice::WriteOnly))
            v.write(R"({"version": "2.3.1"})");
        QFile l(tmp.path() + "/app/_internal/static/images/Logo.ico");
        if (l.open(QIODevice::WriteOnly))
            l.write("x");
        // QFile buffers its writes; closing here puts the contents on disk before the detection
        // looks at the tree, instead of when the constructor ends.
        s.close();
        v.close();
        l.close();
        u = _detectar_ubicacion(tmp.path() + "/app");
    }
};

// Dividing by a double keeps the fraction: 2500 ns gives 2.5.
double us(const QElapsedTimer &reloj)
{
    return reloj.nsecsElapsed() / 1e3;
}

// Each round times the launcher's readers, then the floor on the same tree, so both see the same
// state of the file cache. Only the first counts as the benchmark's time; `figura` receives the
// pair.
void leer_ficheros_de_ajustes(benchmark::State &estado)
{
    ArbolEmpaquetado arbol;
    const QString app = arbol.tmp.path() + QStringLiteral("/app");
    FiguraConSuelo figura;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        auto linea = _leer_servidor_txt(arbol.u);
        // An empty result stops at the `&&`, so it is not dereferenced.
        const bool valida = linea && _validar_url(*linea);
        auto version = _texto_version(_leer_version_json(arbol.u));
        auto icono = _ruta_icono(arbol.u);
        const double propio = us(reloj);
        benchmark::DoNotOptimize(valida);
        benchmark::DoNotOptimize(version);
        benchmark::DoNotOptimize(icono);

        // Floor: the same two files read whole and the icon's existence asked.
        reloj.restart();
        QFile s(app + QStringLiteral("/servidor.txt"));
        QFile v(app + QStringLiteral("/version.json"));
        const QByteArray bytes = (s.open(QIODevice::ReadOnly) ? s.readAll() : QByteArray())
                               + (v.open(QIODevice::ReadOnly) ? v.readAll() : QByteArray());
        const bool hay_icono = QFileInfo::exists(app + QStringLiteral("/_internal/static/images/Logo.ico"));
        const double suelo = us(reloj);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(hay_icono);

        // Google Benchmark takes seconds, `figura` microseconds: 50 us is passed as 0.00005 and as
        // 50.
        estado.SetIterationTime(propio / 1e6);
        figura.anadir(propio, suelo);
    }
    figura.informar(estado, "us");
}
// Manual time leaves the floor's work out of the reported figure.
BENCHMARK(leer_ficheros_de_ajustes)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseManualTime();

// Floor of the probe: one GET over a plain socket, read until the server
// closes; false when no answer came.
bool get_crudo(quint16 puerto)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, puerto);
    if (!s.waitForConnected(2000))
        return false;
    s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray respuesta;
    // Works without an event loop. It ends when the server closes, or after 2 s without data, and
    // what had arrived by then is still judged.
    while (s.waitForReadyRead(2000))
        respuesta += s.readAll();
    return respuesta.startsWith("HTTP/1.1 200");
}

void ping_loopback(benchmark::State &estado)
{
    // Serves from a thread of its own, so that the floor's blocking socket
    // and the probe's event loop both find it answering.
    QThread hilo;
    // Has no parent, because a QObject with one cannot be moved to another thread.
    auto *servidor = new QTcpServer;
    servidor->listen(QHostAddress::LocalHost, 0);
    QObject::connect(servidor, &QTcpServer::newConnection, servidor, [servidor] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *s = servidor->nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().contains("\r\n\r\n")) {
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    // Closes only once the pending reply has been written.
                    s->disconnectFromHost();
                }
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // Port 0 let the system choose; the number is read before the server belongs to the other
    // thread.
    const quint16 puerto = servidor->serverPort();
    servidor->moveToThread(&hilo);
    // The server is deleted in its own thread as that thread finishes.
    QObject::connect(&hilo, &QThread::finished, servidor, &QObject::deleteLater);
    hilo.start();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(puerto);
    FiguraConSuelo figura;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        const bool ok = _ping_servidor(url);
        const double propio = reloj.nsecsElapsed() / 1e6;
        reloj.restart();
        const bool ok_suelo = get_crudo(puerto);
        const double suelo = reloj.nsecsElapsed() / 1e6;
        if (!ok || !ok_suelo) {
            // A failed round adds no sample, and `break` still reaches the thread's shutdown
            // below.
            estado.SkipWithError("el servidor de prueba no contesto");
            break;
        }
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, suelo);
    }
    figura.informar(estado, "ms");
    hilo.quit();
    // Destroying a QThread that is still running aborts the program, so `hilo` must have ended
    // before it leaves scope.
    hilo.wait();
}
BENCHMARK(ping_loopback)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

} // namespace

LANZADOR_BENCH_MAIN(QCoreApplication app(argc, argv))
