// What a user meets every morning, one fresh process per start: the splash's
// first paint against a bare Qt window, and the dashboard's first load
// against a bare QWebEngineView. Starts of the launcher and of its floor
// alternate, so that the noise of a shared machine falls on both alike.
#include "arranque/ajustes.h"
#include "arranque/configuracion.h"
#include "arranque/instancia.h"
#include "servidor_pagina.h"
#include "ventana/navegador.h"
#include "ventana/perfil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lanzador;

namespace {

constexpr int ARRANQUES = 7;
constexpr int LIMITE_MS = 60000;
const QString BIN = QStringLiteral(LANZADOR_BIN);
const QString FUENTES = QStringLiteral(LANZADOR_FUENTES);
constexpr uint32_t FONDO = 0x1e1e1e;

// One pixel of the screen, read from outside as the user sees it.
class Pantalla
{
public:
    Pantalla()
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c_))
            raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~Pantalla() { xcb_disconnect(c_); }
    bool valida() const { return raiz_ != nullptr; }
    int ancho() const { return raiz_->width_in_pixels; }
    int alto() const { return raiz_->height_in_pixels; }
    uint32_t pixel(int x, int y) const
    {
        auto *r = xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, raiz_->root, int16_t(x),
                                                        int16_t(y), 1, 1, ~0u), nullptr);
        uint32_t v = 0;
        if (r && xcb_get_image_data_length(r) >= 4)
            std::memcpy(&v, xcb_get_image_data(r), 4);
        std::free(r);
        return v & 0xffffff;
    }

private:
    xcb_connection_t *c_ = nullptr;
    xcb_screen_t *raiz_ = nullptr;
};

double mediana(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

QProcessEnvironment entorno(const QString &localappdata)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), localappdata);
    return env;
}

// Milliseconds from starting the program to the moment the pixel at punto
// shows the splash's background; -1 when it never did. The program is then
// killed and its window waited away.
double ms_hasta_pintar(const Pantalla &pantalla, const QString &programa, const QProcessEnvironment &env,
                       int x, int y)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer reloj;
    reloj.start();
    p.start(programa, {});
    double ms = -1;
    while (reloj.elapsed() < LIMITE_MS && p.state() != QProcess::NotRunning) {
        if (pantalla.pixel(x, y) == FONDO) {
            ms = reloj.nsecsElapsed() / 1e6;
            break;
        }
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    p.kill();
    p.waitForFinished(10000);
    QElapsedTimer espera;
    espera.start();
    while (pantalla.pixel(x, y) == FONDO && espera.elapsed() < 5000)
        QThread::msleep(5);
    return ms;
}

// The launcher in a packaged tree of its own, with the logo and a server
// address that answers.
struct Arbol {
    QTemporaryDir tmp;
    QString ejecutable;
    explicit Arbol(const QString &servidor)
    {
        const QString app = tmp.path() + QStringLiteral("/app");
        QDir().mkpath(app + QStringLiteral("/_internal/static/images"));
        ejecutable = app + QStringLiteral("/lanzador");
        QFile::copy(BIN + QStringLiteral("/lanzador"), ejecutable);
        QFile::setPermissions(ejecutable, QFile::permissions(BIN + QStringLiteral("/lanzador")));
        QFile::copy(BIN + QStringLiteral("/lanzador_motor.so"), app + QStringLiteral("/lanzador_motor.so"));
        for (const char *logo : {"Logo.ico", "Logo.jpeg"})
            QFile::copy(FUENTES + QStringLiteral("/static/images/") + QLatin1String(logo),
                        app + QStringLiteral("/_internal/static/images/") + QLatin1String(logo));
        QFile s(app + QStringLiteral("/servidor.txt"));
        if (s.open(QIODevice::WriteOnly))
            s.write(servidor.toUtf8() + "\n");
        QFile v(app + QStringLiteral("/version.json"));
        if (v.open(QIODevice::WriteOnly))
            v.write(R"({"version": "1.2.0"})");
    }
};

