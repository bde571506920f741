// A real session of the launcher leaves its story in the log: the start,
// a tab, a renderer killed, and nothing it must not hold (the password of
// the address, what a page wrote to its console, what a page handed the
// bridge). The pages are driven through the engine's DevTools endpoint.
#include "util/devtools.h"
#include "util/lanzador_proceso.h"
#include "util/servidores_prueba.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace lanzador::pruebas;

namespace {

// The renderer processes of the launcher that runs on datos. They inherit
// its environment, and no other process has that LOCALAPPDATA; forked from
// the zygote, they keep its command line, so they are told by their parent,
// one of the engine's own processes.
QList<qint64> _renderizadores(const QString &datos)
{
    const QByteArray marca = "LOCALAPPDATA=" + QFile::encodeName(datos) + '\0';
    QHash<qint64, qint64> padres;   // the engine's processes of this launcher
    for (const QString &e : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmd("/proc/" + e + "/cmdline");
        QFile entorno("/proc/" + e + "/environ");
        QFile stat("/proc/" + e + "/stat");
        if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().contains("QtWebEngineProcess")
            || !entorno.open(QIODevice::ReadOnly) || !entorno.readAll().contains(marca)
            || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks.
        const QByteArray linea = stat.readAll();
        const QList<QByteArray> campos = linea.mid(linea.lastIndexOf(')') + 2).split(' ');
        if (campos.size() > 1)
            padres.insert(e.toLongLong(), campos.at(1).toLongLong());
    }
    QList<qint64> renderizadores;
    for (auto it = padres.cbegin(); it != padres.cend(); ++it) {
        if (padres.contains(it.value()))
            renderizadores << it.key();
    }
    return renderizadores;
}

QString _leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class PruebaRegistroSesion : public QObject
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

    void una_sesion_deja_sus_lineas()
    {
        QTemporaryDir tmp;
        const Arbol arbol = montar_arbol(tmp.path(), false);
        const quint16 puerto = servidores_puerto_libre();
        QVERIFY(poner_demo(arbol, puerto));
        const QString servidor = QStringLiteral("http://127.0.0.1:%1").arg(puerto);
        // A password in the address, as some offices put behind a proxy. Such
        // an address is not taken for this machine, so the server is started
        // here.
        const QString con_clave = QStringLiteral("http://ana:s3creta@127.0.0.1:%1").arg(puerto);
        escribir_fichero(arbol.distribucion + "/servidor.txt", con_clave.toUtf8() + "\n");
        qint64 pid_servidor = 0;
        QVERIFY(QProcess::startDetached(arbol.servidor + "/KELDOR.exe", {}, arbol.servidor, &pid_servidor));
        servidores_ << pid_servidor;
        QTRY_COMPARE_WITH_TIMEOUT(obtener_http(QUrl(servidor + "/salud")), 200, 30000);

        const quint16 depuracion = servidores_puerto_libre();
        QProcessEnvironment extra;
        extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(depuracion));
        ProcesoLanzador l;
        const QString datos = tmp.path() + "/datos";
        l.arrancar(arbol.ejecutable, datos, extra);
        const VentanaX ventana = l.esperar_ventana(90000);
        QVERIFY2(ventana.id != 0, l.salida.constData());

        DevTools dt(depuracion);
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Acceso - KELDOR").isEmpty(), 30000);
        dt.evaluar(dt.pagina_con_titulo("Acceso - KELDOR"),
                   "document.querySelector('#usuario').value = 'ana';"
                   "document.querySelector('#clave').value = 'x';"
                   "document.querySelector('#entrar').click(); true");
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Panel - KELDOR").isEmpty(), 30000);

