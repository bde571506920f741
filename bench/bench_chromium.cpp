// The launcher against what an office would deploy instead: Chromium's app
// window (--app=URL on a fresh profile). Same demo, same display, runs of
// the two interleaved, both driven the same way through their DevTools
// endpoints, each figure beside the peer's from this same run:
//   tab-open-vs-chromium: window.open of a document from the dashboard to
//     its document complete, median over every opening;
//   memory-10-docs-vs-chromium: the dashboard with 10 documents open, PSS of
//     every process of the program, median over the runs.
// The launcher is the installed copy (cmake --install of this build). A
// benchmark: it judges nothing, and fails only when it could not run.
// BENCH_CHROMIUM_RONDAS: runs of each (5); BENCH_CHROMIUM_SALIDA: a folder
// that keeps what each program wrote (with QT_LOGGING_RULES=lanzador.traza=true,
// the launcher's steps of each tab).
#include "arbol_procesos.h"
#include "util/devtools.h"
#include "util/lanzador_proceso.h"
#include "util/servidores_prueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace lanzador::pruebas;
using lanzador::bench::procesos_de;
using lanzador::bench::pss_mb;

namespace {

constexpr int DOCUMENTOS = 10;

int leer_entero(const char *nombre, int defecto)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nombre, &ok);
    return ok && v > 0 ? v : defecto;
}

void nota(const QString &texto)
{
    std::fprintf(stderr, "[chromium] %s\n", qPrintable(texto));
    std::fflush(stderr);
}

bool esperar(const std::function<bool()> &condicion, int limite_ms)
{
    return QTest::qWaitFor(condicion, limite_ms);
}

