/*
 * Builds a launcher tree on disk, runs the launcher there as a child process and watches it from
 * outside through its standard output and its X11 windows. The paths from montar_arbol feed
 * poner_demo and arrancar, and the window that esperar_ventana finds supplies the id for
 * cerrar_y_esperar. Output is gathered as the event loop runs, which the two waiting methods see
 * to. Trouble is reported with qWarning and the test goes on, so callers judge by the results.
 */
#include "util/lanzador_proceso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace lanzador::pruebas {

namespace {

const QString LANZADOR = QStringLiteral(LANZADOR_BIN "/lanzador");
const QString FUENTES = QStringLiteral(LANZADOR_FUENTES);

// QFile::copy refuses to overwrite, so an earlier copy is removed first; a failed copy therefore
// leaves no old file behind.
bool copiar(const QString &origen, const QString &destino)
{
    QDir().mkpath(QFileInfo(destino).absolutePath());
    QFile::remove(destino);
    return QFile::copy(origen, destino) && QFile::setPermissions(destino, QFile::permissions(origen));
}

} // namespace

void escribir_fichero(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Both layouts put the server in distribucion/ejecutable, but the launcher sits at the top when
// packaged and in build/bin in development.
Arbol montar_arbol(const QString &raiz, bool empaquetado)
{
    Arbol a;
    if (empaquetado) {
        a.distribucion = raiz + "/KELDOR";
        a.ejecutable = a.distribucion + "/lanzador";
        a.servidor = a.distribucion + "/ejecutable";
        QProcess instalar;
        instalar.start(QStringLiteral(LANZADOR_CMAKE),
                       {"--install", QStringLiteral(LANZADOR_BUILD), "--prefix", a.distribucion});
        // waitForFinished also answers false when cmake could not start. The paths are returned
        // even after a failed install.
        if (!instalar.waitForFinished(60000) || instalar.exitCode() != 0)
            qWarning("cmake --install fallo: %s", instalar.readAllStandardError().constData());
        return a;
    }
    a.distribucion = raiz + "/proyecto";
    a.ejecutable = a.distribucion + "/build/bin/lanzador";
    a.servidor = a.distribucion + "/ejecutable";
    QDir().mkpath(a.distribucion + "/escritorio");
    for (const char *logo : {"Logo.ico", "Logo.jpeg"})
        copiar(FUENTES + "/static/images/" + logo, a.distribucion + "/static/images/" + logo);
    escribir_fichero(a.distribucion + "/build/bin/lanzador.desarrollo", (a.distribucion + "/escritorio\n").toUtf8());
    if (!copiar(LANZADOR, a.ejecutable))
        qWarning("no se pudo copiar %s", qPrintable(LANZADOR));
    // The window's library goes where the build puts it, beside the executable.
    if (!copiar(QStringLiteral(LANZADOR_BIN "/lanzador_motor.so"), a.distribucion + "/build/bin/lanzador_motor.so"))
        qWarning("no se pudo copiar lanzador_motor.so");
    return a;
}

// The port goes into puerto.txt beside the executable, so it must be written before the server is
// started. The answer tells only whether the copy worked.
bool poner_demo(const Arbol &arbol, quint16 puerto)
{
    escribir_fichero(arbol.servidor + "/puerto.txt", QByteArray::number(puerto));
    return copiar(QStringLiteral(LANZADOR_DEMO), arbol.servidor + "/KELDOR.exe");
}

void ProcesoLanzador::arrancar(const QString &ejecutable, const QString &datos, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LOCALAPPDATA", datos);
    env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    // Inserted last, so extra can replace LOCALAPPDATA or put the removed engine flags back.
    for (const QString &k : extra.keys())
        env.insert(k, extra.value(k));
    proceso.setProcessEnvironment(env);
    // Errors go straight to the test's own stderr, so salida holds standard output alone.
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&proceso, &QProcess::readyReadStandardOutput, &proceso, [this] {
        salida += proceso.readAllStandardOutput();
        // Looks at all the output so far: "ab" leaves the time at -1, and a later "c\n" sets it
        // once.
        if (ms_primera_linea < 0 && salida.contains('\n'))
            ms_primera_linea = reloj_.elapsed();
    });
    reloj_.start();
    proceso.start(ejecutable, {});
}

// salida is destroyed before proceso, and the connected lambda writes to it, so the process is
// ended while both still exist.
ProcesoLanzador::~ProcesoLanzador()
{
    if (proceso.state() != QProcess::NotRunning) {
        proceso.kill();
        proceso.waitForFinished(10000);
    }
}

QList<VentanaX> ProcesoLanzador::ventanas_visibles() const
{
    QList<VentanaX> visibles;
    for (const auto &v : ventanas_de_proceso(proceso.processId()))
        if (v.visible)
            visibles << v;
    return visibles;
}

VentanaX ProcesoLanzador::esperar_ventana(int limite_ms)
{
    VentanaX encontrada;
    (void)QTest::qWaitFor([&] {
        for (const auto &v : ventanas_visibles())
            if (v.titulo == QLatin1String("KELDOR") && !v.es_splash()) {
                encontrada = v;
                ms_ventana = reloj_.elapsed();
                return true;
            }
        // Ends the wait early when the process is gone; encontrada then keeps id 0, which is why
        // the wait's own result is ignored.
        return proceso.state() == QProcess::NotRunning;
    }, limite_ms);
    if (encontrada.id == 0) {
        qWarning("no aparecio la ventana; estado %d, salida %d (%s)", int(proceso.state()),
                 proceso.exitCode(), proceso.exitStatus() == QProcess::NormalExit ? "normal" : "anormal");
        for (const auto &v : ventanas_de_proceso(proceso.processId()))
            qWarning("  ventana %u '%s' visible=%d", v.id, qPrintable(v.titulo), v.visible);
    }
    return encontrada;
}

int ProcesoLanzador::cerrar_y_esperar(quint32 ventana)
{
    pedir_cierre(ventana);
    (void)QTest::qWaitFor([&] { return proceso.state() == QProcess::NotRunning; }, 30000);
    // Picks up output that no readyRead has delivered yet.
    salida += proceso.readAllStandardOutput();
    if (proceso.state() != QProcess::NotRunning) {
        qWarning("el lanzador sigue en marcha tras pedir el cierre de la ventana %u", ventana);
        for (const auto &v : ventanas_de_proceso(proceso.processId()))
            qWarning("  ventana %u '%s' visible=%d %s", v.id, qPrintable(v.titulo), v.visible, qPrintable(v.estado.join(',')));
        return -1;
    }
    // Checked before exitCode(), which means nothing after a crash.
    if (proceso.exitStatus() != QProcess::NormalExit) {
        qWarning("el lanzador termino de forma anormal: %s", qPrintable(proceso.errorString()));
        return -1;
    }
    return proceso.exitCode();
}

} // namespace lanzador::pruebas