// A killed launcher leaves its single-instance lock and socket behind.
void limpiar_instancia(const QString &localappdata)
{
    const QString nombre = _nombre_instancia(QDir::cleanPath(localappdata + QStringLiteral("/NOVARRA/webengine")));
    QLocalServer::removeServer(nombre);
    QFile::remove(QDir(QDir::tempPath()).filePath(nombre + QStringLiteral(".lock")));
}

// What a start maps before its first paint: the programs, every library
// ldd names for them and the Qt plugins a window loads. Evicted from the page
// cache before each cold start, as on an office PC in the morning.
QStringList ficheros_de_arranque(const QStringList &programas)
{
    QStringList ficheros = programas;
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const char *tipo : {"platforms", "xcbglintegrations", "imageformats", "platforminputcontexts"}) {
        const QDir carpeta(plugins + QLatin1Char('/') + QLatin1String(tipo));
        for (const QString &f : carpeta.entryList({QStringLiteral("*.so")}, QDir::Files))
            ficheros << carpeta.filePath(f);
    }
    QStringList con_dependencias = ficheros;
    for (const QString &f : std::as_const(ficheros)) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {f});
        ldd.waitForFinished(30000);
        for (const QByteArray &linea : ldd.readAllStandardOutput().split('\n')) {
            const qsizetype flecha = linea.indexOf("=> /");
            if (flecha < 0)
                continue;
            const QByteArray ruta = linea.mid(flecha + 3, linea.lastIndexOf(" (") - flecha - 3);
            con_dependencias << QFileInfo(QString::fromLocal8Bit(ruta)).canonicalFilePath();
        }
    }
    con_dependencias.removeDuplicates();
    con_dependencias.removeAll(QString());
    return con_dependencias;
}

// vmtouch from the Debian archive: -e gives the files' pages back to the
// system, except those that some running process keeps mapped.
bool desalojar(const QStringList &ficheros)
{
    QProcess vmtouch;
    vmtouch.start(QStringLiteral("vmtouch"), QStringList{QStringLiteral("-q"), QStringLiteral("-e")} + ficheros);
    return vmtouch.waitForFinished(60000) && vmtouch.exitStatus() == QProcess::NormalExit && vmtouch.exitCode() == 0;
}

// The share of the files' pages still in memory, in percent; -1 unknown.
double residente_pct(const QStringList &ficheros)
{
    QProcess vmtouch;
    vmtouch.start(QStringLiteral("vmtouch"), ficheros);
    if (!vmtouch.waitForFinished(60000))
        return -1;
    for (const QByteArray &linea : vmtouch.readAllStandardOutput().split('\n')) {
        if (!linea.contains("Resident Pages:"))
            continue;
        const QList<QByteArray> partes = linea.simplified().split(' ');
        return partes.isEmpty() ? -1 : partes.last().chopped(1).toDouble();
    }
    return -1;
}

