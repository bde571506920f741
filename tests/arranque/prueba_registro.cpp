// The log file: its lines, its bound, what it never holds, and a folder it
// cannot write to, with real files in a temporary folder.
#include "arranque/globales.h"
#include "arranque/registro.h"
#include "arranque/traza.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace lanzador;

namespace {

Q_LOGGING_CATEGORY(ajena, "qt.ajena")

const QDateTime MOMENTO(QDate(2026, 12, 18), QTime(23, 5, 9, 42));

QStringList _lineas(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}

// What reaches the handler that was in place before the log: the console.
QStringList recibidos;
void _capturar(QtMsgType, const QMessageLogContext &, const QString &mensaje)
{
    recibidos << mensaje;
}

// The immutable flag (chattr +i): not even root may add to the folder.
bool _inmutable(const QString &ruta, bool si)
{
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int banderas = 0;
    bool hecho = ::ioctl(fd, FS_IOC_GETFLAGS, &banderas) == 0;
    if (hecho) {
        banderas = si ? (banderas | FS_IMMUTABLE_FL) : (banderas & ~FS_IMMUTABLE_FL);
        hecho = ::ioctl(fd, FS_IOC_SETFLAGS, &banderas) == 0;
    }
    ::close(fd);
    return hecho;
}

} // namespace

class PruebaRegistro : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineas_del_lanzador();
    void rota_sin_pasar_del_tope();
    void repeticiones_en_una_linea();
    void repeticiones_sueltas();
    void rotacion_conserva_el_inicio();
    void carpeta_aplazada();
    void texto_para_registro_data();
    void texto_para_registro();
    void direccion_para_registro_data();
    void direccion_para_registro();
    void carpeta_que_no_se_puede_escribir_data();
    void carpeta_que_no_se_puede_escribir();

private:
    QString m_inmutable;
};

void PruebaRegistro::init()
{
    recibidos.clear();
}

void PruebaRegistro::cleanup()
{
    if (!m_inmutable.isEmpty())
        _inmutable(m_inmutable, false);
    m_inmutable.clear();
    QLoggingCategory::setFilterRules(QString());
}

// Console lines, the launcher's own categories (the trace once turned on),
// and nothing of anybody else's; all of it still reaches the console.
void PruebaRegistro::lineas_del_lanzador()
{
    QTemporaryDir tmp;
    const QtMessageHandler previo = qInstallMessageHandler(_capturar);
    const QString carpeta = _carpeta_registro(tmp.path());
    QCOMPARE(carpeta, tmp.path() + QStringLiteral("/registro"));
    {
        RegistroInstalado registro(carpeta, [] { return MOMENTO; });
        _consola(QStringLiteral("Servidor: http://ana:***@127.0.0.1:5000   Version: dev"));
        qCWarning(registro_cat) << "Descarga fallida";
        qCCritical(registro_cat).noquote() << "El servidor no responde: http://ana:clave@10.0.0.1:5000";
        qCInfo(traza) << "apagada";
        QLoggingCategory::setFilterRules(QStringLiteral("lanzador.traza=true"));
        qCInfo(traza).noquote() << "ventana mostrada";
        qCWarning(ajena) << "de Qt";
        qWarning() << "sin categoria";
    }
    qCWarning(registro_cat) << "ya sin registro";
    qInstallMessageHandler(previo);

    QCOMPARE(_lineas(carpeta + QStringLiteral("/lanzador.log")),
             QStringList({
                 QStringLiteral("2026-12-18 23:05:09.042 [lanzador] Servidor: http://ana:***@127.0.0.1:5000   Version: dev"),
                 QStringLiteral("2026-12-18 23:05:09.042 AVISO lanzador.registro: Descarga fallida"),
                 QStringLiteral("2026-12-18 23:05:09.042 ERROR lanzador.registro: El servidor no responde: http://ana:***@10.0.0.1:5000"),
                 QStringLiteral("2026-12-18 23:05:09.042 INFO lanzador.traza: ventana mostrada"),
             }));
    QCOMPARE(recibidos, QStringList({QStringLiteral("Descarga fallida"),
                                     QStringLiteral("El servidor no responde: http://ana:clave@10.0.0.1:5000"),
                                     QStringLiteral("ventana mostrada"), QStringLiteral("de Qt"),
                                     QStringLiteral("sin categoria"), QStringLiteral("ya sin registro")}));
}