double mediana(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One of the two programs, started on a fresh profile with its DevTools
// endpoint, until its dashboard is up with a session.
struct Lado {
    QString nombre;
    QByteArray biblioteca;   // its largest file, whose pages it shares
    QList<double> aperturas_ms{};
    QList<double> memoria_panel_mb{};
    QList<double> memoria_mb{};
};

class Ronda
{
public:
    Ronda(const QString &base, QTemporaryDir &tmp) : base_(base), tmp_(tmp) {}
    ~Ronda()
    {
        // Until every process of it is gone, so that none weighs on the next.
        const QList<qint64> procesos = procesos_de(proceso_.processId(), perfil().toUtf8());
        if (proceso_.state() != QProcess::NotRunning) {
            proceso_.kill();
            proceso_.waitForFinished(10000);
        }
        esperar([&] {
            return std::none_of(procesos.cbegin(), procesos.cend(),
                                [](qint64 p) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(p)); });
        }, 20000);
    }

    bool arrancar_lanzador(const QString &ejecutable)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LOCALAPPDATA"), perfil());
        env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:%1").arg(puerto_));
        proceso_.setProcessEnvironment(env);
        proceso_.setStandardOutputFile(salida());
        proceso_.setStandardErrorFile(salida());
        proceso_.start(ejecutable, {});
        return proceso_.waitForStarted(10000);
    }

    bool arrancar_chromium(const QString &programa)
    {
        // As an office's shortcut to the installed web app starts it. As
        // root the browser refuses its sandbox, as the engine does (the
        // launcher is run with QTWEBENGINE_DISABLE_SANDBOX here).
        proceso_.setStandardOutputFile(salida());
        proceso_.setStandardErrorFile(salida());
        proceso_.start(programa, {QStringLiteral("--user-data-dir=") + perfil(), QStringLiteral("--no-first-run"),
                                  QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
                                  QStringLiteral("--no-sandbox"), QStringLiteral("--start-maximized"),
                                  QStringLiteral("--remote-debugging-port=%1").arg(puerto_),
                                  QStringLiteral("--app=") + base_ + QLatin1Char('/')});
        return proceso_.waitForStarted(10000);
    }

    // The login filled in as a user does; true with the dashboard up.
    bool entrar()
    {
        if (!esperar([&] { return !dt_.pagina_con_titulo(QStringLiteral("Acceso - KELDOR")).isEmpty(); }, 90000))
            return false;
        for (int intento = 0; intento < 3; ++intento) {
            dt_.entrar_en_la_demo(dt_.pagina_con_titulo(QStringLiteral("Acceso - KELDOR")));
            if (esperar([&] { return !panel().isEmpty(); }, 15000))
                return true;
        }
        return false;
    }

    // Opens one more document from the dashboard and keeps it open; the
    // milliseconds from window.open to its document complete (the end of its
    // load event, on the clock both pages share), or -1. The dashboard only
    // polls for it: hidden behind the new tab, its timers may run once a
    // second, which must not count.
    double abrir_documento(int n)
    {
        const QJsonValue ms = dt_.evaluar(panel(), QStringLiteral(
            "(async () => {"
            "  window.documentos = window.documentos || [];"
            "  const t0 = performance.timeOrigin + performance.now();"
            "  const w = window.open('/documento?n=%1');"
            "  const fin = () => { try {"
            "    if (w.location.href === 'about:blank' || w.document.readyState !== 'complete') return 0;"
            "    const e = w.performance.getEntriesByType('navigation')[0];"
            "    return e && e.loadEventEnd > 0 ? w.performance.timeOrigin + e.loadEventEnd : 0;"
            "  } catch (e) { return 0; } };"
            "  const limite = performance.now() + 30000;"
            "  while (!fin() && performance.now() < limite) await new Promise(r => setTimeout(r, 2));"
            "  window.documentos.push(w);"
            "  return fin() ? fin() - t0 : -1;"
            "})()").arg(n), 40000);
        return ms.toDouble(-1);
    }

    void cerrar_documentos()
    {
        dt_.evaluar(panel(), QStringLiteral("(window.documentos || []).forEach(w => w.close()); window.documentos = []; true"));
        esperar([&] { return dt_.paginas().size() <= 1; }, 15000);
    }

    int paginas() const { return int(dt_.paginas().size()); }

    // PSS once it has settled: the least of a few readings, so a passing
    // allocation does not count. `biblioteca` is the program's largest file,
    // which nothing else should be mapping meanwhile.
    double memoria(const QByteArray &biblioteca)
    {
        QTest::qWait(3000);
        const QList<qint64> ajenos = lanzador::bench::ajenos_que_comparten(
            procesos_de(proceso_.processId(), perfil().toUtf8()), biblioteca);
        if (!ajenos.isEmpty())
            nota(QStringLiteral("otros %1 procesos ajenos tienen %2 cargado: la memoria medida sale mas baja")
                     .arg(ajenos.size())
                     .arg(QString::fromUtf8(biblioteca)));
        double menor = -1;
        for (int i = 0; i < 4; ++i) {
            const double mb = pss_mb(procesos_de(proceso_.processId(), perfil().toUtf8()), i == 0);
            menor = menor < 0 ? mb : std::min(menor, mb);
            QTest::qWait(250);
        }
        return menor;
    }

    qint64 pid() const { return proceso_.processId(); }
    // What the program wrote, kept apart from the figures.
    QString salida() const { return tmp_.filePath(QStringLiteral("salida.txt")); }

private:
    QString perfil() const { return tmp_.path(); }
    QJsonObject panel() const { return dt_.pagina_con_titulo(QStringLiteral("Panel - KELDOR")); }

    QString base_;
    QTemporaryDir &tmp_;
    quint16 puerto_ = servidores_puerto_libre();
    DevTools dt_{puerto_};
    QProcess proceso_;
};

void medir(Lado &lado, Ronda &ronda, int aperturas)
{
    if (!ronda.entrar()) {
        nota(lado.nombre + ": no se pudo entrar en el panel; lo que escribio:");
        QFile f(ronda.salida());
        if (f.open(QIODevice::ReadOnly))
            nota(QString::fromLocal8Bit(f.readAll().right(4000)));
        return;
    }
    // What is made once (the renderer of the documents, the first view) is
    // not what a tab costs: one opened and closed first.
    ronda.abrir_documento(0);
    ronda.cerrar_documentos();
    lado.memoria_panel_mb << ronda.memoria(lado.biblioteca);
    for (int i = 1; i <= aperturas; ++i) {
        const double ms = ronda.abrir_documento(i);
        if (ms < 0) {
            nota(lado.nombre + QStringLiteral(": no cargo el documento %1").arg(i));
            return;
        }
        lado.aperturas_ms << ms;
    }
    QStringList cifras;
    for (double ms : lado.aperturas_ms.mid(lado.aperturas_ms.size() - aperturas))
        cifras << QString::number(ms, 'f', 0);
    nota(lado.nombre + QStringLiteral(": aperturas en ms: ") + cifras.join(QLatin1Char(' ')));
    if (ronda.paginas() != aperturas + 1)
        nota(lado.nombre + QStringLiteral(": %1 paginas abiertas").arg(ronda.paginas()));
    lado.memoria_mb << ronda.memoria(lado.biblioteca);
}

