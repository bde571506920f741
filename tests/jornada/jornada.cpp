// A working day of an office in one run, compressed into minutes: the real
// installed launcher against the demo server, driven from outside through
// the engine's DevTools endpoint, with the machine's real parts (the CUPS
// PDF printer, the signing stand-in on PATH, loopback). Tabs are opened and
// closed, documents printed and signed, renderers killed and the server
// restarted while tabs load; then it prints what the day left behind as
// "name: value" lines, each beside its goal or its floor from this same run.
// A benchmark: it judges nothing and fails only when it could not run.
#include "arranque/registro.h"
#include "util/devtools.h"
#include "util/lanzador_proceso.h"
#include "util/servidores_prueba.h"
#include "util/ventanas_x11.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

using namespace lanzador::pruebas;

namespace {

// How much of the day, from the environment (JORNADA_PESTANAS=...), so that
// a quick run takes a minute.
struct Escala {
    int pestanas = 2000;
    int impresiones = 200;
    int firmas = 200;
    int muertes = 20;
    int reinicios = 10;
    int cargando = 10;         // tabs loading at each restart
    int lote = 10;             // tabs open at once while they churn
    int espera_recuperacion_ms = 8000;
    int pausa_servidor_ms = 1500;   // how long the server stays away

    static int leer(const char *nombre, int defecto)
    {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue(nombre, &ok);
        return ok && v >= 0 ? v : defecto;
    }
    void leer_entorno()
    {
        pestanas = leer("JORNADA_PESTANAS", pestanas);
        impresiones = leer("JORNADA_IMPRESIONES", impresiones);
        firmas = leer("JORNADA_FIRMAS", firmas);
        muertes = leer("JORNADA_MUERTES", muertes);
        reinicios = std::max(1, leer("JORNADA_REINICIOS", reinicios));
        cargando = std::max(1, leer("JORNADA_CARGANDO", cargando));
        lote = std::max(1, leer("JORNADA_LOTE", lote));
        espera_recuperacion_ms = leer("JORNADA_ESPERA_RECUPERACION_MS", espera_recuperacion_ms);
        pausa_servidor_ms = leer("JORNADA_PAUSA_SERVIDOR_MS", pausa_servidor_ms);
    }
};

void figura(const char *nombre, double valor, int decimales = 3)
{
    std::printf("%s: %.*f\n", nombre, decimales, valor);
    std::fflush(stdout);
}

void nota(const QString &texto)
{
    std::fprintf(stderr, "[jornada] %s\n", qPrintable(texto));
    std::fflush(stderr);
}

bool esperar(const std::function<bool()> &condicion, int limite_ms)
{
    return QTest::qWaitFor(condicion, limite_ms);
}

// Least-squares slope of y over x; 0 without two distinct x.
double pendiente(const QList<QPointF> &puntos)
{
    const qsizetype n = puntos.size();
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const QPointF &p : puntos) {
        sx += p.x();
        sy += p.y();
        sxx += p.x() * p.x();
        sxy += p.x() * p.y();
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

double mediana(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What /proc says of one process.
QByteArray leer_proc(qint64 pid, const char *fichero)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(fichero)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long campo_status(qint64 pid, const QByteArray &campo)
{
    for (const QByteArray &linea : leer_proc(pid, "status").split('\n'))
        if (linea.startsWith(campo + ':'))
            return linea.mid(campo.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Medida {
    double rss_mb = 0;
    double anon_mb = 0;   // the part of it that is the process's own (no file or shared pages)
    long fds = 0;
    long hilos = 0;
};

Medida medir(qint64 pid)
{
    Medida m;
    m.rss_mb = campo_status(pid, "VmRSS") / 1024.0;
    m.anon_mb = campo_status(pid, "RssAnon") / 1024.0;
    m.hilos = campo_status(pid, "Threads");
    m.fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    return m;
}

// The process's open descriptors by kind (a socket, a pipe, a file's
// path), so that a growth can be told apart in the notes.
QMap<QString, int> descriptores(qint64 pid)
{
    static const QRegularExpression numero(QStringLiteral("\\[\\d+\\]|\\.org\\.chromium\\.Chromium\\.\\w+"));
    QMap<QString, int> tipos;
    const QDir carpeta(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : carpeta.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        ++tipos[QFile::symLinkTarget(carpeta.filePath(fd)).replace(numero, QStringLiteral("*"))];
    return tipos;
}

QString diferencia(const QMap<QString, int> &antes, const QMap<QString, int> &despues)
{
    QStringList partes;
    QSet<QString> claves(antes.keyBegin(), antes.keyEnd());
    for (auto it = despues.keyBegin(); it != despues.keyEnd(); ++it)
        claves.insert(*it);
    for (const QString &clave : claves) {
        const int d = despues.value(clave) - antes.value(clave);
        if (d != 0)
            partes << QStringLiteral("%1%2 %3").arg(d > 0 ? "+" : "").arg(d).arg(clave);
    }
    partes.sort();
    return partes.join(QStringLiteral(", "));
}

// The process at a quiet moment: the least of a few readings a moment
// apart, so that a passing peak (a page being drawn, a job's buffers, a
// connection the engine opens and closes) is not taken for what stays.
Medida medir_en_reposo(qint64 pid)
{
    Medida m = medir(pid);
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(150);
        const Medida otra = medir(pid);
        m.rss_mb = std::min(m.rss_mb, otra.rss_mb);
        m.anon_mb = std::min(m.anon_mb, otra.anon_mb);
        // The engine's pooled connections and its database journals come
        // and go with the traffic: what stays is what all readings share.
        m.fds = std::min(m.fds, otra.fds);
        m.hilos = std::min(m.hilos, otra.hilos);
    }
    return m;
}

qint64 padre_de(qint64 pid)
{
    // "pid (name) state ppid ...": the name may hold spaces, the last ')' ends it.
    const QByteArray stat = leer_proc(pid, "stat");
    const int cierre = stat.lastIndexOf(')');
    return cierre < 0 ? -1 : stat.mid(cierre + 2).split(' ').value(1).toLongLong();
}

// The engine's renderer processes under the launcher.
QSet<qint64> renderizadores(qint64 lanzador)
{
    QSet<qint64> pids;
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numero = false;
        const qint64 pid = e.toLongLong(&numero);
        if (!numero)
            continue;
        // A renderer is forked from the zygote, whose command line it keeps.
        const QByteArray orden = leer_proc(pid, "cmdline");
        if (!orden.contains("--type=renderer")
            && !(orden.contains("--type=zygote") && leer_proc(padre_de(pid), "cmdline").contains("--type=zygote")))
            continue;
        for (qint64 p = padre_de(pid), pasos = 0; p > 1 && pasos < 8; p = padre_de(p), ++pasos)
            if (p == lanzador) {
                pids.insert(pid);
                break;
            }
    }
    return pids;
}

double megas_registro(const QString &carpeta, int *ficheros)
{
    qint64 bytes = 0;
    const QFileInfoList lista = QDir(carpeta).entryInfoList({QStringLiteral("lanzador.log*")}, QDir::Files);
    for (const QFileInfo &f : lista)
        bytes += f.size();
    *ficheros = int(lista.size());
    return bytes / (1024.0 * 1024.0);
}

// Events of the support log that hold texto; a run of the same event is
// written once and its repeats as one line "... (repetido N veces)".
int sucesos_con(const QString &carpeta, const QByteArray &texto)
{
    static const QRegularExpression repetido(QStringLiteral("\\(repetido (\\d+) veces\\)$"));
    int n = 0;
    for (const QFileInfo &f : QDir(carpeta).entryInfoList({QStringLiteral("lanzador.log*")}, QDir::Files)) {
        QFile fichero(f.filePath());
        if (!fichero.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &linea : fichero.readAll().split('\n')) {
            if (!linea.contains(texto))
                continue;
            const auto m = repetido.match(QString::fromUtf8(linea).trimmed());
            n += m.hasMatch() ? m.captured(1).toInt() : 1;
        }
    }
    return n;
}

int pdfs_en(const QString &carpeta)
{
    return int(QDir(carpeta).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

int lineas_de(const QString &fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

bool xdotool(const QStringList &argumentos)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), argumentos);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// The demo server as the office's server: started, killed (as a crash or
// an update does) and started again on the same port.
class Servidor
{
public:
    Servidor(const QString &programa, quint16 puerto) : programa_(programa), puerto_(puerto) {}
    ~Servidor() { parar(false); }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }

    bool arrancar()
    {
        proceso_.setProcessChannelMode(QProcess::MergedChannels);
        proceso_.start(programa_, {QStringLiteral("--puerto"), QString::number(puerto_)});
        return proceso_.waitForStarted(10000);
    }
    // Until it answers a page; false past the limit.
    bool esperar_respuesta(int limite_ms)
    {
        return esperar([&] { return obtener_http(QUrl(base() + "/salud"), nullptr, 500) == 200; }, limite_ms);
    }
    void parar(bool de_golpe)
    {
        if (proceso_.state() == QProcess::NotRunning)
            return;
        if (de_golpe)
            proceso_.kill();
        else
            proceso_.terminate();
        if (!proceso_.waitForFinished(10000)) {
            proceso_.kill();
            proceso_.waitForFinished(10000);
        }
    }

private:
    QString programa_;
    quint16 puerto_;
    QProcess proceso_;
};

class Jornada
{
public:
    Jornada(const Escala &e, DevTools &dt, ProcesoLanzador &l, Servidor &s, quint32 ventana,
            const QString &impresiones, const QString &firmados, const QString &registro)
        : e_(e), dt_(dt), l_(l), s_(s), ventana_(ventana), impresiones_(impresiones), firmados_(firmados),
          registro_(registro)
    {
    }

    QJsonObject panel() const
    {
        for (const QJsonValue &v : dt_.paginas()) {
            const QJsonObject p = v.toObject();
            const QString t = p.value("title").toString();
            if ((t == QLatin1String("Panel - KELDOR") || t == QLatin1String("Acceso - KELDOR"))
                && p.value("url").toString() == s_.base() + "/")
                return p;
        }
        return {};
    }

    QJsonValue en_panel(const QString &js, int limite_ms = 60000) const
    {
        return dt_.evaluar(panel(), js, limite_ms);
    }

    bool vivo() const { return l_.proceso.state() != QProcess::NotRunning; }

    // The dashboard with a session: the login filled in as a user does.
    bool entrar()
    {
        if (!esperar([&] { return !panel().isEmpty(); }, 30000))
            return false;
        if (panel().value("title").toString() == QLatin1String("Panel - KELDOR")) {
            // After a restart the page still shows but its session is gone:
            // the user goes back to the start and logs in again.
            en_panel("location.replace('/'); true");
            if (!esperar([&] { return !dt_.pagina_con_titulo("Acceso - KELDOR").isEmpty(); }, 15000))
                return !dt_.pagina_con_titulo("Panel - KELDOR").isEmpty();
        }
        // The title shows in the list before the form is there.
        for (int intento = 0; intento < 3; ++intento) {
            dt_.entrar_en_la_demo(dt_.pagina_con_titulo("Acceso - KELDOR"));
            if (esperar([&] { return !dt_.pagina_con_titulo("Panel - KELDOR").isEmpty(); }, 15000))
                return true;
        }
        for (const QJsonValue &v : dt_.paginas())
            nota("  pestana: " + v.toObject().value("title").toString() + " " + v.toObject().value("url").toString());
        return false;
    }

    int pestanas_abiertas() const { return int(dt_.paginas().size()); }

    // Tabs open at once, each loaded, then closed by the dashboard that
    // opened them; the loads that completed.
    int lote(int cuantas)
    {
        static const char *rutas[] = {"/documento?n=", "/documento?n=", "/documento?n=", "/titulo-largo?n=",
                                      "/sin-titulo?n=", "/descarga?n=", "/ventanas?n=", "/factura?n="};
        QStringList lista;
        for (int i = 0; i < cuantas; ++i, ++abiertas_)
            lista << QStringLiteral("'%1%2'").arg(QLatin1String(rutas[abiertas_ % 8])).arg(abiertas_);
        const QString js = QStringLiteral(
            "(async () => {"
            "  const ws = [%1].map(u => window.open(u));"
            "  const hecha = w => { try { return w.document.readyState === 'complete' && w.location.href !== 'about:blank'; } catch (e) { return false; } };"
            "  const t0 = performance.now();"
            "  while (ws.some(w => w && !hecha(w)) && performance.now() - t0 < 30000)"
            "    await new Promise(r => setTimeout(r, 10));"
            "  const faltan = [%1].filter((u, i) => !ws[i] || !hecha(ws[i]));"
            "  ws.forEach(w => w && w.close());"
            "  return faltan;"
            "})()").arg(lista.join(','));
        const int base = 1;
        const QJsonValue faltan = en_panel(js);
        const int cargadas = faltan.isArray() ? cuantas - int(faltan.toArray().size()) : -1;
        if (cargadas != cuantas)
            nota(QStringLiteral("no cargaron: %1").arg(QString::fromUtf8(QJsonDocument(faltan.toArray()).toJson(QJsonDocument::Compact))));
        esperar([&] { return pestanas_abiertas() <= base; }, 15000);
        return cargadas;
    }

    // The time from window.open to a loaded document, with the server up:
    // the floor of any recovery.
    double carga_suelta_s()
    {
        const QJsonValue ms = en_panel(QStringLiteral(
            "(async () => {"
            "  const t0 = performance.now();"
            "  const w = window.open('/documento?n=%1');"
            "  const hecha = () => { try { return w.document.readyState === 'complete' && w.location.href !== 'about:blank'; } catch (e) { return false; } };"
            "  while (!hecha() && performance.now() - t0 < 30000) await new Promise(r => setTimeout(r, 5));"
            "  const t = performance.now() - t0; w.close(); return t;"
            "})()").arg(++abiertas_));
        esperar([&] { return pestanas_abiertas() <= 1; }, 15000);
        return ms.toDouble(-1000) / 1000.0;
    }

    // The print dialog of the launcher answered as a user does with Enter
    // (the fixture's printer is the default); true once the PDF is there.
    bool imprimir()
    {
        const int antes = pdfs_en(impresiones_);
        // A page's own request from a document of a new address: the
        // launcher takes it.
        const QJsonValue abierta = en_panel(QStringLiteral(
            "(async () => {"
            "  const w = window.open('/imprimir?n=%1');"
            "  const t0 = performance.now();"
            "  const hecha = () => { try { return w.document.readyState === 'complete' && !!w.document.querySelector('#imprimir'); } catch (e) { return false; } };"
            "  while (!hecha() && performance.now() - t0 < 30000) await new Promise(r => setTimeout(r, 10));"
            "  window.jornada_impresion = w;"
            "  if (!hecha()) return false;"
            "  w.setTimeout(() => w.print(), 0);"
            "  return true;"
            "})()").arg(++abiertas_));
        bool hecha = false;
        if (abierta.toBool()) {
            VentanaX dialogo;
            esperar([&] {
                for (const VentanaX &v : l_.ventanas_visibles())
                    if (v.id != ventana_ && !v.es_splash()) {
                        dialogo = v;
                        return true;
                    }
                return false;
            }, 20000);
            if (dialogo.id) {
                xdotool({"windowfocus", "--sync", QString::number(dialogo.id)});
                xdotool({"key", "--clearmodifiers", "Return"});
                hecha = esperar([&] { return pdfs_en(impresiones_) > antes; }, 60000);
                if (!hecha)
                    nota("no llego el PDF de la impresion");
            } else {
                nota("no aparecio el dialogo de impresion");
            }
        } else {
            nota("no cargo la pagina de impresion");
        }
        // The engine is done with the page once the job is.
        esperar([&] { return l_.ventanas_visibles().size() <= 1; }, 10000);
        en_panel("window.jornada_impresion && window.jornada_impresion.close(); true", 10000);
        esperar([&] { return pestanas_abiertas() <= 1; }, 15000);
        return hecha;
    }

    QJsonObject factura() const { return dt_.pagina_con_titulo("Factura F-2026-0042 - KELDOR"); }

    bool abrir_factura()
    {
        en_panel("window.jornada_factura = window.open('/factura'); true");
        return esperar([&] { return !factura().isEmpty(); }, 20000);
    }

    void cerrar_factura()
    {
        en_panel("window.jornada_factura && window.jornada_factura.close(); true", 10000);
        esperar([&] { return pestanas_abiertas() <= 1; }, 15000);
    }

    // One invoice through the bridge: out to the desktop PDF program (the
    // stand-in signs it), and the signed file back into the page.
    bool firmar()
    {
        const int antes = lineas_de(firmados_);
        const QJsonValue abierta = dt_.evaluar(factura(),
            "(async () => { try {"
            "  const t1 = performance.now();"
            "  while ((document.readyState !== 'complete' || !document.getElementById('recoger')) && performance.now() - t1 < 10000)"
            "    await new Promise(r => setTimeout(r, 10));"
            "  const recoger = document.getElementById('recoger');"
            "  const estado = document.getElementById('estado');"
            "  recoger.disabled = true; delete document.body.dataset.firmada;"
            "  document.getElementById('firmar').click();"
            "  const t0 = performance.now();"
            "  while (recoger.disabled && estado.className !== 'error' && performance.now() - t0 < 20000)"
            "    await new Promise(r => setTimeout(r, 10));"
            "  return recoger.disabled ? 'no: ' + estado.textContent : 'si';"
            "} catch (e) { return 'excepcion: ' + e; } })()", 30000);
        if (abierta.toString() != QLatin1String("si")) {
            nota("la factura no salio hacia el programa de PDF: " + abierta.toString());
            return false;
        }
        if (!esperar([&] { return lineas_de(firmados_) > antes; }, 20000)) {
            nota("el programa de PDF no firmo");
            return false;
        }
        const QJsonValue recogida = dt_.evaluar(factura(),
            "(async () => {"
            "  const estado = document.getElementById('estado');"
            "  document.getElementById('recoger').click();"
            "  const t0 = performance.now();"
            "  while (!document.body.dataset.firmada && estado.className !== 'error' && performance.now() - t0 < 20000)"
            "    await new Promise(r => setTimeout(r, 10));"
            "  return !!document.body.dataset.firmada;"
            "})()", 30000);
        if (!recogida.toBool())
            nota("la factura firmada no volvio a la pagina");
        return recogida.toBool();
    }

    // A tab in a renderer of its own, whose process is killed; the tab with
    // the crash notice is closed afterwards. 1 killed, 0 not.
    int matar_renderizador()
    {
        const QSet<qint64> antes = renderizadores(l_.proceso.processId());
        const int n = ++abiertas_;
        const QString titulo = QStringLiteral("Documento %1 - KELDOR").arg(n);
        en_panel(QStringLiteral("window.open('/documento?n=%1', '_blank', 'noopener'); true").arg(n), 10000);
        QJsonObject pagina;
        esperar([&] { pagina = dt_.pagina_con_titulo(titulo); return !pagina.isEmpty(); }, 20000);
        if (pagina.isEmpty()) {
            nota("no abrio la pestana que se iba a matar");
            return 0;
        }
        QSet<qint64> nuevos;
        esperar([&] { nuevos = renderizadores(l_.proceso.processId()) - antes; return nuevos.size() == 1; }, 5000);
        if (nuevos.size() == 1) {
            const qint64 muerto = *nuevos.begin();
            ::kill(pid_t(muerto), SIGKILL);
            esperar([&] { return !renderizadores(l_.proceso.processId()).contains(muerto); }, 10000);
        } else {
            // The engine put the tab with others: crashing their process
            // through the page is the same end for the launcher.
            nota(QStringLiteral("renderizador compartido (%1 nuevos): Page.crash").arg(nuevos.size()));
            dt_.orden(pagina, "Page.crash", {}, 3000);
        }
        // The tab stays with its notice until it is closed.
        const QString id = pagina.value("id").toString();
        obtener_http(QUrl(QStringLiteral("http://127.0.0.1:%1/json/close/%2").arg(puerto_depuracion).arg(id)));
        if (!esperar([&] { return pestanas_abiertas() <= 1; }, 10000))
            nota("la pestana del renderizador muerto no se cerro");
        return 1;
    }

    // Tabs whose document is not a page of the server: the engine's error
    // page (an opaque origin), or any page of the launcher's own in its place.
    int paginas_de_error(const QSet<QString> &ids)
    {
        int errores = 0;
        for (const QJsonValue &v : dt_.paginas()) {
            const QJsonObject p = v.toObject();
            if (!ids.contains(p.value("id").toString()))
                continue;
            // A page of the launcher's own may keep the failed address, so
            // its origin alone would not tell it: the server's pages carry
            // the server's style sheet.
            const QJsonValue origen = dt_.evaluar(
                p, "document.readyState === 'complete' && document.querySelector('link[href=\"/estatico/estilo.css\"]')"
                   " ? location.origin : ''", 2000);
            if (origen.toString() != s_.base())
                ++errores;
        }
        return errores;
    }

    struct Reinicio {
        double recuperacion_s = -1;   // -1: not every tab came back within the wait
        int errores_al_volver = 0;
        int errores_restantes = 0;
    };

    // The server goes away while tabs load, stays away a moment and comes
    // back; the tabs that failed are watched until each shows a page of the
    // server again.
    Reinicio reiniciar(bool de_golpe)
    {
        Reinicio r;
        QSet<QString> antes;
        for (const QJsonValue &v : dt_.paginas())
            antes.insert(v.toObject().value("id").toString());
        const int mitad = e_.cargando / 2;
        QStringList primeras, segundas;
        for (int i = 0; i < mitad; ++i)
            primeras << QStringLiteral("window.open('/documento?n=%1')").arg(++abiertas_);
        for (int i = mitad; i < e_.cargando; ++i)
            segundas << QStringLiteral("window.open('/documento?n=%1')").arg(++abiertas_);
        // Half start loading just before the server goes, half just after.
        en_panel(QStringLiteral("window.jornada_cargando = [%1]; true").arg(primeras.join(',')), 10000);
        s_.parar(de_golpe);
        en_panel(QStringLiteral("window.jornada_cargando = window.jornada_cargando.concat([%1]); true")
                     .arg(segundas.join(',')), 10000);
        esperar([&] { return pestanas_abiertas() >= int(antes.size()) + e_.cargando; }, 10000);
        QSet<QString> nuevas;
        for (const QJsonValue &v : dt_.paginas()) {
            const QString id = v.toObject().value("id").toString();
            if (!antes.contains(id))
                nuevas.insert(id);
        }
        // Left alone while the server is away (this is not a timing).
        QTest::qWait(e_.pausa_servidor_ms);
        r.errores_al_volver = paginas_de_error(nuevas);
        s_.arrancar();
        s_.esperar_respuesta(30000);
        QElapsedTimer reloj;
        reloj.start();
        esperar([&] { return (r.errores_restantes = paginas_de_error(nuevas)) == 0; }, e_.espera_recuperacion_ms);
        if (r.errores_restantes == 0)
            r.recuperacion_s = reloj.elapsed() / 1000.0;
        en_panel("(window.jornada_cargando || []).forEach(w => w && w.close()); true", 10000);
        // Closed as the user would: what stays is closed through the endpoint.
        if (!esperar([&] { return pestanas_abiertas() <= int(antes.size()); }, 10000))
            for (const QString &id : nuevas)
                obtener_http(QUrl(QStringLiteral("http://127.0.0.1:%1/json/close/%2").arg(puerto_depuracion).arg(id)));
        esperar([&] { return pestanas_abiertas() <= int(antes.size()); }, 10000);
        return r;
    }

    quint16 puerto_depuracion = 0;
    int abiertas_ = 0;

private:
    const Escala &e_;
    DevTools &dt_;
    ProcesoLanzador &l_;
    Servidor &s_;
    quint32 ventana_;
    QString impresiones_;
    QString firmados_;
    QString registro_;
};

// Share of `total` that falls to round `i` of `rondas`, so the rounds add up.
int parte(int total, int i, int rondas)
{
    return total * (i + 1) / rondas - total * i / rondas;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser opciones;
    opciones.addHelpOption();
    opciones.addOption({"lanzador", "El lanzador instalado.", "ruta"});
    opciones.addOption({"demo", "El programa de la demo (KELDOR.exe).", "ruta"});
    opciones.addOption({"impresiones", "Carpeta donde la impresora PDF deja sus ficheros.", "carpeta"});
    opciones.addOption({"firmados", "Fichero donde el firmador de prueba apunta lo que firma.", "fichero"});
    opciones.process(app);
    const QString ejecutable = opciones.value("lanzador");
    const QString demo = opciones.value("demo");
    const QString impresiones = opciones.value("impresiones");
    const QString firmados = opciones.value("firmados");
    if (ejecutable.isEmpty() || demo.isEmpty() || impresiones.isEmpty() || firmados.isEmpty()) {
        std::fprintf(stderr, "uso: jornada --lanzador RUTA --demo RUTA --impresiones CARPETA --firmados FICHERO\n");
        return 2;
    }
    Escala e;
    e.leer_entorno();

    QTemporaryDir tmp;
    const quint16 puerto = servidores_puerto_libre();
    Servidor servidor(demo, puerto);
    if (!servidor.arrancar() || !servidor.esperar_respuesta(30000)) {
        nota("la demo no arranca");
        return 1;
    }
    escribir_fichero(QFileInfo(ejecutable).absolutePath() + "/servidor.txt", (servidor.base() + "\n").toUtf8());
    const QString datos = tmp.path() + "/datos";
    const QString registro = datos + "/NOVARRA/webengine/registro";

    const quint16 depuracion = servidores_puerto_libre();
    QProcessEnvironment extra;
    extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(depuracion));
    ProcesoLanzador l;
    l.arrancar(ejecutable, datos, extra);
    const VentanaX ventana = l.esperar_ventana(90000);
    if (ventana.id == 0) {
        nota("no aparecio la ventana del lanzador");
        return 1;
    }
    const qint64 pid = l.proceso.processId();
    DevTools dt(depuracion);
    Jornada j(e, dt, l, servidor, ventana.id, impresiones, firmados, registro);
    j.puerto_depuracion = depuracion;
    if (!j.entrar()) {
        nota("no se pudo entrar en el panel");
        return 1;
    }
    const Medida al_abrir = medir_en_reposo(pid);
    QElapsedTimer reloj;
    reloj.start();

    int pestanas = 0, cargadas = 0, impresas = 0, firmadas = 0, muertes = 0;
    // Warm-up: one of everything, so what is made once (the print dialog's
    // printers, the bridge's files, a renderer's start, a reconnection)
    // is not counted as growth.
    const int calentar = std::min(e.pestanas, std::max(e.lote, e.pestanas / 10));
    for (int hechas = 0; hechas < calentar; hechas += e.lote) {
        const int n = std::min(e.lote, calentar - hechas);
        cargadas += std::max(0, j.lote(n));
        pestanas += n;
    }
    QList<double> suelos;
    for (int i = 0; i < 5; ++i)
        suelos << j.carga_suelta_s();
    // Every tab counts, whatever it was opened for.
    if (e.impresiones > 0) {
        impresas += j.imprimir();
        ++pestanas;
    }
    if (e.firmas > 0 && j.abrir_factura()) {
        firmadas += j.firmar();
        j.cerrar_factura();
        ++pestanas;
    }
    if (e.muertes > 0) {
        muertes += j.matar_renderizador();
        ++pestanas;
    }
    const int impresiones_calentar = e.impresiones > 0, firmas_calentar = e.firmas > 0, muertes_calentar = e.muertes > 0;
    const Medida calentado = medir_en_reposo(pid);
    const QMap<QString, int> descriptores_calentado = descriptores(pid);
    const int pestanas_calentado = pestanas;
    nota(QStringLiteral("calentado en %1 s").arg(reloj.elapsed() / 1000.0));

    // The resident memory at the end of each round, over the tabs opened
    // so far: its slope is the growth, whatever one sample's noise.
    QList<QPointF> memoria{{double(pestanas), calentado.rss_mb}};
    QList<QPointF> memoria_propia{{double(pestanas), calentado.anon_mb}};
    // Sampled every hundred tabs or so, and after each restart: many points
    // for the slope.
    int proxima_muestra = pestanas + 100;
    const auto muestra = [&] {
        const Medida m = medir_en_reposo(pid);
        memoria << QPointF(pestanas, m.rss_mb);
        memoria_propia << QPointF(pestanas, m.anon_mb);
    };
    QList<double> recuperaciones;
    int sin_recuperar = 0, errores_ultimo = 0, errores_al_volver = 0;
    const int rondas = e.reinicios;
    for (int r = 0; r < rondas && j.vivo(); ++r) {
        const int tabs = parte(e.pestanas - calentar, r, rondas);
        for (int hechas = 0; hechas < tabs && j.vivo(); hechas += e.lote) {
            const int n = std::min(e.lote, tabs - hechas);
            cargadas += std::max(0, j.lote(n));
            pestanas += n;
            if (pestanas >= proxima_muestra) {
                muestra();
                proxima_muestra = pestanas + 100;
            }
        }
        for (int i = 0; i < parte(e.impresiones - impresiones_calentar, r, rondas) && j.vivo(); ++i, ++pestanas)
            impresas += j.imprimir();
        const int firmas_ronda = parte(e.firmas - firmas_calentar, r, rondas);
        if (firmas_ronda > 0 && j.vivo() && j.abrir_factura()) {
            for (int i = 0; i < firmas_ronda && j.vivo(); ++i)
                firmadas += j.firmar();
            j.cerrar_factura();
            ++pestanas;
        }
        for (int i = 0; i < parte(e.muertes - muertes_calentar, r, rondas) && j.vivo(); ++i, ++pestanas)
            muertes += j.matar_renderizador();
        if (!j.vivo())
            break;
        const auto reinicio = j.reiniciar(r % 2 == 1);
        pestanas += e.cargando;
        errores_al_volver += reinicio.errores_al_volver;
        errores_ultimo = reinicio.errores_restantes;
        muestra();
        if (reinicio.recuperacion_s < 0)
            ++sin_recuperar;
        else
            recuperaciones << reinicio.recuperacion_s;
        nota(QStringLiteral("ronda %1 de %2 a los %3 s: pestanas %4, impresas %5, firmadas %6, muertes %7, "
                            "errores tras el reinicio %8, sin recuperar %9, memoria %10 MB (propia %11 MB)")
                 .arg(r + 1).arg(rondas).arg(reloj.elapsed() / 1000.0).arg(pestanas).arg(impresas)
                 .arg(firmadas).arg(muertes).arg(reinicio.errores_al_volver).arg(reinicio.errores_restantes)
                 .arg(memoria.last().y(), 0, 'f', 1).arg(memoria_propia.last().y(), 0, 'f', 1));
        if (!j.entrar())
            nota("no se pudo volver a entrar en el panel");
    }
    const bool vivo = j.vivo();
    const Medida al_final = vivo ? medir_en_reposo(pid) : Medida();
    if (vivo)
        nota(QStringLiteral("descriptores desde el calentamiento: %1")
                 .arg(diferencia(descriptores_calentado, descriptores(pid))));
    const double segundos = reloj.elapsed() / 1000.0;
    // The session's end writes what the log still holds back (a run of
    // repeats).
    if (vivo)
        l.cerrar_y_esperar(ventana.id);
    int ficheros_registro = 0;
    const double log_mb = megas_registro(registro, &ficheros_registro);
    const int renderizadores_terminados = sucesos_con(registro, "Renderizador terminado (");
    const int renderizadores_colgados = sucesos_con(registro, "Renderizador colgado terminado");
    // The launcher's end when it was not asked to, and renderers that ended
    // by themselves (every kill of the day leaves one line).
    const int caidas = (vivo ? 0 : 1) + std::max(0, renderizadores_terminados - muertes) + renderizadores_colgados;

    figura("jornada-segundos", segundos, 1);
    figura("jornada-pestanas", pestanas, 0);
    figura("jornada-pestanas-cargadas", cargadas, 0);
    figura("jornada-impresiones", impresas, 0);
    figura("jornada-impresiones-pdf", pdfs_en(impresiones), 0);
    figura("jornada-firmas", firmadas, 0);
    figura("jornada-firmas-firmador", lineas_de(firmados), 0);
    figura("jornada-renderizadores-muertos", muertes, 0);
    figura("jornada-reinicios", recuperaciones.size() + sin_recuperar, 0);
    const double miles = (pestanas - pestanas_calentado) / 1000.0;
    figura("jornada-rss-base-mb", calentado.rss_mb, 1);
    figura("jornada-rss-final-mb", al_final.rss_mb, 1);
    figura("jornada-rss-growth-mb-per-1000-tabs", vivo ? pendiente(memoria) * 1000 : 0);
    figura("jornada-rss-growth-mb-per-1000-tabs-extremos",
           vivo && miles > 0 ? (al_final.rss_mb - calentado.rss_mb) / miles : 0);
    figura("jornada-rss-growth-mb-per-1000-tabs-meta", 5, 0);
    // The same slope for the process's own pages only: what the shared
    // libraries' pages add as new code is first run is left out.
    figura("jornada-rss-anon-growth-mb-per-1000-tabs", vivo ? pendiente(memoria_propia) * 1000 : 0);
    figura("jornada-rss-final-vs-base", vivo && calentado.rss_mb > 0 ? al_final.rss_mb / calentado.rss_mb : 0);
    figura("jornada-fd-growth", vivo ? double(al_final.fds - calentado.fds) : 0, 0);
    figura("jornada-fd-growth-desde-el-arranque", vivo ? double(al_final.fds - al_abrir.fds) : 0, 0);
    figura("jornada-fd-growth-meta", 5, 0);
    figura("jornada-thread-growth", vivo ? double(al_final.hilos - calentado.hilos) : 0, 0);
    figura("jornada-thread-growth-desde-el-arranque", vivo ? double(al_final.hilos - al_abrir.hilos) : 0, 0);
    figura("jornada-thread-growth-meta", 5, 0);
    figura("jornada-crashes", caidas, 0);
    figura("jornada-crashes-meta", 0, 0);
    figura("jornada-error-pages-left", errores_ultimo, 0);
    figura("jornada-error-pages-left-meta", 0, 0);
    figura("jornada-error-pages-tras-los-cortes", errores_al_volver, 0);
    // Restarts whose failed tabs did not all come back within the wait
    // count as the wait itself: the figure is then at least that.
    QList<double> todas = recuperaciones;
    for (int i = 0; i < sin_recuperar; ++i)
        todas << e.espera_recuperacion_ms / 1000.0;
    figura("jornada-recovery-s", todas.isEmpty() ? 0 : *std::max_element(todas.begin(), todas.end()));
    figura("jornada-recovery-s-mediana", mediana(todas));
    figura("jornada-recovery-s-reinicios-sin-recuperar", sin_recuperar, 0);
    figura("jornada-recovery-s-suelo", mediana(suelos));
    figura("jornada-recovery-s-meta", 2, 0);
    // Against the floor of this run: how many single loads a recovery took.
    figura("jornada-recovery-vs-suelo", mediana(suelos) > 0 && !todas.isEmpty()
                                            ? *std::max_element(todas.begin(), todas.end()) / mediana(suelos) : 0);
    figura("jornada-log-mb", log_mb);
    figura("jornada-log-ficheros", ficheros_registro, 0);
    // What the log's rotation keeps at most.
    const double limite_registro_mb = double(lanzador::TAMANO_MAXIMO_REGISTRO) * lanzador::FICHEROS_REGISTRO / (1024.0 * 1024.0);
    figura("jornada-log-mb-limite", limite_registro_mb, 0);
    figura("jornada-log-vs-limite", log_mb / limite_registro_mb);
    figura("jornada-log-renderizadores-terminados", renderizadores_terminados, 0);
    return 0;
}
