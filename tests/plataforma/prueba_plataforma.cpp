// The POSIX side of the platform layer, on real files and processes.

#include "plataforma/plataforma.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QDateTime>
#include <QRegularExpression>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lanzador;

namespace {

bool escribir(const QString &ruta, const QByteArray &datos)
{
    QFile fichero(ruta);
    return fichero.open(QIODevice::WriteOnly) && fichero.write(datos) == datos.size();
}

// The crashes of the report test, each in a child process: started as
// "prueba_plataforma --fallo MODO CARPETA", the child installs the handler
// on CARPETA and crashes the way MODO says.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recursion(int n)
{
    volatile char relleno[256];
    relleno[0] = char(n);
    return recursion(n + 1) + relleno[0];
}
#pragma GCC diagnostic pop

void senal_anterior(int senal)
{
    // What a handler installed before the launcher's sees: it runs after
    // it, and then lets the signal end the process.
    const char texto[] = "anterior\n";
    const int fd = ::open(std::getenv("LANZADOR_ANTERIOR"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t escritos = ::write(fd, texto, sizeof texto - 1);
        ::close(fd);
    }
    ::signal(senal, SIG_DFL);
    ::raise(senal);
}

int fallar(const QByteArray &modo, const QString &carpeta)
{
    if (modo == "anterior")
        ::signal(SIGSEGV, senal_anterior);
    plataforma::instalar_informe_de_fallo(carpeta, carpeta + QStringLiteral("/lanzador.log"));
    if (modo == "segv" || modo == "anterior") {
        volatile int *volatile nulo = nullptr;
        *nulo = 1;
    } else if (modo == "pila") {
        return recursion(0);
    } else if (modo == "bus") {
        // A page of a file beyond the file's end.
        const int fd = ::open(QFile::encodeName(carpeta + QStringLiteral("/vacio")).constData(),
                              O_RDWR | O_CREAT | O_TRUNC, 0600);
        auto *pagina = static_cast<volatile char *>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        return pagina[0];
    } else if (modo == "abort") {
        std::abort();
    } else if (modo == "ill") {
        ::raise(SIGILL);
    } else if (modo == "fpe") {
        ::raise(SIGFPE);
    }
    return 0;
}

} // namespace

class PruebaPlataforma : public QObject
{
    Q_OBJECT

private slots:
    void leer_fichero_regular_data();
    void leer_fichero_regular();
    void proceso_independiente();
    void proceso_que_no_arranca_data();
    void proceso_que_no_arranca();
    void ruta_con_sustituto_suelto();
    void terminar_proceso();
    void informe_de_fallo_data();
    void informe_de_fallo();
    void mostrar_en_carpeta();
};

void PruebaPlataforma::leer_fichero_regular_data()
{
    QTest::addColumn<QString>("que");    // what stands at the path
    QTest::addColumn<bool>("leido");

    QTest::newRow("fichero") << "fichero" << true;
    QTest::newRow("fichero vacio") << "vacio" << true;
    QTest::newRow("enlace a un fichero") << "enlace" << false;
    QTest::newRow("carpeta") << "carpeta" << false;
    QTest::newRow("tuberia") << "tuberia" << false;
    QTest::newRow("nada") << "nada" << false;
}

void PruebaPlataforma::leer_fichero_regular()
{
    QFETCH(QString, que);
    QFETCH(bool, leido);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Large enough to be read in more than one piece.
    const QByteArray datos = QByteArray("servidor\n").repeated(20000);
    const QString real = dir.filePath(QStringLiteral("real.txt"));
    QVERIFY(escribir(real, datos));
    const QString ruta = dir.filePath(QStringLiteral("objeto"));
    QByteArray esperado;
    if (que == QLatin1String("fichero")) {
        QVERIFY(escribir(ruta, datos));
        esperado = datos;
    } else if (que == QLatin1String("vacio")) {
        QVERIFY(escribir(ruta, QByteArray()));
    } else if (que == QLatin1String("enlace")) {
        QVERIFY(QFile::link(real, ruta));
    } else if (que == QLatin1String("carpeta")) {
        QVERIFY(QDir().mkpath(ruta));
    } else if (que == QLatin1String("tuberia")) {
        // Nobody writes into it: opening it must not block.
        QCOMPARE(::mkfifo(QFile::encodeName(ruta).constData(), 0600), 0);
    }

    QByteArray contenido = "de antes";
    const QString error = plataforma::leer_fichero_regular(ruta, &contenido);
    QCOMPARE(error.isEmpty(), leido);
    QCOMPARE(contenido, esperado);
    if (!leido)
        QVERIFY(!error.contains(QLatin1Char('\n')));
}

void PruebaPlataforma::proceso_independiente()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString carpeta = dir.filePath(QStringLiteral("trabajo"));
    QVERIFY(QDir().mkpath(carpeta));

