// The whole signing round trip from a real page: a 10 MiB PDF in Base64
// through window.puente.abrirParaFirmar and back through leerFirmado,
// against its floor on the same page and channel: the same text sent to a
// trivial method that hands it straight back (once out, once back, as in
// the round trip). The PDF program is an xdg-open that accepts and does
// nothing. Both are timed in the page, in turns, and the medians compared.
#include "arranque/ajustes.h"
#include "servidor_pagina.h"
#include "ventana/navegador.h"
#include "ventana/perfil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lanzador;

namespace {

constexpr int VUELTAS = 9;
int MIB = qEnvironmentVariableIntValue("BENCH_PUENTE_MIB") > 0 ? qEnvironmentVariableIntValue("BENCH_PUENTE_MIB") : 10;

class Eco : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QString eco(const QString &texto) { return texto; }
};

QVariant evaluar(QWebEnginePage *pagina, const QString &script, int limite_ms = 60000)
{
    bool listo = false;
    QVariant valor;
    pagina->runJavaScript(script, [&](const QVariant &v) {
        valor = v;
        listo = true;
    });
    QElapsedTimer reloj;
    reloj.start();
    while (!listo && reloj.elapsed() < limite_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return valor;
}

bool esperar(QWebEnginePage *pagina, const QString &expresion, int limite_ms = 60000)
{
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < limite_ms) {
        if (evaluar(pagina, expresion).toBool())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts one timed run in the page; its milliseconds land in window.ms.
const QString PREPARAR = QStringLiteral(R"((function () {
    var bytes = new Uint8Array(%1 * 1024 * 1024);
    for (var i = 0; i < bytes.length; i += 65536)
        crypto.getRandomValues(bytes.subarray(i, i + 65536));
    bytes.set([0x25, 0x50, 0x44, 0x46, 0x2d, 0x31, 0x2e, 0x34, 0x0a]);
    var binario = '';
    for (var j = 0; j < bytes.length; j += 0x8000)
        binario += String.fromCharCode.apply(null, bytes.subarray(j, j + 0x8000));
    window.carga = btoa(binario);
    window.ida_y_vuelta = function () {
        window.ms = undefined;
        var t0 = performance.now();
        window.puente.abrirParaFirmar('bench.pdf', window.carga, function (ruta) {
            window.puente.leerFirmado(ruta, function (vuelta) {
                window.ms = vuelta.length === window.carga.length ? performance.now() - t0 : -1;
            });
        });
    };
    window.suelo = function () {
        window.ms = undefined;
        var t0 = performance.now();
        window.eco.eco(window.carga, function (vuelta) {
            window.ms = vuelta.length === window.carga.length ? performance.now() - t0 : -1;
        });
    };
    return true;
})())");

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir almacen;
    qputenv("LOCALAPPDATA", QFile::encodeName(almacen.path()));
    qputenv("TMPDIR", QFile::encodeName(almacen.path()));
    // The desktop accepts the file and opens nothing.
    const QString bin = almacen.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile abrir(bin + QStringLiteral("/xdg-open"));
    if (abrir.open(QIODevice::WriteOnly))
        abrir.write("#!/bin/sh\nexit 0\n");
    abrir.close();
    abrir.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    QApplication app(argc, argv);
    ServidorPagina servidor;

    int codigo = 0;
    {
        const Ajustes ajustes(servidor.url(), QStringLiteral("dev"), _storage());
        const auto perfil = _crear_perfil(ajustes);
        Navegador navegador(ajustes, perfil.get());
        QWebEngineView *vista = navegador.nueva_pestana();
        QWebEnginePage *pagina = vista->page();
        // The echo goes on the page's own channel, the one with the bridge,
        // before any document has asked for its objects.
        Eco eco;
        QWebChannel *canal = nullptr;
        for (QWebChannel *c : pagina->findChildren<QWebChannel *>()) {
            if (c->registeredObjects().contains(QStringLiteral("puente")))
                canal = c;
        }
        if (canal)
            canal->registerObject(QStringLiteral("eco"), &eco);
        vista->load(QUrl(servidor.url()));

        std::vector<double> propio, suelo;
        if (!canal || !esperar(pagina, QStringLiteral("typeof window.puente === 'object'"))
            || !evaluar(pagina, PREPARAR.arg(MIB)).toBool()) {
            std::printf("bridge-roundtrip-vs-echo: error la pagina no llego a tener el puente\n");
            codigo = 1;
        }
        // One page-side client takes the transport over (a second one would
        // take its answers away from the bootstrap's), with the bridge and
        // the echo side by side.
        evaluar(pagina, QStringLiteral("new QWebChannel(qt.webChannelTransport, function (c) {"
                                       " window.puente = c.objects.puente; window.eco = c.objects.eco; }); true"));
        if (codigo == 0 && !esperar(pagina, QStringLiteral("typeof window.eco === 'object'"))) {
            std::printf("bridge-roundtrip-vs-echo: error sin eco\n");
            codigo = 1;
        }
        for (int vuelta = 0; codigo == 0 && vuelta < VUELTAS; ++vuelta) {
            for (const char *funcion : {"ida_y_vuelta", "suelo"}) {
                evaluar(pagina, QStringLiteral("window.%1(); true").arg(QLatin1String(funcion)));
                esperar(pagina, QStringLiteral("window.ms !== undefined"));
                const double ms = evaluar(pagina, QStringLiteral("window.ms")).toDouble();
                (qstrcmp(funcion, "suelo") == 0 ? suelo : propio).push_back(ms);
            }
        }
        if (codigo == 0) {
            const double p = mediana(propio), s = mediana(suelo);
            if (p <= 0 || s <= 0) {
                std::printf("bridge-roundtrip-vs-echo: error una vuelta no devolvio lo enviado\n");
                codigo = 1;
            } else {
                std::printf("bridge-roundtrip-ms: %.1f\n", p);
                std::printf("bridge-echo-ms: %.1f\n", s);
                std::printf("bridge-roundtrip-vs-echo: %.2f\n", p / s);
            }
        }
        std::fflush(stdout);
    }
    return codigo;
}

#include "bench_puente.moc"