void splash_frente_a_ventana_desnuda(const QString &servidor)
{
    Pantalla pantalla;
    if (!pantalla.valida()) {
        std::printf("splash-shown-vs-bare-window: error sin pantalla X\n");
        return;
    }
    // A point of the splash's background, left of the logo, where the
    // bare window is painted too.
    const int x = (pantalla.ancho() - 480) / 2 + 20, y = (pantalla.alto() - 300) / 2 + 20;
    Arbol arbol(servidor);
    QList<double> lanzador, suelo, con_motor, con_texto;
    for (int i = 0; i < ARRANQUES; ++i) {
        QTemporaryDir datos;
        lanzador << ms_hasta_pintar(pantalla, arbol.ejecutable, entorno(datos.path()), x, y);
        limpiar_instancia(datos.path());
        suelo << ms_hasta_pintar(pantalla, BIN + QStringLiteral("/suelo_ventana"), entorno(datos.path()), x, y);
        con_motor << ms_hasta_pintar(pantalla, BIN + QStringLiteral("/suelo_ventana_webengine"),
                                     entorno(datos.path()), x, y);
        con_texto << ms_hasta_pintar(pantalla, BIN + QStringLiteral("/suelo_ventana_texto"), entorno(datos.path()), x, y);
    }
    if (lanzador.contains(-1) || suelo.contains(-1) || con_motor.contains(-1) || con_texto.contains(-1)) {
        std::printf("splash-shown-vs-bare-window: error una ventana no se pinto\n");
        return;
    }
    std::printf("splash-shown-vs-bare-window: %.3f\n", mediana(lanzador) / mediana(suelo));
    std::printf("splash_mostrado_ms: %.1f\n", mediana(lanzador));
    std::printf("splash_suelo_ventana_desnuda_ms: %.1f\n", mediana(suelo));
    // The same bare window from a program that merely links the web engine:
    // what the engine's presence alone costs before any first paint.
    std::printf("splash_frente_a_ventana_con_webengine: %.3f\n", mediana(lanzador) / mediana(con_motor));
    std::printf("splash_suelo_ventana_con_webengine_ms: %.1f\n", mediana(con_motor));
    // The same bare window drawing the splash's title in its font: what the
    // first text of a program costs.
    std::printf("splash_frente_a_ventana_con_texto: %.3f\n", mediana(lanzador) / mediana(con_texto));
    std::printf("splash_suelo_ventana_con_texto_ms: %.1f\n", mediana(con_texto));
    std::fflush(stdout);

    // The same three, each started with its files out of the page cache.
    if (QStandardPaths::findExecutable(QStringLiteral("vmtouch")).isEmpty()) {
        std::printf("splash-shown-cold-vs-bare-window-cold: error falta vmtouch (paquete vmtouch)\n");
        return;
    }
    const QStringList ficheros = ficheros_de_arranque(
        {arbol.ejecutable, QFileInfo(arbol.ejecutable).absolutePath() + QStringLiteral("/lanzador_motor.so"),
         BIN + QStringLiteral("/suelo_ventana"), BIN + QStringLiteral("/suelo_ventana_webengine")});
    QList<double> lanzador_frio, suelo_frio, con_motor_frio, residente;
    const auto en_frio = [&](const QString &programa, const QString &datos) {
        if (!desalojar(ficheros))
            return -1.0;
        residente << residente_pct(ficheros);
        return ms_hasta_pintar(pantalla, programa, entorno(datos), x, y);
    };
    for (int i = 0; i < ARRANQUES; ++i) {
        QTemporaryDir datos;
        lanzador_frio << en_frio(arbol.ejecutable, datos.path());
        limpiar_instancia(datos.path());
        suelo_frio << en_frio(BIN + QStringLiteral("/suelo_ventana"), datos.path());
        con_motor_frio << en_frio(BIN + QStringLiteral("/suelo_ventana_webengine"), datos.path());
    }
    if (lanzador_frio.contains(-1) || suelo_frio.contains(-1) || con_motor_frio.contains(-1)) {
        std::printf("splash-shown-cold-vs-bare-window-cold: error no se pudo desalojar o una ventana no se pinto\n");
        return;
    }
    std::printf("splash-shown-cold-vs-bare-window-cold: %.3f\n", mediana(lanzador_frio) / mediana(suelo_frio));
    std::printf("splash_mostrado_frio_ms: %.1f\n", mediana(lanzador_frio));
    std::printf("splash_suelo_ventana_desnuda_frio_ms: %.1f\n", mediana(suelo_frio));
    std::printf("splash_frio_frente_a_ventana_con_webengine_fria: %.3f\n",
                mediana(lanzador_frio) / mediana(con_motor_frio));
    std::printf("splash_suelo_ventana_con_webengine_frio_ms: %.1f\n", mediana(con_motor_frio));
    // How cold "cold" was: what stayed in memory right after each eviction,
    // held there by running processes (this benchmark's own Qt Core among them).
    std::printf("arranque_frio_residente_tras_desalojo_pct: %.1f (%lld ficheros)\n", mediana(residente),
                static_cast<long long>(ficheros.size()));
    std::fflush(stdout);
}

// What a child start prints: its "ms: N" line (-1 without one) and its
// window's size, "tamano: WxH".
struct Arranque {
    double ms = -1;
    QByteArray tamano;
};