    // A descriptor of this process that a child would inherit unless it is
    // closed for it.
    const int heredable = ::open(QFile::encodeName(dir.filePath(QStringLiteral("abierto"))).constData(),
                                 O_WRONLY | O_CREAT, 0600);
    QVERIFY(heredable > 2);

    // Says where it runs, with what arguments, and whether that descriptor
    // reached it; the answer is written whole under its final name.
    const QString informe = dir.filePath(QStringLiteral("informe"));
    const QString programa = dir.filePath(QStringLiteral("programa.sh"));
    QVERIFY(escribir(programa, QStringLiteral("#!/bin/sh\n"
                                              "{ pwd; echo \"$#\"; [ -e /proc/$$/fd/%1 ] && echo heredado || echo cerrado; }"
                                              " > '%2.tmp'\n"
                                              "mv '%2.tmp' '%2'\n")
                                   .arg(heredable)
                                   .arg(informe)
                                   .toUtf8()));
    QVERIFY(QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const bool arrancado = plataforma::iniciar_proceso_independiente(programa, carpeta);
    ::close(heredable);
    QVERIFY(arrancado);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(informe), 20000);
    QFile fichero(informe);
    QVERIFY(fichero.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = fichero.readAll().split('\n');
    QCOMPARE(QDir(QString::fromLocal8Bit(lineas.value(0))).canonicalPath(), QDir(carpeta).canonicalPath());
    QCOMPARE(lineas.value(1), QByteArray("0"));
    QCOMPARE(lineas.value(2), QByteArray("cerrado"));
}

void PruebaPlataforma::proceso_que_no_arranca_data()
{
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("carpeta");

    QTest::newRow("programa ausente") << "no-existe" << "trabajo";
    QTest::newRow("no ejecutable") << "sin-permiso.sh" << "trabajo";
    QTest::newRow("carpeta ausente") << "programa.sh" << "no-existe";
    QTest::newRow("sin programa") << "" << "trabajo";
}

void PruebaPlataforma::proceso_que_no_arranca()
{
    QFETCH(QString, programa);
    QFETCH(QString, carpeta);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("trabajo"))));
    QVERIFY(escribir(dir.filePath(QStringLiteral("sin-permiso.sh")), "#!/bin/sh\n"));
    QVERIFY(escribir(dir.filePath(QStringLiteral("programa.sh")), "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("programa.sh")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString ruta = programa.isEmpty() ? QString() : dir.filePath(programa);
    QVERIFY(!plataforma::iniciar_proceso_independiente(ruta, dir.filePath(carpeta)));
}

void PruebaPlataforma::ruta_con_sustituto_suelto()
{
    // A name a page could send: a high surrogate with nothing after it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString nombre = QStringLiteral("factura") + QChar(0xD800) + QStringLiteral(".pdf");
    const QString ruta = dir.filePath(nombre);
    const std::filesystem::path camino = plataforma::ruta_del_sistema(ruta);
    QCOMPARE(QByteArray::fromStdString(camino.native()), QFile::encodeName(ruta));
    // The path works with std::filesystem without any conversion.
    std::error_code error;
    QVERIFY(!std::filesystem::exists(camino, error));
    QVERIFY(!error);
}

// A process that goes on running is ended at once; a number that names no
// process is refused.
// A file that is not there is said at once, in one line; the desktop's
// opener, which a window needs, is reached by the download tests.
void PruebaPlataforma::mostrar_en_carpeta()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString falta = plataforma::mostrar_en_carpeta(tmp.filePath(QStringLiteral("no esta.pdf")));
    QVERIFY(!falta.isEmpty());
    QVERIFY(!falta.contains(QLatin1Char('\n')));
}