// At the real size and count: three files at most, none over the size, and
// together the latest lines in the order they were written.
void PruebaRegistro::rota_sin_pasar_del_tope()
{
    QTemporaryDir tmp;
    Registro registro(tmp.path(), [] { return MOMENTO; });
    const QString relleno = QStringLiteral("relleno ").repeated(25);
    const int total = 4 * TAMANO_MAXIMO_REGISTRO / 230;
    for (int i = 0; i < total; ++i)
        QVERIFY(registro.escribir(QStringLiteral("linea %1 ").arg(i, 6, 10, QLatin1Char('0')) + relleno));

    const QString base = tmp.path() + QStringLiteral("/lanzador.log");
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("lanzador.log"), QStringLiteral("lanzador.log.1"),
                          QStringLiteral("lanzador.log.2")}));
    QStringList todas;
    for (const QString &ruta : {base + QStringLiteral(".2"), base + QStringLiteral(".1"), base}) {
        QVERIFY(QFileInfo(ruta).size() <= TAMANO_MAXIMO_REGISTRO);
        todas << _lineas(ruta);
    }
    QVERIFY(QFileInfo(base + QStringLiteral(".2")).size() > TAMANO_MAXIMO_REGISTRO - 300);
    QVERIFY(todas.size() > 2 * TAMANO_MAXIMO_REGISTRO / 230);
    const int primera = total - todas.size();
    for (int i = 0; i < todas.size(); ++i)
        QVERIFY2(todas.at(i).contains(QStringLiteral(" linea %1 ").arg(primera + i, 6, 10, QLatin1Char('0'))),
                 qPrintable(todas.at(i).left(60)));
}

// A page that has the bridge refuse it 30,000 times leaves one line and a
// count, not 30,000 lines that would rotate the start out of the log.
void PruebaRegistro::repeticiones_en_una_linea()
{
    QTemporaryDir tmp;
    const QtMessageHandler previo = qInstallMessageHandler(_capturar);
    {
        RegistroInstalado registro(tmp.path(), [] { return MOMENTO; });
        _consola_inicio(QStringLiteral("Servidor: http://127.0.0.1:5000   Version: dev"));
        for (int i = 0; i < 30000; ++i)
            qCWarning(registro_cat).noquote() << "Llamada al puente rechazada: leerFirmado de una ruta ajena";
        qCWarning(registro_cat).noquote() << "Renderizador terminado";
    }
    qInstallMessageHandler(previo);
    const QString aviso = QStringLiteral("2026-12-18 23:05:09.042 AVISO lanzador.registro: ");
    QCOMPARE(_lineas(tmp.path() + QStringLiteral("/lanzador.log")),
             QStringList({
                 QStringLiteral("2026-12-18 23:05:09.042 [lanzador] Servidor: http://127.0.0.1:5000   Version: dev"),
                 aviso + QStringLiteral("Llamada al puente rechazada: leerFirmado de una ruta ajena"),
                 aviso + QStringLiteral("Llamada al puente rechazada: leerFirmado de una ruta ajena (repetido 29999 veces)"),
                 aviso + QStringLiteral("Renderizador terminado"),
             }));
    // The console still saw every one.
    QCOMPARE(recibidos.size(), 30001);
}

// A count is written when another line comes, once a minute while the
// flood goes on, and at the end; a single repeat is just the line again.
void PruebaRegistro::repeticiones_sueltas()
{
    QTemporaryDir tmp;
    QDateTime ahora = MOMENTO;
    const auto en = [](const QDateTime &t, const QString &texto) {
        return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + texto;
    };
    {
        Registro registro(tmp.path(), [&ahora] { return ahora; });
        QVERIFY(registro.escribir(QStringLiteral("uno")));
        ahora = ahora.addSecs(1);
        QVERIFY(registro.escribir(QStringLiteral("uno")));
        QVERIFY(registro.escribir(QStringLiteral("dos")));
        for (int i = 0; i < 5; ++i) {
            ahora = ahora.addSecs(15);
            QVERIFY(registro.escribir(QStringLiteral("dos")));
        }
        QVERIFY(registro.escribir(QStringLiteral("dos")));
        QVERIFY(registro.escribir(QStringLiteral("dos")));
    }
    const QDateTime t1 = MOMENTO.addSecs(1);
    QCOMPARE(_lineas(tmp.path() + QStringLiteral("/lanzador.log")),
             QStringList({en(MOMENTO, "uno"), en(t1, "uno"), en(t1, "dos"),
                          en(t1.addSecs(75), "dos (repetido 5 veces)"),
                          en(t1.addSecs(75), "dos (repetido 2 veces)")}));
}