Arranque arranque_de_hijo(const QString &programa, const QStringList &argumentos)
{
    QTemporaryDir datos;
    QProcess p;
    p.setProcessEnvironment(entorno(datos.path()));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The loopback server answers from this event loop while the child runs.
    QEventLoop bucle;
    QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &bucle, &QEventLoop::quit);
    QTimer::singleShot(LIMITE_MS, &bucle, &QEventLoop::quit);
    p.start(programa, argumentos);
    bucle.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    Arranque arranque;
    for (const QByteArray &linea : p.readAllStandardOutput().split('\n')) {
        if (linea.startsWith("ms: "))
            arranque.ms = linea.mid(4).toDouble();
        else if (linea.startsWith("tamano: "))
            arranque.tamano = linea.mid(8);
    }
    return arranque;
}

void dashboard_frente_a_webengine_desnudo(const QString &servidor, const QString &yo)
{
    QList<double> lanzador, suelo;
    QByteArray tamano;
    for (int i = 0; i < ARRANQUES; ++i) {
        const Arranque propio = arranque_de_hijo(yo, {QStringLiteral("--navegador"), servidor});
        // The bare view gets the launcher's window size: the same area drawn.
        const QList<QByteArray> lados = propio.tamano.split('x');
        const Arranque desnudo = lados.size() == 2
            ? arranque_de_hijo(BIN + QStringLiteral("/suelo_webengine"),
                               {servidor, QString::fromLatin1(lados.at(0)), QString::fromLatin1(lados.at(1))})
            : Arranque{};
        if (propio.ms < 0 || desnudo.ms < 0) {
            std::printf("dashboard-ready-vs-bare-webengine: error un arranque no cargo\n");
            return;
        }
        if (desnudo.tamano != propio.tamano) {
            std::printf("dashboard-ready-vs-bare-webengine: error la vista desnuda tenia %s y el lanzador %s\n",
                        desnudo.tamano.constData(), propio.tamano.constData());
            return;
        }
        tamano = propio.tamano;
        lanzador << propio.ms;
        suelo << desnudo.ms;
    }
    std::printf("dashboard-ready-vs-bare-webengine: %.3f\n", mediana(lanzador) / mediana(suelo));
    std::printf("dashboard_listo_ms: %.1f\n", mediana(lanzador));
    std::printf("dashboard_suelo_webengine_desnudo_ms: %.1f\n", mediana(suelo));
    std::printf("dashboard_tamano_ventana: %s\n", tamano.constData());
    std::fflush(stdout);
}

// Child start: the main window as the launcher builds it once the server
// answered, timed from its construction to the dashboard's first load.
int hijo_navegador(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Ajustes ajustes = Ajustes(QString::fromLocal8Bit(argv[2]), QStringLiteral("dev"), _storage());
    // What the start has done by then: the logo is the application's icon
    // since the splash.
    if (const auto icono = _ruta_icono())
        QApplication::setWindowIcon(_icono_de_fichero(*icono));
    QElapsedTimer reloj;
    reloj.start();
    const auto perfil = _crear_perfil(ajustes);
    Navegador navegador(ajustes, perfil.get());
    int codigo = 1;
    QObject::connect(qobject_cast<QWebEngineView *>(navegador.pestanas()->widget(0)), &QWebEngineView::loadFinished,
                     &app, [&](bool ok) {
                         if (!ok)
                             return;
                         std::printf("ms: %lld\ntamano: %dx%d\n", static_cast<long long>(reloj.elapsed()),
                                     navegador.width(), navegador.height());
                         std::fflush(stdout);
                         codigo = 0;
                         app.quit();
                     });
    QTimer::singleShot(LIMITE_MS, &app, &QApplication::quit);
    navegador.showMaximized();
    app.exec();
    return codigo;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--navegador") == 0)
        return hijo_navegador(argc, argv);
    QCoreApplication app(argc, argv);
    ServidorPagina servidor;
    splash_frente_a_ventana_desnuda(servidor.url());
    dashboard_frente_a_webengine_desnudo(servidor.url(), QCoreApplication::applicationFilePath());
    return 0;
}