void figura(const char *nombre, double valor, int decimales)
{
    std::printf("%s: %.*f\n", nombre, decimales, valor);
    std::fflush(stdout);
}

// "<nombre>-<unidad>" and "<nombre>-chromium-<unidad>", the medians of each
// side, and "<nombre>-vs-chromium", their ratio, unless a run was missing.
void comparar(const char *nombre, const char *unidad, const QList<double> &propias, const QList<double> &del_otro,
              bool completo)
{
    const double a = mediana(propias), b = mediana(del_otro);
    std::printf("%s-%s: %.1f\n%s-chromium-%s: %.1f\n", nombre, unidad, a, nombre, unidad, b);
    if (completo && b > 0)
        std::printf("%s-vs-chromium: %.3f\n", nombre, a / b);
    else
        std::printf("%s-vs-chromium: error\n", nombre);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        std::printf("tab-open-vs-chromium: error chromium no esta instalado\n"
                    "memory-10-docs-vs-chromium: error chromium no esta instalado\n");
        return 1;
    }
    const int rondas = leer_entero("BENCH_CHROMIUM_RONDAS", 5);
    const QString salida = qEnvironmentVariable("BENCH_CHROMIUM_SALIDA");

    QTemporaryDir tmp;
    const Arbol arbol = montar_arbol(tmp.path(), true);
    const quint16 puerto = servidores_puerto_libre();
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral(LANZADOR_DEMO), {QStringLiteral("--puerto"), QString::number(puerto)});
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(puerto);
    if (!esperar([&] { return obtener_http(QUrl(base + "/salud"), nullptr, 500) == 200; }, 30000)) {
        nota(QStringLiteral("la demo no arranca"));
        return 1;
    }
    escribir_fichero(QFileInfo(arbol.ejecutable).absolutePath() + "/servidor.txt", (base + "\n").toUtf8());

    Lado lanzador{QStringLiteral("lanzador"), QByteArrayLiteral("libQt6WebEngineCore.so")};
    Lado navegador{QStringLiteral("chromium"), QByteArrayLiteral("/usr/lib/chromium/chromium")};
    for (int r = 0; r < rondas; ++r) {
        // Interleaved, and which goes first alternates, so a machine that
        // slows down during the run weighs on both alike.
        for (int turno = 0; turno < 2; ++turno) {
            const bool es_lanzador = (r + turno) % 2 == 0;
            QTemporaryDir perfil;
            Ronda ronda(base, perfil);
            const bool arrancado = es_lanzador ? ronda.arrancar_lanzador(arbol.ejecutable)
                                               : ronda.arrancar_chromium(chromium);
            Lado &lado = es_lanzador ? lanzador : navegador;
            if (!arrancado) {
                nota(lado.nombre + ": no arranca");
                continue;
            }
            nota(QStringLiteral("ronda %1: %2 (pid %3)").arg(r + 1).arg(lado.nombre).arg(ronda.pid()));
            medir(lado, ronda, DOCUMENTOS);
            if (!salida.isEmpty()) {
                QDir().mkpath(salida);
                QFile::copy(ronda.salida(), QStringLiteral("%1/%2-%3.txt").arg(salida, lado.nombre).arg(r + 1));
            }
        }
    }

    const bool completo = lanzador.aperturas_ms.size() == rondas * DOCUMENTOS
                          && navegador.aperturas_ms.size() == rondas * DOCUMENTOS;
    comparar("tab-open", "ms", lanzador.aperturas_ms, navegador.aperturas_ms, completo);
    figura("memory-dashboard-mb", mediana(lanzador.memoria_panel_mb), 1);
    figura("memory-dashboard-chromium-mb", mediana(navegador.memoria_panel_mb), 1);
    comparar("memory-10-docs", "mb", lanzador.memoria_mb, navegador.memoria_mb, completo);
    demo.kill();
    demo.waitForFinished(5000);
    return completo ? 0 : 1;
}