// Every file that a rotation begins starts with the session's start line,
// and still keeps to its size.
void PruebaRegistro::rotacion_conserva_el_inicio()
{
    QTemporaryDir tmp;
    constexpr qint64 tamano = 4096;
    Registro registro(tmp.path(), [] { return MOMENTO; }, tamano, 3);
    QVERIFY(registro.escribir(QStringLiteral("antes del inicio")));
    QVERIFY(registro.escribir_inicio(QStringLiteral("[lanzador] Servidor: http://127.0.0.1:5000   Version: dev")));
    const QString inicio = QStringLiteral("2026-12-18 23:05:09.042 [lanzador] Servidor: http://127.0.0.1:5000   Version: dev");
    for (int i = 0; i < 300; ++i)
        QVERIFY(registro.escribir(QStringLiteral("linea %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(60, 'x')));

    const QString base = tmp.path() + QStringLiteral("/lanzador.log");
    QStringList eventos;
    for (const QString &ruta : {base + QStringLiteral(".2"), base + QStringLiteral(".1"), base}) {
        QVERIFY(QFileInfo(ruta).size() <= tamano);
        QStringList lineas = _lineas(ruta);
        QVERIFY(lineas.size() > 2);
        QCOMPARE(lineas.takeFirst(), inicio);
        QVERIFY(!lineas.contains(inicio));
        eventos << lineas;
    }
    // The events themselves are the latest, in order, none twice.
    QVERIFY(eventos.last().contains(QStringLiteral(" linea 0299 ")));
    for (int i = 1; i < eventos.size(); ++i)
        QCOMPARE(eventos.at(i).mid(24, 10).mid(6).toInt(), eventos.at(i - 1).mid(24, 10).mid(6).toInt() + 1);
}

// Until the start may touch the storage, a missing folder is not made and
// the lines wait; then they land first, in order. A folder that is there
// already takes them at once.
void PruebaRegistro::carpeta_aplazada()
{
    QTemporaryDir tmp;
    const QString carpeta = tmp.path() + QStringLiteral("/NOVARRA/webengine/registro");
    Registro registro(carpeta, [] { return MOMENTO; });
    registro.aplazar_carpeta();
    QVERIFY(!registro.escribir(QStringLiteral("[lanzador] Servidor: http://127.0.0.1:5000   Version: dev")));
    QVERIFY(!registro.escribir(QStringLiteral("AVISO lanzador.registro: antes")));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/NOVARRA")));
    registro.permitir_carpeta();
    QVERIFY(registro.escribir(QStringLiteral("AVISO lanzador.registro: despues")));
    QCOMPARE(_lineas(registro.ruta()),
             QStringList({QStringLiteral("2026-12-18 23:05:09.042 [lanzador] Servidor: http://127.0.0.1:5000   Version: dev"),
                          QStringLiteral("2026-12-18 23:05:09.042 AVISO lanzador.registro: antes"),
                          QStringLiteral("2026-12-18 23:05:09.042 AVISO lanzador.registro: despues")}));

    Registro otra_vez(carpeta, [] { return MOMENTO; });
    otra_vez.aplazar_carpeta();
    QVERIFY(otra_vez.escribir(QStringLiteral("AVISO lanzador.registro: ya hay carpeta")));
    QCOMPARE(_lineas(registro.ruta()).size(), 4);
}

void PruebaRegistro::texto_para_registro_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("esperado");
    const QString pdf = QString::fromLatin1(QByteArray(3000, '\x25').toBase64());
    QTest::newRow("sin nada que ocultar") << "Descarga fallida: informe.pdf" << "Descarga fallida: informe.pdf";
    QTest::newRow("clave en una direccion")
        << "Servidor: http://ana:s3creta@10.0.0.1:5000/app" << "Servidor: http://ana:***@10.0.0.1:5000/app";
    QTest::newRow("clave con arroba") << "https://ana:a@b@host/x" << "https://ana:***@host/x";
    QTest::newRow("usuario sin clave") << "http://ana@host:5000/x" << "http://ana@host:5000/x";
    QTest::newRow("puerto sin usuario") << "http://host:5000/x@y" << "http://host:5000/x@y";
    QTest::newRow("dos direcciones")
        << "de http://a:1@h1 a HTTP://b:2@h2:80" << "de http://a:***@h1 a HTTP://b:***@h2:80";
    QTest::newRow("datos de una pagina") << "leido " + pdf + " fin" << "leido [datos omitidos] fin";
    QTest::newRow("base64 corto") << "id QUJDRA==" << "id QUJDRA==";
    QTest::newRow("saltos de linea") << "una\ndos\r\ntres\u2028cuatro" << "una dos  tres cuatro";
    QTest::newRow("demasiado largo") << QStringLiteral("palabra ").repeated(400)
                                     << QStringLiteral("palabra ").repeated(250) + "...";
}

void PruebaRegistro::texto_para_registro()
{
    QFETCH(QString, texto);
    QFETCH(QString, esperado);
    QCOMPARE(_texto_para_registro(texto), esperado);
}

void PruebaRegistro::direccion_para_registro_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("sencilla") << QUrl("http://127.0.0.1:5000/panel") << "http://127.0.0.1:5000/panel";
    QTest::newRow("con clave") << QUrl("http://ana:s3creta@127.0.0.1:5000/") << "http://ana:***@127.0.0.1:5000/";
    QTest::newRow("formulario en la consulta")
        << QUrl("http://127.0.0.1:5000/buscar?dni=12345678Z#r") << "http://127.0.0.1:5000/buscar";
    QTest::newRow("vacia") << QUrl() << "";
}

void PruebaRegistro::direccion_para_registro()
{
    QFETCH(QUrl, url);
    QFETCH(QString, esperado);
    QCOMPARE(_direccion_para_registro(url), esperado);
}

void PruebaRegistro::carpeta_que_no_se_puede_escribir_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("bajo un fichero") << "fichero";
    QTest::newRow("el log es una carpeta") << "carpeta";
    QTest::newRow("carpeta inmutable") << "inmutable";
}

