// Start-up costs before any window: the settings readers and one probe of a
// server on loopback.
#include "arranque/configuracion.h"
#include "arranque/servidor.h"
#include "informe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace lanzador;

namespace {

struct ArbolEmpaquetado {
    QTemporaryDir tmp;
    Ubicacion u;
    ArbolEmpaquetado()
    {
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
        s.close();
        v.close();
        l.close();
        u = _detectar_ubicacion(tmp.path() + "/app");
    }
};

void leer_ficheros_de_ajustes(benchmark::State &estado)
{
    ArbolEmpaquetado arbol;
    for (auto _ : estado) {
        auto linea = _leer_servidor_txt(arbol.u);
        const bool valida = linea && _validar_url(*linea);
        auto version = _texto_version(_leer_version_json(arbol.u));
        auto icono = _ruta_icono(arbol.u);
        benchmark::DoNotOptimize(valida);
        benchmark::DoNotOptimize(version);
        benchmark::DoNotOptimize(icono);
    }
}
BENCHMARK(leer_ficheros_de_ajustes)->Unit(benchmark::kMicrosecond);

void ping_loopback(benchmark::State &estado)
{
    QTcpServer servidor;
    servidor.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&servidor, &QTcpServer::newConnection, &servidor, [&servidor] {
        while (QTcpSocket *s = servidor.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().contains("\r\n\r\n"))
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(servidor.serverPort());
    for (auto _ : estado) {
        if (!_ping_servidor(url)) {
            estado.SkipWithError("el servidor de prueba no contesto");
            break;
        }
    }
}
BENCHMARK(ping_loopback)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

LANZADOR_BENCH_MAIN(QCoreApplication app(argc, argv))