        // A tab, whose page writes to its console and asks the bridge for a
        // file the launcher never handed out.
        dt.evaluar(dt.pagina_con_titulo("Panel - KELDOR"), "window.open('/documento?n=5'); true");
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Documento 5 - KELDOR").isEmpty(), 30000);
        const QJsonObject documento = dt.pagina_con_titulo("Documento 5 - KELDOR");
        dt.evaluar(documento, "console.warn('contenido-de-la-pagina'); true");
        const QJsonValue rechazo = dt.evaluar(
            documento, "new Promise(function (r) { window.puente.leerFirmado('/tmp/ruta-de-la-pagina', r); })");
        QVERIFY2(rechazo.toString().startsWith("ERROR:"), qPrintable(rechazo.toString()));
        // And then 30,000 times as fast as it can: one line and a count,
        // which push nothing out of the log.
        const QJsonValue rechazos = dt.evaluar(
            documento, "new Promise(function (r) { var n = 0; for (var i = 0; i < 30000; ++i)"
                       " window.puente.leerFirmado('/tmp/ruta-de-la-pagina', function () { if (++n === 30000) r(n); }); })",
            120000);
        QCOMPARE(rechazos.toInt(), 30000);

        // Every renderer goes; the tabs' pages come with them.
        const QList<qint64> renderizadores = _renderizadores(datos);
        QVERIFY(!renderizadores.isEmpty());
        for (qint64 pid : renderizadores)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        const QString log = datos + "/NOVARRA/webengine/registro/lanzador.log";
        QTRY_VERIFY_WITH_TIMEOUT(_leer(log).contains("/documento"), 30000);

        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);

        const QString texto = _leer(log);
        QStringList lineas = texto.split('\n');
        QCOMPARE(lineas.takeLast(), QString());
        const QRegularExpression fecha(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (const QString &linea : std::as_const(lineas))
            QVERIFY2(fecha.match(linea).hasMatch(), qPrintable(linea));
        QStringList sin_fecha;
        for (const QString &linea : std::as_const(lineas))
            sin_fecha << linea.mid(24);

        const QString masked = QStringLiteral("http://ana:***@127.0.0.1:%1").arg(puerto);
        QCOMPARE(sin_fecha.value(0), "[lanzador] Servidor: " + masked + "   Version: dev");
        // How this machine draws, and why: Xvfb's OpenGL is Mesa's software one.
        QVERIFY2(sin_fecha.value(1).startsWith("INFO lanzador.registro: OpenGL: "), qPrintable(sin_fecha.value(1)));
        QCOMPARE(sin_fecha.value(2), QString("INFO lanzador.registro: Renderizado: por software (sin aceleracion grafica)"));
        QCOMPARE(sin_fecha.value(3), QString("[lanzador] Cache purgada (epoch 1)"));
        const QString rechazada = QStringLiteral("AVISO lanzador.registro: Llamada al puente rechazada: leerFirmado de "
                                                 "una ruta que el lanzador no ha entregado");
        QVERIFY2(sin_fecha.contains(rechazada), qPrintable(texto));
        // Every refusal is counted, in a few lines (another event between
        // them begins a new count).
        const QRegularExpression cuenta(QStringLiteral(" \\(repetido (\\d+) veces\\)$"));
        qint64 rechazos_contados = 0;
        const QStringList lineas_rechazo = sin_fecha.filter(rechazada);
        for (const QString &linea : lineas_rechazo) {
            const QRegularExpressionMatch m = cuenta.match(linea);
            QVERIFY2(linea == rechazada || (m.hasMatch() && linea.left(m.capturedStart()) == rechazada), qPrintable(linea));
            rechazos_contados += m.hasMatch() ? m.captured(1).toLongLong() : 1;
        }
        QCOMPARE(rechazos_contados, qint64(30001));
        QVERIFY2(lineas_rechazo.size() <= 6, qPrintable(texto));
        const QRegularExpression caida(QStringLiteral(
            "^AVISO lanzador\\.registro: Renderizador terminado \\(QWebEnginePage::(Crashed|Killed|Abnormal)"
            "TerminationStatus, codigo -?\\d+\\): http://(ana:\\*\\*\\*@)?127\\.0\\.0\\.1:%1/documento$").arg(puerto));
        QVERIFY2(std::any_of(sin_fecha.cbegin(), sin_fecha.cend(),
                             [&](const QString &l) { return caida.match(l).hasMatch(); }),
                 qPrintable(texto));
        for (const char *nunca : {"s3creta", "contenido-de-la-pagina", "ruta-de-la-pagina", "n=5"})
            QVERIFY2(!texto.contains(QLatin1String(nunca)), nunca);
    }
};

QTEST_GUILESS_MAIN(PruebaRegistroSesion)
#include "prueba_registro_sesion.moc"