// The line is lost and that is all: the call returns, the messages still
// reach the console, and the log writes again once it can.
void PruebaRegistro::carpeta_que_no_se_puede_escribir()
{
    QFETCH(QString, caso);
    QTemporaryDir tmp;
    QString carpeta = tmp.path() + QStringLiteral("/registro");
    if (caso == QLatin1String("fichero")) {
        QFile tapon(tmp.path() + QStringLiteral("/tapon"));
        QVERIFY(tapon.open(QIODevice::WriteOnly));
        carpeta = tapon.fileName() + QStringLiteral("/registro");
    } else if (caso == QLatin1String("carpeta")) {
        QVERIFY(QDir().mkpath(carpeta + QStringLiteral("/lanzador.log")));
    } else {
        QVERIFY(QDir().mkpath(carpeta));
        if (!_inmutable(carpeta, true))
            QSKIP("El sistema de ficheros no admite la marca de inmutable");
        m_inmutable = carpeta;
    }

    const QtMessageHandler previo = qInstallMessageHandler(_capturar);
    {
        RegistroInstalado registro(carpeta);
        QVERIFY(!registro.registro().escribir(QStringLiteral("perdida")));
        _consola(QStringLiteral("Cache purgada (epoch 1)"));
        qCWarning(registro_cat) << "sigue";
    }
    qInstallMessageHandler(previo);
    QCOMPARE(recibidos, QStringList{QStringLiteral("sigue")});
    QVERIFY(!QFile::exists(carpeta + QStringLiteral("/lanzador.log")) || QFileInfo(carpeta + QStringLiteral("/lanzador.log")).isDir());

    if (caso == QLatin1String("inmutable")) {
        QVERIFY(_inmutable(carpeta, false));
        m_inmutable.clear();
        Registro registro(carpeta);
        QVERIFY(registro.escribir(QStringLiteral("otra vez")));
        QCOMPARE(_lineas(registro.ruta()).size(), 1);
    }
}

QTEST_GUILESS_MAIN(PruebaRegistro)
#include "prueba_registro.moc"