void PruebaPlataforma::terminar_proceso()
{
    QProcess hijo;
    hijo.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(hijo.waitForStarted());
    QVERIFY(plataforma::terminar_proceso(hijo.processId()));
    QVERIFY(hijo.waitForFinished(30000));
    QCOMPARE(hijo.exitStatus(), QProcess::CrashExit);

    // Above any pid_max the kernel allows.
    QVERIFY(!plataforma::terminar_proceso(qint64(0x7FFFFFF0)));
    // Beyond what a pid can hold: never cut down to some other number.
    QVERIFY(!plataforma::terminar_proceso(qint64(1) << 40));
}

void PruebaPlataforma::informe_de_fallo_data()
{
    QTest::addColumn<QByteArray>("modo");
    QTest::addColumn<int>("senal");
    QTest::addColumn<QString>("nombre");

    QTest::newRow("puntero nulo") << QByteArray("segv") << int(SIGSEGV) << "SIGSEGV (acceso a memoria no valido)";
    QTest::newRow("pila desbordada") << QByteArray("pila") << int(SIGSEGV) << "SIGSEGV (acceso a memoria no valido)";
    QTest::newRow("pagina tras el fin de un fichero") << QByteArray("bus") << int(SIGBUS) << "SIGBUS (error de bus)";
    QTest::newRow("abort") << QByteArray("abort") << int(SIGABRT) << "SIGABRT (abortado)";
    QTest::newRow("SIGILL") << QByteArray("ill") << int(SIGILL) << "SIGILL (instruccion no valida)";
    QTest::newRow("SIGFPE") << QByteArray("fpe") << int(SIGFPE) << "SIGFPE (error aritmetico)";
    QTest::newRow("con un manejador anterior") << QByteArray("anterior") << int(SIGSEGV)
                                               << "SIGSEGV (acceso a memoria no valido)";
}

// A child that installs the handler and crashes: one dated line naming the
// signal at the end of the log, the process still ended by that signal, and
// the next start takes the report once.
void PruebaPlataforma::informe_de_fallo()
{
    QFETCH(QByteArray, modo);
    QFETCH(int, senal);
    QFETCH(QString, nombre);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString registro = dir.filePath(QStringLiteral("lanzador.log"));
    const QByteArray antes = "2026-01-01 10:00:00.000 [lanzador] Servidor: http://127.0.0.1:5000   Version: dev\n";
    QVERIFY(escribir(registro, antes));
    QCOMPARE(plataforma::recoger_informe_de_fallo(dir.path(), registro), QString());

    QProcess hijo;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("LANZADOR_ANTERIOR"), dir.filePath(QStringLiteral("anterior")));
    // Under the sanitizers their own handlers would end it otherwise.
    entorno.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0"));
    hijo.setProcessEnvironment(entorno);
    // No core file left behind by the test.
    hijo.setChildProcessModifier([] {
        const rlimit nada{0, 0};
        ::setrlimit(RLIMIT_CORE, &nada);
    });
    const QDateTime desde = QDateTime::currentDateTime();
    hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fallo"), QString::fromLatin1(modo), dir.path()});
    QVERIFY(hijo.waitForFinished(60000));
    QCOMPARE(hijo.exitStatus(), QProcess::CrashExit);
    QCOMPARE(hijo.exitCode(), senal);

    QFile fichero(registro);
    QVERIFY(fichero.open(QIODevice::ReadOnly));
    const QByteArray texto = fichero.readAll();
    QVERIFY2(texto.startsWith(antes), texto.constData());
    const QString linea = QString::fromUtf8(texto.mid(antes.size()));
    QCOMPARE(linea.mid(24),
             "ERROR lanzador.registro: Cierre inesperado por la senal " + nombre + "\n");
    QCOMPARE(linea.count(QLatin1Char('\n')), 1);
    // In local time, as every line of the log.
    const QDateTime cuando = QDateTime::fromString(linea.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY2(cuando.isValid(), qPrintable(linea));
    QVERIFY2(qAbs(desde.secsTo(cuando)) <= 60, qPrintable(linea));
    if (modo == "anterior")
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("anterior"))));

    QCOMPARE(plataforma::recoger_informe_de_fallo(dir.path(), registro), registro);
    QCOMPARE(plataforma::recoger_informe_de_fallo(dir.path(), registro), QString());
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--fallo") == 0)
        return fallar(argv[2], QFile::decodeName(argv[3]));
    QCoreApplication app(argc, argv);
    PruebaPlataforma prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "prueba_plataforma.moc"
