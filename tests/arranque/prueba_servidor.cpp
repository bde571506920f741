#include "arranque/configuracion.h"
#include "arranque/servidor.h"
#include "plataforma/plataforma.h"
#include "util/servidores_prueba.h"

#include "compat_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace lanzador;
using namespace lanzador::pruebas;

Q_DECLARE_METATYPE(lanzador::pruebas::ServidorLento::Guion)

namespace {

const QByteArray LINEA_ARRANQUE = "[lanzador] Arrancando KELDOR.exe en segundo plano...\n";

QString programa_falso()
{
    return QStringLiteral(LANZADOR_BIN "/falso_keldor");
}

QSet<int> estandar_abiertos()
{
    QSet<int> abiertos;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            abiertos.insert(fd);
    }
    return abiertos;
}

void crear_fichero(const QString &ruta, const QByteArray &contenido = {})
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile fichero(ruta);
    QVERIFY(fichero.open(QIODevice::WriteOnly));
    fichero.write(contenido);
}

// A packaged tree in a temporary folder: <base>/padre/app is the launcher's
// folder (with _internal); the stand-in server program can be put at any
// place under <base> as KELDOR.exe, with its settings beside it. Whatever
// server process the tree's program recorded is stopped at the end.
class Arbol
{
public:
    Arbol()
    {
        QDir().mkpath(carpeta_ejecutable() + QStringLiteral("/_internal"));
    }

    ~Arbol()
    {
        if (const auto registro = leer_registro()) {
            const auto pid = static_cast<pid_t>(registro->value(QStringLiteral("pid")).toInteger());
            if (pid > 0)
                ::kill(pid, SIGTERM);
        }
    }

    QString base() const { return m_dir.path(); }
    QString carpeta_ejecutable() const { return m_dir.filePath(QStringLiteral("padre/app")); }
    Ubicacion ubicacion() const { return _detectar_ubicacion(carpeta_ejecutable()); }

