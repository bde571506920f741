// The once-per-epoch purge of the web storage folder, over real folders.
#include "arranque/almacen.h"
#include "arranque/ajustes.h"
#include "util/disco_lleno.h"
#include "util/paginas.h"
#include "ventana/recuerdos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QStringList ICONOS = {"close_dark.svg", "close_dark_hover.svg", "close_light.svg", "close_light_hover.svg"};
const QByteArray LINEA_PURGA = "[lanzador] Cache purgada (epoch 1)\n";

// What the process writes to standard output while it lives.
class CapturaSalida
{
public:
    CapturaSalida()
    {
        archivo_.open();
        std::fflush(stdout);
        copia_ = ::dup(STDOUT_FILENO);
        ::dup2(archivo_.handle(), STDOUT_FILENO);
    }
    ~CapturaSalida() { restaurar(); }
    QByteArray texto()
    {
        restaurar();
        QFile f(archivo_.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void restaurar()
    {
        if (copia_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(copia_, STDOUT_FILENO);
        ::close(copia_);
        copia_ = -1;
    }
    QTemporaryFile archivo_;
    int copia_ = -1;
};

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Points LOCALAPPDATA at a fresh folder for one test and back afterwards.
struct LocalAppData {
    QTemporaryDir tmp;
    QByteArray antes = qgetenv("LOCALAPPDATA");
    bool estaba = qEnvironmentVariableIsSet("LOCALAPPDATA");
    LocalAppData() { qputenv("LOCALAPPDATA", tmp.path().toUtf8()); }
    ~LocalAppData()
    {
        if (estaba)
            qputenv("LOCALAPPDATA", antes);
        else
            qunsetenv("LOCALAPPDATA");
    }
};

} // namespace

class PruebaAlmacen : public QObject
{
    Q_OBJECT

private slots:
    void purga_segun_la_marca_data()
    {
        // marca: the marker's bytes; null for none, "<carpeta>" for a folder
        // of that name. datos/cache: whether those folders exist before.
        QTest::addColumn<QByteArray>("marca");
        QTest::addColumn<bool>("datos");
        QTest::addColumn<bool>("cache");
        QTest::addColumn<bool>("purga");
        QTest::newRow("primer arranque") << QByteArray() << false << false << true;
        QTest::newRow("sin marca") << QByteArray() << true << true << true;
        QTest::newRow("1") << QByteArray("1") << true << true << false;
        QTest::newRow("1 con salto de linea") << QByteArray("1\r\n") << true << true << false;
        QTest::newRow("1 entre blancos") << QByteArray(" \t1  \n") << true << true << false;
        QTest::newRow("2, de un lanzador mas nuevo") << QByteArray("2") << true << true << true;
        QTest::newRow("01") << QByteArray("01") << true << true << true;
        QTest::newRow("1.0") << QByteArray("1.0") << true << true << true;
        QTest::newRow("vacia") << QByteArray("") << true << true << true;
        QTest::newRow("1 tras una marca de orden") << QByteArray("\xEF\xBB\xBF" "1") << true << true << true;
        QTest::newRow("UTF-8 invalido") << QByteArray("1\xff") << true << true << true;
        QTest::newRow("UTF-8 invalido que parece 1") << QByteArray("\xc0\xb1") << true << true << true;
        QTest::newRow("sin data, con cache") << QByteArray("0") << false << true << true;
        QTest::newRow("carpeta cache_epoch.txt") << QByteArray("<carpeta>") << true << true << true;
    }
    void purga_segun_la_marca()
    {
        QFETCH(QByteArray, marca);
        QFETCH(bool, datos);
        QFETCH(bool, cache);
        QFETCH(bool, purga);
        LocalAppData local;
        const QString almacen = _storage();
        QCOMPARE(almacen, local.tmp.path() + "/NOVARRA/webengine");
        const bool carpeta = marca == "<carpeta>";
        const bool hay_almacen = !marca.isNull() || datos || cache;
        if (hay_almacen)
            for (const QString &i : ICONOS)
                escribir(almacen + "/" + i, "<svg/>");
        if (carpeta)
            QVERIFY(QDir().mkpath(almacen + "/cache_epoch.txt/dentro"));
        else if (!marca.isNull())
            escribir(almacen + "/cache_epoch.txt", marca);
        if (datos)
            escribir(almacen + "/data/Local Storage/leveldb/000003.log", "datos");
        if (cache)
            escribir(almacen + "/cache/Cache/Cache_Data/index", "cache");

        QByteArray consola;
        {
            CapturaSalida captura;
            // A folder at the marker's name takes no marker: the log says so.
            if (carpeta)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Marca de la cache sin guardar")));
            _purgar_cache_si_toca(_storage());
            consola = captura.texto();
        }

        QCOMPARE(consola, purga ? LINEA_PURGA : QByteArray());
        QCOMPARE(QFileInfo::exists(almacen + "/data"), datos && !purga);
        QCOMPARE(QFileInfo::exists(almacen + "/cache"), cache && !purga);
        if (hay_almacen)
            for (const QString &i : ICONOS)
                QCOMPARE(leer_fichero(almacen + "/" + i), QByteArray("<svg/>"));
        if (carpeta)
            QVERIFY(QFileInfo(almacen + "/cache_epoch.txt/dentro").isDir());
        else
            QCOMPARE(leer_fichero(almacen + "/cache_epoch.txt"), purga ? QByteArray("1") : marca);
    }

    void los_recuerdos_sobreviven_a_la_purga()
    {
        // What the launcher remembers (zoom, screen) is no web data.
        LocalAppData local;
        const QString almacen = _storage();
        const QByteArray recuerdos = R"({"version": 1, "zoom": {"127.0.0.1:5000": {"factor": 1.5, "usado": 7}}})" "\n";
        escribir(almacen + "/" + FICHERO_RECUERDOS, recuerdos);
        escribir(almacen + "/cache_epoch.txt", "2");
        escribir(almacen + "/data/Local Storage/leveldb/000003.log", "datos");
        {
            CapturaSalida captura;
            _purgar_cache_si_toca(almacen);
            QCOMPARE(captura.texto(), LINEA_PURGA);
        }
        QVERIFY(!QFileInfo::exists(almacen + "/data"));
        QCOMPARE(leer_fichero(almacen + "/" + FICHERO_RECUERDOS), recuerdos);
    }

    void una_marca_ilegible_purga_cada_vez()
    {
        LocalAppData local;
        QVERIFY(QDir().mkpath(_storage() + "/cache_epoch.txt"));
        for (int arranque = 0; arranque < 2; ++arranque) {
            escribir(_storage() + "/data/x", "x");
            CapturaSalida captura;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Marca de la cache sin guardar")));
            _purgar_cache_si_toca(_storage());
            QCOMPARE(captura.texto(), LINEA_PURGA);
            QVERIFY(!QFileInfo::exists(_storage() + "/data"));
        }
        // Once written, the marker stops the purge.
        QVERIFY(QDir(_storage() + "/cache_epoch.txt").removeRecursively());
        {
            CapturaSalida primera;
            _purgar_cache_si_toca(_storage());
            QCOMPARE(primera.texto(), LINEA_PURGA);
        }
        escribir(_storage() + "/data/x", "x");
        CapturaSalida captura;
        _purgar_cache_si_toca(_storage());
        QCOMPARE(captura.texto(), QByteArray());
        QVERIFY(QFileInfo::exists(_storage() + "/data/x"));
    }

    void marca_en_disco_lleno()
    {
        DiscoLleno disco;
        if (!disco.valido())
            QSKIP(qPrintable(disco.razon()));
        LocalAppData local;
        qputenv("LOCALAPPDATA", disco.ruta().toUtf8());
        const QString almacen = _storage();
        QVERIFY(QDir().mkpath(almacen + "/data/Local Storage"));
        QVERIFY(disco.llenar());

        // A first start: the purge runs; the marker cannot be written, and
        // none is left (no empty one, nothing half written beside it), and
        // the log says why the next start purges again.
        {
            CapturaSalida captura;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^Marca de la cache sin guardar, el proximo arranque purgara otra vez: No se ha podido .*cache_epoch.txt")));
            _purgar_cache_si_toca(almacen);
            QCOMPARE(captura.texto(), LINEA_PURGA);
        }
        QVERIFY(!QFileInfo::exists(almacen + "/data"));
        QCOMPARE(QDir(almacen).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        // With room again, one more purge records the epoch, and it stops.
        disco.vaciar();
        QVERIFY(QDir().mkpath(almacen + "/data/Local Storage"));
        {
            CapturaSalida captura;
            _purgar_cache_si_toca(almacen);
            QCOMPARE(captura.texto(), LINEA_PURGA);
        }
        QCOMPARE(leer_fichero(almacen + "/cache_epoch.txt"), QByteArray("1"));
        escribir(almacen + "/data/x", "x");
        CapturaSalida captura;
        _purgar_cache_si_toca(almacen);
        QCOMPARE(captura.texto(), QByteArray());
        QVERIFY(QFileInfo::exists(almacen + "/data/x"));
    }

    void sin_localappdata_usa_la_carpeta_personal()
    {
        LocalAppData local;
        qputenv("LOCALAPPDATA", "");
        QCOMPARE(_storage(), QDir::homePath() + "/NOVARRA/webengine");
        qunsetenv("LOCALAPPDATA");
        QCOMPARE(_storage(), QDir::homePath() + "/NOVARRA/webengine");
    }

    void los_enlaces_se_quitan_sin_seguirlos()
    {
        LocalAppData local;
        const QString almacen = _storage();
        const QString fuera = local.tmp.path() + "/fuera";
        escribir(fuera + "/perfil/importante.txt", "no tocar");
        escribir(fuera + "/suelto.txt", "no tocar");
        QVERIFY(QDir().mkpath(almacen));
        escribir(almacen + "/cache_epoch.txt", "0");
        // data itself is a link to a folder outside; cache holds links that
        // lead outside, to a folder and to a file, and a broken one.
        QVERIFY(QFile::link(fuera + "/perfil", almacen + "/data"));
        escribir(almacen + "/cache/propio.bin", "x");
        QVERIFY(QFile::link(fuera, almacen + "/cache/a_carpeta"));
        QVERIFY(QDir().mkpath(almacen + "/cache/sub"));
        QVERIFY(QFile::link(fuera + "/suelto.txt", almacen + "/cache/sub/a_fichero"));
        QVERIFY(QFile::link(fuera + "/no_existe", almacen + "/cache/roto"));

        CapturaSalida captura;
        _purgar_cache_si_toca(_storage());
        QCOMPARE(captura.texto(), LINEA_PURGA);

        QVERIFY(!QFileInfo(almacen + "/data").isSymLink());
        QVERIFY(!QFileInfo::exists(almacen + "/data"));
        QVERIFY(!QFileInfo::exists(almacen + "/cache"));
        QVERIFY(!QFileInfo(almacen + "/cache").isSymLink());
        QCOMPARE(leer_fichero(fuera + "/perfil/importante.txt"), QByteArray("no tocar"));
        QCOMPARE(leer_fichero(fuera + "/suelto.txt"), QByteArray("no tocar"));
        QCOMPARE(leer_fichero(almacen + "/cache_epoch.txt"), QByteArray("1"));
    }

    void ruta_con_sustituto_suelto()
    {
        // A name that is not valid Unicode (on Windows the variable is UTF-16
        // and may hold half a surrogate pair) is no reason to end the program.
        LocalAppData local;
        escribir(local.tmp.path() + "/vecino/x.txt", "no tocar");
        _eliminar_sin_seguir_enlaces(local.tmp.path() + "/datos" + QChar(0xD800));
        QCOMPARE(leer_fichero(local.tmp.path() + "/vecino/x.txt"), QByteArray("no tocar"));
    }
};

QTEST_GUILESS_MAIN(PruebaAlmacen)
#include "prueba_almacen.moc"
