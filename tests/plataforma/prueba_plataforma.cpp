// The POSIX side of the platform layer, on real files and processes.

#include "plataforma/plataforma.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lanzador;

namespace {

bool escribir(const QString &ruta, const QByteArray &datos)
{
    QFile fichero(ruta);
    return fichero.open(QIODevice::WriteOnly) && fichero.write(datos) == datos.size();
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

QTEST_GUILESS_MAIN(PruebaPlataforma)
#include "prueba_plataforma.moc"