    // Copies the stand-in to <base>/<carpeta>/KELDOR.exe.
    bool poner_programa(const QString &carpeta, const QJsonObject &ajustes = {})
    {
        m_carpeta_programa = QDir::cleanPath(m_dir.filePath(carpeta));
        QDir().mkpath(m_carpeta_programa);
        const QString destino = ruta_programa();
        if (!QFile::copy(programa_falso(), destino))
            return false;
        QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(m_carpeta_programa + QStringLiteral("/falso_keldor.json"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QJsonDocument(ajustes).toJson());
        return true;
    }

    QString carpeta_programa() const { return m_carpeta_programa; }
    QString ruta_programa() const { return m_carpeta_programa + QStringLiteral("/KELDOR.exe"); }

    std::optional<QJsonObject> leer_registro() const
    {
        if (m_carpeta_programa.isEmpty())
            return std::nullopt;
        QFile fichero(m_carpeta_programa + QStringLiteral("/falso_keldor.registro.json"));
        if (!fichero.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QJsonDocument::fromJson(fichero.readAll()).object();
    }

private:
    QTemporaryDir m_dir;
    QString m_carpeta_programa;
};

QSet<int> descriptores(const QJsonObject &registro)
{
    QSet<int> fds;
    for (const QJsonValue &d : registro.value(QStringLiteral("descriptores")).toArray())
        fds.insert(d.toObject().value(QStringLiteral("fd")).toInt());
    return fds;
}

// The launcher's side of a start, in a process of its own: the test can then
// watch the server program outlive it. Holds a file and a pipe open without
// close-on-exec, which the server program must not receive.
int como_lanzador(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    const int fichero = ::open("/dev/null", O_RDONLY);
    int tubo[2];
    const int con_tubo = ::pipe(tubo);
    Q_UNUSED(fichero);
    Q_UNUSED(con_tubo);

    QCoreApplication app(argc, argv);
    const Ubicacion u = _detectar_ubicacion(QString::fromLocal8Bit(argv[2]));
    const bool respondio = _esperar_servidor(QByteArray(argv[4]).toDouble(),
                                             QByteArray(argv[5]).toDouble(),
                                             QString::fromLocal8Bit(argv[3]), u);
    return respondio ? 0 : 1;
}

// QtHttpServer changed these calls in 6.8: the demo server's shim covers
// them for both.
void poner_cabecera(QHttpServerResponse &respuesta, const QByteArray &nombre, const QByteArray &valor)
{
    demo::compat::anadirCabecera(respuesta, nombre, valor);
}

bool hay_cabecera(const QHttpServerRequest &peticion, const char *nombre)
{
    return !demo::compat::valoresCabecera(peticion, nombre).isEmpty();
}

// Listens on 127.0.0.1 (any free port when 0); answers the port, or 0.
quint16 escuchar(QHttpServer &servidor, quint16 puerto = 0)
{
    auto *tcp = new QTcpServer(&servidor);
    if (!tcp->listen(QHostAddress::LocalHost, puerto)) {
        delete tcp;
        return 0;
    }
    if (!demo::compat::enlazar(servidor, tcp))
        return 0;
    return tcp->serverPort();
}

struct Lanzamiento {
    int codigo = -1;
    QByteArray salida;
    qint64 pid = 0;
    qint64 ms = 0;
};

} // namespace

class PruebaServidor : public QObject
{
    Q_OBJECT

private:
    QString url(const QString &ruta) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_puerto).arg(ruta);
    }

    void anotar(const QHttpServerRequest &peticion)
    {
        m_peticiones << QStringLiteral("%1 %2").arg(metodo(peticion), peticion.url().path());
    }

    static QString metodo(const QHttpServerRequest &peticion)
    {
        switch (peticion.method()) {
        case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
        case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
        default: return QStringLiteral("OTRO");
        }
    }

    // Runs the launcher's side in a child process of its own process group,
    // its standard output going to a file, with the event loop running (the
    // loopback servers of this process must keep answering).
    void lanzar(const QString &carpeta_ejecutable, const QString &direccion, double timeout,
                Lanzamiento &resultado)
    {
        QTemporaryDir dir;
        const QString salida = dir.filePath(QStringLiteral("salida.txt"));
        QProcess proceso;
        proceso.setProgram(QCoreApplication::applicationFilePath());
        proceso.setArguments({QStringLiteral("--como-lanzador"), carpeta_ejecutable, direccion,
                              QString::number(timeout), QStringLiteral("0.1")});
        proceso.setStandardOutputFile(salida);
        proceso.setStandardInputFile(QProcess::nullDevice());
        proceso.setChildProcessModifier([] { ::setpgid(0, 0); });
        QSignalSpy terminado(&proceso, &QProcess::finished);
        QElapsedTimer reloj;
        reloj.start();
        proceso.start();
        QVERIFY2(proceso.waitForStarted(), qPrintable(proceso.errorString()));
        resultado.pid = proceso.processId();
        QVERIFY(terminado.wait(120000));
        resultado.ms = reloj.elapsed();
        QCOMPARE(proceso.exitStatus(), QProcess::NormalExit);
        resultado.codigo = proceso.exitCode();
        QFile fichero(salida);
        QVERIFY(fichero.open(QIODevice::ReadOnly));
        resultado.salida = fichero.readAll();
    }

    QHttpServer m_http;
    quint16 m_puerto = 0;
    quint16 m_puerto_cerrado = 0;
    QStringList m_peticiones;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(programa_falso()).isExecutable(), qPrintable(programa_falso()));

        using Estado = QHttpServerResponder::StatusCode;
        auto estado = [this](Estado codigo) {
            return [this, codigo](const QHttpServerRequest &p) {
                anotar(p);
                return QHttpServerResponse(codigo);
            };
        };
        auto salto = [this](const QByteArray &destino) {
            return [this, destino](const QHttpServerRequest &p) {
                anotar(p);
                QHttpServerResponse r(Estado::Found);
                poner_cabecera(r, "Location", destino);
                return r;
            };
        };
        m_http.route(QStringLiteral("/"), estado(Estado::Ok));
        m_http.route(QStringLiteral("/ok"), estado(Estado::Ok));
        m_http.route(QStringLiteral("/vacio"), estado(Estado::NoContent));
        m_http.route(QStringLiteral("/503"), estado(Estado::ServiceUnavailable));
        m_http.route(QStringLiteral("/401"), [this](const QHttpServerRequest &p) {
            anotar(p);
            QHttpServerResponse r(Estado::Unauthorized);
            poner_cabecera(r, "WWW-Authenticate", "Basic realm=\"keldor\"");
            return r;
        });
        m_http.route(QStringLiteral("/salto1"), salto("/salto2"));
        m_http.route(QStringLiteral("/salto2"), salto("/login"));
        m_http.route(QStringLiteral("/login"), estado(Estado::Ok));
        m_http.route(QStringLiteral("/salto-a-404"), salto("/no-existe"));
        m_http.route(QStringLiteral("/bucle"), salto("/bucle"));
        // /cadena?n=N answers after N redirects in a row.
        m_http.route(QStringLiteral("/cadena"), [this](const QHttpServerRequest &p) {
            anotar(p);
            const int n = p.query().queryItemValue(QStringLiteral("n")).toInt();
            if (n <= 0)
                return QHttpServerResponse(Estado::Ok);
            QHttpServerResponse r(Estado::Found);
            poner_cabecera(r, "Location", "/cadena?n=" + QByteArray::number(n - 1));
            return r;
        });
        m_http.route(QStringLiteral("/salto-con-credenciales"), [this](const QHttpServerRequest &p) {
            anotar(p);
            QHttpServerResponse r(Estado::Found);
            poner_cabecera(r, "Location", url(QStringLiteral("/credenciales")).replace(
                                              QLatin1String("//"), QLatin1String("//usuario:clave@")).toUtf8());
            return r;
        });
        // A session cookie handed out on the way must not come back.
        m_http.route(QStringLiteral("/galleta"), [this](const QHttpServerRequest &p) {
            anotar(p);
            QHttpServerResponse r(Estado::Found);
            poner_cabecera(r, "Location", "/galleta2");
            poner_cabecera(r, "Set-Cookie", "sesion=1; Path=/");
            return r;
        });
        m_http.route(QStringLiteral("/galleta2"), [this](const QHttpServerRequest &p) {
            anotar(p);
            return QHttpServerResponse(!hay_cabecera(p, "Cookie") ? Estado::Ok : Estado::Forbidden);
        });
        // Lets in whoever brings credentials: the probe must never get 200.
        m_http.route(QStringLiteral("/credenciales"), [this](const QHttpServerRequest &p) {
            anotar(p);
            if (hay_cabecera(p, "Authorization"))
                return QHttpServerResponse(Estado::Ok);
            QHttpServerResponse r(Estado::Unauthorized);
            poner_cabecera(r, "WWW-Authenticate", "Basic realm=\"keldor\"");
            return r;
        });
        m_puerto = escuchar(m_http);
        QVERIFY(m_puerto != 0);
        m_puerto_cerrado = servidores_puerto_libre();
        QVERIFY(m_puerto_cerrado != 0);
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    }

    void es_localhost_data()
    {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("local");
        QTest::newRow("vacia") << QString(QLatin1String("")) << false;
        QTest::newRow("nula") << QString() << false;
        QTest::newRow("localhost") << "http://localhost:5000" << true;
        QTest::newRow("mayusculas") << "http://LOCALHOST:5000" << true;
        QTest::newRow("https") << "https://localhost" << true;
        QTest::newRow("prefijo de otro nombre") << "http://localhostserver:80" << true;
        QTest::newRow("marca en la ruta") << "http://192.168.1.10:5000/a//localhost" << true;
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:5000" << true;
        QTest::newRow("127.0.0.10") << "http://127.0.0.10:5000" << true;
        QTest::newRow("127.0.0.2") << "http://127.0.0.2:5000" << false;
        QTest::newRow("0.0.0.0") << "http://0.0.0.0:5000" << false;
        QTest::newRow("[::1]") << "http://[::1]:5000" << true;
        QTest::newRow("puerto no numerico") << "http://127.0.0.1:abc" << true;
        QTest::newRow("remota") << "http://192.168.1.10:5000" << false;
        QTest::newRow("sin barras") << "localhost:5000" << false;
    }

    void es_localhost()
    {
        QFETCH(QString, direccion);
        QFETCH(bool, local);
        QCOMPARE(_es_localhost(direccion), local);
    }

    void ping_data()
    {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("alcanzable");
        // %1: the answering server's port; %2: a port nothing listens on.
        QTest::newRow("200") << "http://127.0.0.1:%1/ok" << true;
        QTest::newRow("sin ruta") << "http://127.0.0.1:%1" << true;
        QTest::newRow("204") << "http://127.0.0.1:%1/vacio" << true;
        QTest::newRow("redirecciones hasta un 200") << "http://127.0.0.1:%1/salto1" << true;
        QTest::newRow("redireccion hasta un 404") << "http://127.0.0.1:%1/salto-a-404" << false;
        QTest::newRow("redirecciones sin fin") << "http://127.0.0.1:%1/bucle" << false;
        QTest::newRow("10 redirecciones") << "http://127.0.0.1:%1/cadena?n=10" << true;
        QTest::newRow("11 redirecciones") << "http://127.0.0.1:%1/cadena?n=11" << false;
        QTest::newRow("401") << "http://127.0.0.1:%1/401" << false;
        QTest::newRow("404") << "http://127.0.0.1:%1/no-existe" << false;
        QTest::newRow("503") << "http://127.0.0.1:%1/503" << false;
        QTest::newRow("galleta no devuelta") << "http://127.0.0.1:%1/galleta" << true;
        QTest::newRow("credenciales no enviadas") << "http://usuario:clave@127.0.0.1:%1/credenciales" << false;
        QTest::newRow("credenciales de una redireccion no enviadas")
            << "http://127.0.0.1:%1/salto-con-credenciales" << false;
        QTest::newRow("puerto cerrado") << "http://127.0.0.1:%2/ok" << false;
        QTest::newRow("puerto no numerico") << "http://127.0.0.1:abc" << false;
        QTest::newRow("esquema ajeno") << "ftp://127.0.0.1:%1/ok" << false;
    }

    void ping()
    {
        QFETCH(QString, direccion);
        QFETCH(bool, alcanzable);
        direccion.replace(QLatin1String("%1"), QString::number(m_puerto));
        direccion.replace(QLatin1String("%2"), QString::number(m_puerto_cerrado));
        QCOMPARE(_ping_servidor(direccion), alcanzable);
    }

    void ping_es_un_solo_get()
    {
        m_peticiones.clear();
        QVERIFY(_ping_servidor(url(QStringLiteral("/ok"))));
        QCOMPARE(m_peticiones, QStringList{QStringLiteral("GET /ok")});

        m_peticiones.clear();
        QVERIFY(_ping_servidor(url(QStringLiteral("/salto1"))));
        QCOMPARE(m_peticiones, (QStringList{QStringLiteral("GET /salto1"), QStringLiteral("GET /salto2"),
                                            QStringLiteral("GET /login")}));
    }

    void ping_servidor_crudo_data()
    {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<bool>("cerrar");
        QTest::addColumn<bool>("alcanzable");
        QTest::newRow("acepta y nunca responde") << QByteArray() << false << false;
        QTest::newRow("respuesta malformada") << QByteArray("KELDOR\r\n\r\n") << true << false;
        // Only the status counts: a body that never comes does not matter.
        QTest::newRow("200 sin el cuerpo anunciado")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n") << false << true;
        QTest::newRow("503 sin el cuerpo anunciado")
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100000\r\n\r\n") << false << false;
    }

    void ping_servidor_crudo()
    {
        QFETCH(QByteArray, respuesta);
        QFETCH(bool, cerrar);
        QFETCH(bool, alcanzable);
        ServidorCrudo servidor(respuesta, cerrar);
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto != 0);
        QElapsedTimer reloj;
        reloj.start();
        QCOMPARE(_ping_servidor(QStringLiteral("http://127.0.0.1:%1/").arg(puerto)), alcanzable);
        QVERIFY(servidor.conexiones() >= 1);
        // The limit of a wait for data bounds a probe that gets none.
        QVERIFY2(reloj.elapsed() < LIMITE_SONDEO_MS, qPrintable(QString::number(reloj.elapsed())));
    }

    void ping_acotado_data()
    {
        QTest::addColumn<ServidorLento::Guion>("guion");
        ServidorLento::Guion g;

        g = {};
        g.cabeza = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 1000\r\n\r\n";
        g.cuerpo = QByteArray(1000, 'x');
        g.cada_ms = 1000;
        QTest::newRow("503 con un byte de cuerpo por segundo") << g;

        g = {};
        g.cabeza = "HTTP/1.1 404 Not Found\r\nContent-Length: 100000000\r\n\r\n";
        g.cuerpo = QByteArray(100000, 'x');
        g.cada_ms = 200;
        g.trozo = 100;
        QTest::newRow("404 con un Content-Length largo enviado despacio") << g;

        g = {};
        g.cabeza = "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n";
        g.sin_fin = true;
        QTest::newRow("500 con un cuerpo rapido sin fin") << g;

        g = {};
        g.espera_ms = 1900;
        g.cabeza = "HTTP/1.1 302 Found\r\nLocation: /otra\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        g.cerrar = true;
        QTest::newRow("redireccion tras 1.9 s en cada salto") << g;

        g = {};
        g.cuerpo = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        g.cada_ms = 1000;
        QTest::newRow("cabeceras de un byte por segundo") << g;

        g = {};
        g.cabeza = "HTTP/1.1 200 OK\r\nX-Relleno: " + QByteArray(10 * 1024 * 1024, 'a')
                   + "\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("cabecera de 10 MB") << g;
    }

    // However slowly the server answers, one probe ends within its overall
    // limit and the whole wait within its own plus the first and the last
    // probe.
    void ping_acotado()
    {
        QFETCH(ServidorLento::Guion, guion);
        ServidorLento servidor(guion);
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto != 0);
        const QString direccion = QStringLiteral("http://127.0.0.1:%1/").arg(puerto);
        // Room for a loaded machine; the faults measured tens of seconds.
        constexpr qint64 holgura_ms = 1500;

        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(!_ping_servidor(direccion));
        QVERIFY2(reloj.elapsed() <= LIMITE_SONDEO_MS + holgura_ms, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(servidor.peticiones() >= 1);

        Arbol arbol;
        constexpr double total_s = 2.0;
        reloj.restart();
        QVERIFY(!_esperar_servidor(total_s, 0.3, direccion, arbol.ubicacion()));
        const qint64 cota_ms = LIMITE_SONDEO_MS + qint64(total_s * 1000) + LIMITE_SONDEO_MS;
        QVERIFY2(reloj.elapsed() <= cota_ms + holgura_ms, qPrintable(QString::number(reloj.elapsed())));
    }

    // A slow network is waited for phase by phase: a redirect and its
    // target that each take 1.2 s to answer, or a head that comes in pieces
    // 1.2 s apart, take longer in all than any one phase may. A silence
    // twice as long as a phase's limit still ends the probe, before the
    // server would have finished.
    void ping_por_fases_data()
    {
        QTest::addColumn<ServidorLento::Guion>("primero");
        QTest::addColumn<ServidorLento::Guion>("destino");   // the redirect's target, when the first has %1
        QTest::addColumn<bool>("alcanzable");
        ServidorLento::Guion primero;
        ServidorLento::Guion destino;
        ServidorLento::Guion ninguno;

        primero = {};
        primero.espera_ms = 1200;
        primero.cabeza = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%1/login\r\nContent-Length: 0\r\n\r\n";
        destino = {};
        destino.espera_ms = 1200;
        destino.cabeza = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        QTest::newRow("redireccion y destino de 1.2 s cada uno") << primero << destino << true;

        // Pieces of equal size; what follows the empty line is body.
        primero = {};
        primero.cabeza = "HTTP/1.1 200 OK\r\n";
        primero.cuerpo = QByteArray("X-Uno: 1\r\n") + QByteArray("\r\n        ");
        primero.trozo = 10;
        primero.cada_ms = 1200;
        QTest::newRow("cabeza en trozos cada 1.2 s") << primero << ninguno << true;

        primero.trozo = primero.cuerpo.size();
        primero.cada_ms = 2 * LIMITE_DATOS_MS;
        QTest::newRow("cabeza con un silencio del doble del limite") << primero << ninguno << false;
    }
    void ping_por_fases()
    {
        QFETCH(ServidorLento::Guion, primero);
        QFETCH(ServidorLento::Guion, destino);
        QFETCH(bool, alcanzable);
        std::unique_ptr<ServidorLento> segundo;
        if (primero.cabeza.contains("%1")) {
            segundo = std::make_unique<ServidorLento>(destino);
            const quint16 puerto = segundo->escuchar();
            QVERIFY(puerto != 0);
            primero.cabeza.replace("%1", QByteArray::number(puerto));
        }
        ServidorLento servidor(primero);
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto != 0);
        QCOMPARE(_ping_servidor(QStringLiteral("http://127.0.0.1:%1/").arg(puerto)), alcanzable);
        if (segundo)
            QCOMPARE(segundo->peticiones(), 1);
    }

    void ping_procesa_eventos()
    {
        ServidorCrudo mudo;
        const quint16 puerto = mudo.escuchar();
        QVERIFY(puerto != 0);
        int latidos = 0;
        QTimer latido;
        connect(&latido, &QTimer::timeout, this, [&latidos] { ++latidos; });
        latido.start(50);
        QVERIFY(!_ping_servidor(QStringLiteral("http://127.0.0.1:%1/").arg(puerto)));
        QVERIFY2(latidos >= 5, qPrintable(QString::number(latidos)));
    }

    void ping_https_certificado_propio()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        QTemporaryDir dir;
        const auto certificado = servidores_certificado_propio(dir.path());
        if (!certificado)
            QSKIP("the openssl command could not make a certificate");
        ServidorTls servidor(*certificado);
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto != 0);
        const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);

        // The server itself works for a client that trusts its certificate.
        QNetworkAccessManager red;
        QNetworkRequest peticion{QUrl(direccion)};
        QSslConfiguration confianza = QSslConfiguration::defaultConfiguration();
        confianza.setCaCertificates({certificado->certificado});
        peticion.setSslConfiguration(confianza);
        QNetworkReply *control = red.get(peticion);
        QSignalSpy fin(control, &QNetworkReply::finished);
        QVERIFY(fin.wait(10000));
        QCOMPARE(control->error(), QNetworkReply::NoError);
        QCOMPARE(control->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        QVERIFY(!_ping_servidor(direccion));
    }

    // A working server behind an https address that sends the probe on to
    // http is reachable. The test's certificate is trusted for these probes
    // alone, through the probe's TLS seam.
    void ping_https_a_http_data()
    {
        QTest::addColumn<QString>("destino");   // %1: the http server's port
        QTest::addColumn<bool>("alcanzable");
        QTest::newRow("a un 200") << "http://127.0.0.1:%1/ok" << true;
        QTest::newRow("a un 503") << "http://127.0.0.1:%1/503" << false;
        QTest::newRow("con credenciales, que no se envian") << "http://usuario:clave@127.0.0.1:%1/credenciales" << false;
        QTest::newRow("a un esquema ajeno") << "ftp://127.0.0.1:%1/ok" << false;
    }
    void ping_https_a_http()
    {
        QFETCH(QString, destino);
        QFETCH(bool, alcanzable);
        if (!QSslSocket::supportsSsl())
            QSKIP("Qt has no TLS backend here");
        QTemporaryDir dir;
        const auto certificado = servidores_certificado_propio(dir.path());
        if (!certificado)
            QSKIP("the openssl command could not make a certificate");
        ServidorTls servidor(*certificado, nullptr,
                             "HTTP/1.1 302 Found\r\nLocation: " + destino.arg(m_puerto).toUtf8()
                                 + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        const quint16 puerto = servidor.escuchar();
        QVERIFY(puerto != 0);
        const QString direccion = QStringLiteral("https://127.0.0.1:%1/").arg(puerto);

        QSslConfiguration confianza = QSslConfiguration::defaultConfiguration();
        confianza.setCaCertificates({certificado->certificado});
        m_peticiones.clear();
        QCOMPARE(_ping_servidor(direccion, &confianza), alcanzable);
        if (!destino.startsWith(QLatin1String("ftp")))
            QCOMPARE(m_peticiones.size(), 1);
        // Without that trust the same server is never reachable.
        QVERIFY(!_ping_servidor(direccion));
    }

    void localizar_data()
    {
        QTest::addColumn<bool>("empaquetado");
        QTest::addColumn<QStringList>("ficheros");
        QTest::addColumn<QString>("esperado");
        // Packaged: the launcher's folder is padre/app (with _internal).
        // Development: the project root is proyecto, the build's folder
        // build/bin. A trailing "/" makes a folder of that name.
        QTest::newRow("empaquetado: junto al ejecutable")
            << true << QStringList{"padre/app/KELDOR.exe"} << "padre/app/KELDOR.exe";
        QTest::newRow("empaquetado: instalado en una subcarpeta")
            << true << QStringList{"padre/KELDOR.exe"} << "padre/KELDOR.exe";
        QTest::newRow("empaquetado: carpeta ejecutable")
            << true << QStringList{"padre/app/ejecutable/KELDOR.exe"} << "padre/app/ejecutable/KELDOR.exe";
        QTest::newRow("empaquetado: el ejecutable antes que la subcarpeta")
            << true << QStringList{"padre/KELDOR.exe", "padre/app/KELDOR.exe"} << "padre/app/KELDOR.exe";
        QTest::newRow("empaquetado: la subcarpeta antes que ejecutable")
            << true << QStringList{"padre/app/ejecutable/KELDOR.exe", "padre/KELDOR.exe"} << "padre/KELDOR.exe";
        QTest::newRow("empaquetado: una carpeta con ese nombre no vale")
            << true << QStringList{"padre/app/KELDOR.exe/", "padre/KELDOR.exe"} << "padre/KELDOR.exe";
        QTest::newRow("empaquetado: dentro de _internal no se busca")
            << true << QStringList{"padre/app/_internal/KELDOR.exe"} << QString();
        QTest::newRow("empaquetado: en ninguna parte") << true << QStringList{} << QString();
        QTest::newRow("desarrollo: carpeta ejecutable")
            << false << QStringList{"proyecto/ejecutable/KELDOR.exe"} << "proyecto/ejecutable/KELDOR.exe";
        QTest::newRow("desarrollo: raiz del proyecto")
            << false << QStringList{"proyecto/KELDOR.exe"} << "proyecto/KELDOR.exe";
        QTest::newRow("desarrollo: ejecutable antes que la raiz")
            << false << QStringList{"proyecto/KELDOR.exe", "proyecto/ejecutable/KELDOR.exe"}
            << "proyecto/ejecutable/KELDOR.exe";
        QTest::newRow("desarrollo: junto al binario no se busca")
            << false << QStringList{"build/bin/KELDOR.exe"} << QString();
        QTest::newRow("desarrollo: dentro de escritorio no se busca")
            << false << QStringList{"proyecto/escritorio/KELDOR.exe"} << QString();
    }

    void localizar()
    {
        QFETCH(bool, empaquetado);
        QFETCH(QStringList, ficheros);
        QFETCH(QString, esperado);
        QTemporaryDir dir;
        const QDir base(dir.path());
        QString carpeta_ejecutable;
        if (empaquetado) {
            carpeta_ejecutable = base.filePath(QStringLiteral("padre/app"));
            QVERIFY(base.mkpath(QStringLiteral("padre/app/_internal")));
        } else {
            carpeta_ejecutable = base.filePath(QStringLiteral("build/bin"));
            QVERIFY(base.mkpath(QStringLiteral("build/bin")));
            QVERIFY(base.mkpath(QStringLiteral("proyecto/escritorio")));
            crear_fichero(base.filePath(QStringLiteral("build/bin/lanzador.desarrollo")),
                          base.filePath(QStringLiteral("proyecto/escritorio")).toUtf8() + '\n');
        }
        for (const QString &f : ficheros) {
            if (f.endsWith(QLatin1Char('/')))
                QVERIFY(base.mkpath(f));
            else
                crear_fichero(base.filePath(f));
        }
        const Ubicacion u = _detectar_ubicacion(carpeta_ejecutable);
        QCOMPARE(u.empaquetado, empaquetado);

        const auto encontrado = _localizar_servidor(u);
        if (esperado.isEmpty())
            QVERIFY2(!encontrado.has_value(), qPrintable(encontrado.value_or(QString())));
        else
            QCOMPARE(encontrado.value_or(QString()), base.filePath(esperado));
    }

    void localizar_normaliza()
    {
        QTemporaryDir dir;
        const QDir base(dir.path());
        crear_fichero(base.filePath(QStringLiteral("padre/KELDOR.exe")));
        Ubicacion u;
        u.empaquetado = true;
        u.carpeta_ejecutable = base.filePath(QStringLiteral("padre/otra/../app/."));
        u.carpeta_propia = u.carpeta_ejecutable + QStringLiteral("/_internal");
        QCOMPARE(_localizar_servidor(u).value_or(QString()), base.filePath(QStringLiteral("padre/KELDOR.exe")));
    }

    void arrancar_proceso_independiente()
    {
        Arbol arbol;
        // Installed in a subfolder of the folder that holds KELDOR.exe.
        QVERIFY(arbol.poner_programa(QStringLiteral("padre")));
        // Descriptors of the launcher without close-on-exec must not reach it.
        const int fichero = ::open("/dev/null", O_RDONLY);
        QVERIFY(fichero > 2);
        int tubo[2];
        QCOMPARE(::pipe(tubo), 0);

        const bool arrancado = _arrancar_servidor(arbol.ubicacion());
        ::close(fichero);
        ::close(tubo[0]);
        ::close(tubo[1]);
        QVERIFY(arrancado);

        QTRY_VERIFY_WITH_TIMEOUT(arbol.leer_registro().has_value(), 20000);
        const QJsonObject registro = *arbol.leer_registro();
        QCOMPARE(registro.value(QStringLiteral("carpeta")).toString(), arbol.carpeta_programa());
        QCOMPARE(registro.value(QStringLiteral("argumentos")).toArray(), QJsonArray{arbol.ruta_programa()});
        QCOMPARE(descriptores(registro), estandar_abiertos());
        QVERIFY(registro.value(QStringLiteral("grupo")).toInteger() != ::getpgrp());
        QVERIFY(registro.value(QStringLiteral("sesion")).toInteger() != ::getsid(0));
    }

    void arrancar_sin_programa()
    {
        Arbol arbol;
        QVERIFY(!_arrancar_servidor(arbol.ubicacion()));
    }

    void arrancar_programa_que_no_arranca_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<int>("permisos");
        const int lectura = QFile::ReadOwner | QFile::WriteOwner;
        QTest::newRow("sin permiso de ejecucion") << QByteArray("\x7f" "ELF") << lectura;
        QTest::newRow("no es un programa") << QByteArray("KELDOR\n") << (lectura | int(QFile::ExeOwner));
    }

    void arrancar_programa_que_no_arranca()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(int, permisos);
        Arbol arbol;
        const QString ruta = arbol.carpeta_ejecutable() + QStringLiteral("/KELDOR.exe");
        crear_fichero(ruta, contenido);
        QVERIFY(QFile::setPermissions(ruta, QFile::Permissions(permisos)));
        QVERIFY(!_arrancar_servidor(arbol.ubicacion()));
    }

    void iniciar_en_carpeta_inexistente()
    {
        Arbol arbol;
        QVERIFY(arbol.poner_programa(QStringLiteral("padre/app")));
        QVERIFY(!plataforma::iniciar_proceso_independiente(arbol.ruta_programa(),
                                                           arbol.base() + QStringLiteral("/no-existe")));
        // The program never ran, so it recorded nothing.
        QVERIFY(!arbol.leer_registro().has_value());
    }

    void esperar_servidor_que_ya_responde()
    {
        Arbol arbol;
        QVERIFY(arbol.poner_programa(QStringLiteral("padre/app")));
        Lanzamiento l;
        lanzar(arbol.carpeta_ejecutable(), url(QStringLiteral("/ok")), 20, l);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(l.codigo, 0);
        QCOMPARE(l.salida, QByteArray());
        // A start would have been recorded by now: exec had succeeded before
        // the launcher went on. The pause only gives the program time to
        // write, to show that nothing was started.
        QTest::qWait(500);
        QVERIFY(!arbol.leer_registro().has_value());
    }

    void esperar_arranca_el_servidor()
    {
        Arbol arbol;
        const quint16 puerto = servidores_puerto_libre();
        QVERIFY(puerto != 0);
        QVERIFY(arbol.poner_programa(QStringLiteral("padre"),
                                     {{QStringLiteral("puerto"), puerto}, {QStringLiteral("retraso_ms"), 1500}}));
        const QString direccion = QStringLiteral("http://127.0.0.1:%1").arg(puerto);

        Lanzamiento l;
        lanzar(arbol.carpeta_ejecutable(), direccion, 30, l);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(l.codigo, 0);
        QCOMPARE(l.salida, LINEA_ARRANQUE);

        const auto registro = arbol.leer_registro();
        QVERIFY(registro.has_value());
        QCOMPARE(registro->value(QStringLiteral("carpeta")).toString(), arbol.carpeta_programa());
        QCOMPARE(registro->value(QStringLiteral("argumentos")).toArray(), QJsonArray{arbol.ruta_programa()});
        QCOMPARE(descriptores(*registro), (QSet<int>{0, 1, 2}));
        // Neither in the launcher's process group nor in its session.
        QVERIFY(registro->value(QStringLiteral("grupo")).toInteger() != l.pid);
        QVERIFY(registro->value(QStringLiteral("sesion")).toInteger() != ::getsid(0));

        // The launcher is gone; its process group has nobody left, and the
        // server still answers.
        errno = 0;
        QCOMPARE(::kill(static_cast<pid_t>(-l.pid), SIGKILL), -1);
        QCOMPARE(errno, ESRCH);
        QVERIFY(_ping_servidor(direccion));
    }

    void esperar_sin_programa_agota_el_tiempo()
    {
        Arbol arbol;
        Lanzamiento l;
        lanzar(arbol.carpeta_ejecutable(), QStringLiteral("http://127.0.0.1:%1").arg(m_puerto_cerrado), 1.0, l);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(l.codigo, 1);
        QCOMPARE(l.salida, QByteArray());
        QVERIFY2(l.ms >= 1000, qPrintable(QString::number(l.ms)));
    }

    void esperar_remoto_nunca_arranca()
    {
        Arbol arbol;
        QVERIFY(arbol.poner_programa(QStringLiteral("padre/app")));
        // 127.0.0.2 is this machine's loopback, but not local by the marker
        // test: it stands for a remote server that is switched off.
        Lanzamiento l;
        lanzar(arbol.carpeta_ejecutable(), QStringLiteral("http://127.0.0.2:%1").arg(m_puerto_cerrado), 1.0, l);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(l.codigo, 1);
        QCOMPARE(l.salida, QByteArray());
        QVERIFY(!arbol.leer_registro().has_value());
    }

    void esperar_puerto_no_numerico_intenta_arrancar()
    {
        Arbol arbol;
        QVERIFY(arbol.poner_programa(QStringLiteral("padre/app")));
        Lanzamiento l;
        lanzar(arbol.carpeta_ejecutable(), QStringLiteral("http://127.0.0.1:abc"), 1.0, l);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(l.codigo, 1);
        QCOMPARE(l.salida, LINEA_ARRANQUE);
        QTRY_VERIFY_WITH_TIMEOUT(arbol.leer_registro().has_value(), 20000);
    }

    // The pause between probes runs the event loop: a timer far quicker than
    // the pause keeps firing through it (a sleep would let it fire once per
    // pass, about four times in all).
    void esperar_procesa_eventos_en_la_pausa()
    {
        Arbol arbol;
        int latidos = 0;
        QTimer latido;
        connect(&latido, &QTimer::timeout, this, [&latidos] { ++latidos; });
        latido.start(10);
        QVERIFY(!_esperar_servidor(1.0, 0.3, QStringLiteral("http://127.0.0.2:%1").arg(m_puerto_cerrado),
                                   arbol.ubicacion()));
        QVERIFY2(latidos >= 20, qPrintable(QString::number(latidos)));
    }

    void esperar_encuentra_un_servidor_que_llega_despues()
    {
        // No program to start; the server comes up by other means while the
        // wait runs, which it can only see if events keep being processed.
        Arbol arbol;
        const quint16 puerto = servidores_puerto_libre();
        QVERIFY(puerto != 0);
        QHttpServer tardio;
        tardio.route(QStringLiteral("/"), [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::Ok); });
        QTimer::singleShot(600, &tardio, [&tardio, puerto] { escuchar(tardio, puerto); });
        QVERIFY(_esperar_servidor(20, 0.1, QStringLiteral("http://127.0.0.1:%1").arg(puerto), arbol.ubicacion()));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--como-lanzador") == 0)
        return como_lanzador(argc, argv);
    QCoreApplication app(argc, argv);
    PruebaServidor prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "prueba_servidor.moc"
