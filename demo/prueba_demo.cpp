// Drives the built KELDOR demo over real HTTP: the launcher only ever talks
// to it that way, so that is what is worth checking.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int ESPERA_MS = 10000;

struct Respuesta
{
    bool terminada = false;
    int estado = 0;
    QByteArray cuerpo;
    QByteArray tipo;
    QByteArray ubicacion;
    QByteArray cookie;
    QByteArray disposicion;
};

// Starts the server on a port the system picks and returns its base URL,
// read from the line it prints at start-up.
QUrl _arrancar(QProcess &proceso, const QStringList &argumentos, const QString &carpeta)
{
    proceso.setWorkingDirectory(carpeta);
    proceso.start(QStringLiteral(RUTA_SERVIDOR_DEMO), argumentos);
    if (!proceso.waitForStarted(ESPERA_MS))
        return QUrl();
    static const QRegularExpression linea(
        QStringLiteral("^KELDOR demo escuchando en (http://\\S+)$"));
    QByteArray salida;
    while (proceso.waitForReadyRead(ESPERA_MS)) {
        salida += proceso.readAllStandardOutput();
        if (salida.contains('\n'))
            break;
    }
    const auto m = linea.match(QString::fromLatin1(salida).trimmed());
    return m.hasMatch() ? QUrl(m.captured(1)) : QUrl();
}

} // namespace

class PruebaDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void raizSinSesionMuestraAcceso();
    void accesoCreaSesionYSaluda_data();
    void accesoCreaSesionYSaluda();
    void accesoIncompletoRepiteFormulario_data();
    void accesoIncompletoRepiteFormulario();
    void paginasExigenSesion_data();
    void paginasExigenSesion();
    void paginasConSesion_data();
    void paginasConSesion();
    void descargaEsAdjunto();
    void facturaEsUnPdf();
    void rutasPublicas_data();
    void rutasPublicas();
    void salirCierraLaSesion();
    void menuDelUsuario();
    void puertoOcupadoTerminaConError();
    void senalTerminaLimpio();

private:
    Respuesta _pedir(const QString &ruta, const QByteArray &cookie = QByteArray(),
                     const QByteArray *formulario = nullptr) const;
    QByteArray _iniciar_sesion(const QByteArray &formulario) const;

    QTemporaryDir m_carpeta;
    QProcess m_servidor;
    QUrl m_base;
};

void PruebaDemo::initTestCase()
{
    QVERIFY(m_carpeta.isValid());
    // Run from an unrelated folder: the launcher starts it from elsewhere too.
    m_base = _arrancar(m_servidor, {QStringLiteral("--direccion"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--puerto"), QStringLiteral("0")},
                       m_carpeta.path());
    QVERIFY2(m_base.isValid(), m_servidor.readAllStandardError().constData());
    QCOMPARE(m_base.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(m_base.port() > 0);
}

void PruebaDemo::cleanupTestCase()
{
    m_servidor.kill();
    m_servidor.waitForFinished(ESPERA_MS);
}

Respuesta PruebaDemo::_pedir(const QString &ruta, const QByteArray &cookie,
                             const QByteArray *formulario) const
{
    // A manager per request, so no cookie jar carries a session across cases.
    QNetworkAccessManager red;
    red.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest peticion(m_base.resolved(QUrl(ruta)));
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        peticion.setRawHeader("Cookie", cookie);

    QNetworkReply *respuesta = nullptr;
    if (formulario) {
        peticion.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArray("application/x-www-form-urlencoded"));
        respuesta = red.post(peticion, *formulario);
    } else {
        respuesta = red.get(peticion);
    }

    QEventLoop bucle;
    QTimer::singleShot(ESPERA_MS, &bucle, &QEventLoop::quit);
    QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    if (!respuesta->isFinished())
        bucle.exec();

    Respuesta r;
    r.terminada = respuesta->isFinished();
    r.estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.cuerpo = respuesta->readAll();
    r.tipo = respuesta->rawHeader("Content-Type");
    r.ubicacion = respuesta->rawHeader("Location");
    r.cookie = respuesta->rawHeader("Set-Cookie");
    r.disposicion = respuesta->rawHeader("Content-Disposition");
    delete respuesta;
    return r;
}

// Logs in and returns the "keldor_sesion=..." pair to send back.
QByteArray PruebaDemo::_iniciar_sesion(const QByteArray &formulario) const
{
    const Respuesta r = _pedir(QStringLiteral("/login"), QByteArray(), &formulario);
    return r.cookie.left(r.cookie.indexOf(';'));
}

void PruebaDemo::raizSinSesionMuestraAcceso()
{
    const Respuesta r = _pedir(QStringLiteral("/"));
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 200);
    QVERIFY(r.tipo.startsWith("text/html"));
    QVERIFY(r.cuerpo.contains("<title>Acceso - KELDOR</title>"));
    QVERIFY(r.cuerpo.contains("action=\"/login\""));
    QVERIFY(r.cuerpo.contains("name=\"usuario\""));
    QVERIFY(r.cuerpo.contains("name=\"clave\""));
    QVERIFY(r.cuerpo.contains(">Entrar</button>"));
    QVERIFY(!r.cuerpo.contains("Usuario y clave obligatorios"));
    QVERIFY(r.cookie.isEmpty());
}

void PruebaDemo::accesoCreaSesionYSaluda_data()
{
    QTest::addColumn<QByteArray>("formulario");
    QTest::addColumn<QByteArray>("saludo");

    QTest::newRow("simple") << QByteArray("usuario=ana&clave=secreta") << QByteArray("Hola, ana</h1>");
    QTest::newRow("espacios y ampersand") << QByteArray("usuario=Ana+Perez+%26+Cia&clave=x")
                                          << QByteArray("Hola, Ana Perez &amp; Cia</h1>");
    QTest::newRow("html escapado") << QByteArray("usuario=%3Cscript%3Ealert(1)%3C%2Fscript%3E&clave=x")
                                   << QByteArray("Hola, &lt;script&gt;alert(1)&lt;/script&gt;</h1>");
    // The layout is filled in one pass: a user called like a mark stays text.
    QTest::newRow("marca de plantilla") << QByteArray("usuario=%7B%7Bcontenido%7D%7D&clave=x")
                                        << QByteArray("Hola, {{contenido}}</h1>");
}

void PruebaDemo::accesoCreaSesionYSaluda()
{
    QFETCH(QByteArray, formulario);
    QFETCH(QByteArray, saludo);

    const Respuesta acceso = _pedir(QStringLiteral("/login"), QByteArray(), &formulario);
    QVERIFY(acceso.terminada);
    QCOMPARE(acceso.estado, 303);
    QCOMPARE(acceso.ubicacion, QByteArray("/"));
    static const QRegularExpression forma(
        QStringLiteral("^keldor_sesion=[0-9a-f]{64}; Path=/; HttpOnly; SameSite=Lax$"));
    QVERIFY2(forma.match(QString::fromLatin1(acceso.cookie)).hasMatch(), acceso.cookie.constData());

    const Respuesta panel = _pedir(QStringLiteral("/"), acceso.cookie.left(acceso.cookie.indexOf(';')));
    QCOMPARE(panel.estado, 200);
    QVERIFY(panel.cuerpo.contains("<title>Panel - KELDOR</title>"));
    QVERIFY2(panel.cuerpo.contains(saludo), panel.cuerpo.constData());
    QVERIFY(!panel.cuerpo.contains("<script>alert"));
    QVERIFY(panel.cuerpo.contains("id=\"cambiar-tema\""));
}

void PruebaDemo::accesoIncompletoRepiteFormulario_data()
{
    QTest::addColumn<QByteArray>("formulario");

    QTest::newRow("usuario vacio") << QByteArray("usuario=&clave=x");
    QTest::newRow("clave vacia") << QByteArray("usuario=ana&clave=");
    QTest::newRow("usuario de espacios") << QByteArray("usuario=+++&clave=x");
    QTest::newRow("sin campos") << QByteArray();
}

void PruebaDemo::accesoIncompletoRepiteFormulario()
{
    QFETCH(QByteArray, formulario);

    const Respuesta r = _pedir(QStringLiteral("/login"), QByteArray(), &formulario);
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 200);
    QVERIFY(r.cuerpo.contains("<title>Acceso - KELDOR</title>"));
    QVERIFY(r.cuerpo.contains("Usuario y clave obligatorios"));
    QVERIFY(r.cuerpo.contains("action=\"/login\""));
    QVERIFY(r.cookie.isEmpty());
}

void PruebaDemo::paginasExigenSesion_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QByteArray>("cookie");

    const char *rutas[] = {"/ventanas", "/documento?n=1", "/autocierre", "/titulo-largo",
                           "/sin-titulo", "/descarga", "/descarga/informe.txt", "/permisos",
                           "/emergente", "/imprimir", "/imprimir/dialogo", "/imprimir/documento"};
    for (const char *ruta : rutas) {
        QTest::addRow("sin cookie %s", ruta) << QString::fromLatin1(ruta) << QByteArray();
        QTest::addRow("token inventado %s", ruta)
            << QString::fromLatin1(ruta) << QByteArray("keldor_sesion=") + QByteArray(64, 'a');
    }
}

void PruebaDemo::paginasExigenSesion()
{
    QFETCH(QString, ruta);
    QFETCH(QByteArray, cookie);

    const Respuesta r = _pedir(ruta, cookie);
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 303);
    QCOMPARE(r.ubicacion, QByteArray("/"));
    QVERIFY(r.disposicion.isEmpty());
}

void PruebaDemo::paginasConSesion_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("titulo");  // empty: the page must have no <title>
    QTest::addColumn<int>("largoMinimoTitulo");
    QTest::addColumn<QByteArrayList>("contiene");

    QTest::newRow("panel") << "/" << "Panel - KELDOR" << 0
                           << QByteArrayList{"href=\"/ventanas\"", "href=\"/documento?n=1\"",
                                             "href=\"/autocierre\"", "href=\"/titulo-largo\"",
                                             "href=\"/sin-titulo\"", "href=\"/descarga\"",
                                             "href=\"/permisos\"", "href=\"/emergente\"",
                                             "href=\"/factura\"", "href=\"/imprimir\"",
                                             "href=\"/logout\"", ">Salir</a>"};
    QTest::newRow("ventanas") << "/ventanas" << "Ventanas - KELDOR" << 0
                              << QByteArrayList{"id=\"abrir\"", "id=\"enlace-nuevo\" href=\"/documento?n=3\" target=\"_blank\"",
                                                "id=\"lista\"", "src=\"/estatico/ventanas.js\""};
    QTest::newRow("documento") << "/documento?n=7" << "Documento 7 - KELDOR" << 0
                               << QByteArrayList{"href=\"/estatico/icono-documento.png\"",
                                                 "id=\"cerrar\" type=\"button\">Cerrar</button>"};
    QTest::newRow("documento con n raro") << "/documento?n=%3Cb%3E" << "Documento 1 - KELDOR" << 0
                                          << QByteArrayList{"Documento 1"};
    QTest::newRow("autocierre") << "/autocierre?auto=1" << "Autocierre - KELDOR" << 0
                                << QByteArrayList{"id=\"cerrar\"", "src=\"/estatico/autocierre.js\""};
    QTest::newRow("titulo largo") << "/titulo-largo"
                                  << "Informe detallado de ventas por region y trimestre - KELDOR" << 45
                                  << QByteArrayList{};
    QTest::newRow("sin titulo") << "/sin-titulo" << QString() << 0 << QByteArrayList{"Pagina sin titulo"};
    QTest::newRow("descarga") << "/descarga" << "Descarga - KELDOR" << 0
                              << QByteArrayList{"href=\"/descarga/informe.txt\""};
    QTest::newRow("permisos") << "/permisos" << "Permisos - KELDOR" << 0
                              << QByteArrayList{"id=\"res-media\"", "id=\"res-geo\"", "id=\"res-notif\""};
    QTest::newRow("factura") << "/factura" << "Factura F-2026-0042 - KELDOR" << 0
                             << QByteArrayList{"id=\"vista-original\" src=\"/factura.pdf\"",
                                               "id=\"firmar\"", "id=\"recoger\"", "id=\"estado\"",
                                               "src=\"/estatico/factura.js\""};
    QTest::newRow("imprimir") << "/imprimir" << "Imprimir - KELDOR" << 0
                              << QByteArrayList{"id=\"imprimir\" type=\"button\" onclick=\"window.print()\"",
                                                "id=\"abrir-pdf\" href=\"/factura.pdf\"",
                                                "id=\"ir-dialogo\" href=\"/imprimir/dialogo\""};
    QTest::newRow("documento en un dialogo") << "/imprimir/dialogo" << "Albaran en un dialogo - KELDOR" << 0
                                             << QByteArrayList{"id=\"marco\" name=\"documento\" src=\"/imprimir/documento\""};
    QTest::newRow("documento del marco") << "/imprimir/documento" << "Albaran A-2026-0107" << 0
                                         << QByteArrayList{"id=\"imprimir-documento\" type=\"button\" onclick=\"window.print()\""};
    QTest::newRow("emergente") << "/emergente" << "Emergente - KELDOR" << 0
                               << QByteArrayList{"src=\"/estatico/emergente.js\"",
                                                 "id=\"enlace-nuevo\" href=\"/documento?n=98\" target=\"_blank\"",
                                                 "id=\"enlace-normal\" href=\"/documento?n=97\">"};
}

void PruebaDemo::paginasConSesion()
{
    QFETCH(QString, ruta);
    QFETCH(QString, titulo);
    QFETCH(int, largoMinimoTitulo);
    QFETCH(QByteArrayList, contiene);

    const QByteArray sesion = _iniciar_sesion("usuario=ana&clave=x");
    QVERIFY(!sesion.isEmpty());
    const Respuesta r = _pedir(ruta, sesion);
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 200);
    QVERIFY(r.tipo.startsWith("text/html"));
    QVERIFY(r.cuerpo.contains("<link rel=\"icon\""));

    if (titulo.isEmpty()) {
        QVERIFY(!r.cuerpo.contains("<title"));
    } else {
        static const QRegularExpression etiqueta(QStringLiteral("<title>([^<]*)</title>"));
        const QString encontrado = etiqueta.match(QString::fromUtf8(r.cuerpo)).captured(1);
        QCOMPARE(encontrado, titulo);
        QVERIFY(encontrado.size() >= largoMinimoTitulo);
    }
    for (const QByteArray &trozo : contiene)
        QVERIFY2(r.cuerpo.contains(trozo), trozo.constData());
}

void PruebaDemo::descargaEsAdjunto()
{
    const Respuesta r = _pedir(QStringLiteral("/descarga/informe.txt"),
                               _iniciar_sesion("usuario=ana&clave=x"));
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.disposicion, QByteArray("attachment; filename=\"informe.txt\""));
    QVERIFY(r.tipo.startsWith("text/plain"));
    QVERIFY(r.cuerpo.startsWith("KELDOR demo"));
}

void PruebaDemo::facturaEsUnPdf()
{
    QVERIFY(_pedir(QStringLiteral("/factura.pdf"), QByteArray()).estado == 303);
    const Respuesta r = _pedir(QStringLiteral("/factura.pdf"), _iniciar_sesion("usuario=ana&clave=x"));
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, 200);
    QCOMPARE(r.tipo, QByteArray("application/pdf"));
    QVERIFY(r.cuerpo.startsWith("%PDF-1.4\n"));
    QVERIFY(r.cuerpo.endsWith("%%EOF\n"));
    QVERIFY(r.cuerpo.contains("(Factura F-2026-0042) Tj"));
    // The cross-reference table is where the trailer says, and every entry
    // points at the start of its object.
    const QList<QByteArray> cola = r.cuerpo.split('\n');
    const qsizetype xref = cola.at(cola.size() - 3).toLongLong();
    QVERIFY(r.cuerpo.mid(xref).startsWith("xref\n0 7\n"));
    for (int i = 1; i <= 6; ++i) {
        const qsizetype entrada = xref + 9 + 20 * i;
        const qsizetype posicion = r.cuerpo.mid(entrada, 10).toLongLong();
        QVERIFY2(r.cuerpo.mid(posicion).startsWith(QByteArray::number(i) + " 0 obj\n"), qPrintable(QString::number(i)));
    }
}

void PruebaDemo::rutasPublicas_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QByteArray>("tipo");
    QTest::addColumn<QByteArray>("cuerpo");  // empty: not checked

    QTest::newRow("salud") << "/salud" << 200 << QByteArray("text/plain") << QByteArray("ok");
    QTest::newRow("hoja de estilo") << "/estatico/estilo.css" << 200 << QByteArray("text/css") << QByteArray();
    QTest::newRow("tema") << "/estatico/tema.js" << 200 << QByteArray("text/javascript")
                          << QByteArray("// Light or dark theme.");
    QTest::newRow("icono") << "/estatico/icono.png" << 200 << QByteArray("image/png") << QByteArray("\x89PNG");
    QTest::newRow("favicon.ico") << "/favicon.ico" << 200 << QByteArray("image/png") << QByteArray("\x89PNG");
    QTest::newRow("ruta desconocida") << "/no-existe" << 404 << QByteArray("text/html") << QByteArray();
}

void PruebaDemo::rutasPublicas()
{
    QFETCH(QString, ruta);
    QFETCH(int, estado);
    QFETCH(QByteArray, tipo);
    QFETCH(QByteArray, cuerpo);

    const Respuesta r = _pedir(ruta);
    QVERIFY(r.terminada);
    QCOMPARE(r.estado, estado);
    QVERIFY2(r.tipo.startsWith(tipo), r.tipo.constData());
    if (ruta == QLatin1String("/salud"))
        QCOMPARE(r.cuerpo, cuerpo);
    else if (!cuerpo.isEmpty())
        QVERIFY(r.cuerpo.startsWith(cuerpo));
}

void PruebaDemo::salirCierraLaSesion()
{
    const QByteArray primera = _iniciar_sesion("usuario=ana&clave=x");
    const QByteArray segunda = _iniciar_sesion("usuario=ana&clave=x");
    QVERIFY(!primera.isEmpty());
    QVERIFY(primera != segunda);

    const Respuesta salida = _pedir(QStringLiteral("/logout"), primera);
    QCOMPARE(salida.estado, 303);
    QCOMPARE(salida.ubicacion, QByteArray("/"));
    QVERIFY(salida.cookie.startsWith("keldor_sesion=;"));
    QVERIFY(salida.cookie.contains("Max-Age=0"));

    QVERIFY(_pedir(QStringLiteral("/"), primera).cuerpo.contains("<title>Acceso - KELDOR</title>"));
    QCOMPARE(_pedir(QStringLiteral("/ventanas"), primera).estado, 303);
    // Other sessions are untouched.
    QVERIFY(_pedir(QStringLiteral("/"), segunda).cuerpo.contains("<title>Panel - KELDOR</title>"));
}

void PruebaDemo::menuDelUsuario()
{
    const QString ruta = QStringLiteral("/web-permisos/api/menu");
    for (const QByteArray &sin_sesion : {QByteArray(), QByteArray("keldor_sesion=") + QByteArray(64, 'a')}) {
        const Respuesta r = _pedir(ruta, sin_sesion);
        QCOMPARE(r.estado, 401);
        QCOMPARE(QJsonDocument::fromJson(r.cuerpo).object().value(QLatin1String("success")), QJsonValue(false));
    }

    const Respuesta r = _pedir(ruta, _iniciar_sesion("usuario=ana&clave=x"));
    QCOMPARE(r.estado, 200);
    QVERIFY(r.tipo.startsWith("application/json"));
    const QJsonObject menu = QJsonDocument::fromJson(r.cuerpo).object();
    QCOMPARE(menu.value(QLatin1String("success")), QJsonValue(true));

    // What the launcher's bar is shown with: several areas, an options group
    // whose key is an item's title, the three icon sets, colour names,
    // relative and absolute addresses on this server, and scripts.
    const QJsonArray areas = menu.value(QLatin1String("areas")).toArray();
    QVERIFY(areas.size() >= 3);
    QSet<QString> juegos, titulos, claves, urls;
    int scripts = 0, colores = 0;
    for (const QJsonValue &area : areas) {
        for (const QJsonValue &grupo : area[QLatin1String("grupos")].toArray()) {
            const QString nombre = grupo[QLatin1String("nombre")].toString();
            if (nombre.startsWith(QLatin1String("Opciones ")))
                claves << nombre.mid(9);
            for (const QJsonValue &item : grupo[QLatin1String("items")].toArray()) {
                titulos << item[QLatin1String("title")].toString();
                juegos << item[QLatin1String("icon")].toString().section(QLatin1Char(' '), 0, 0);
                if (item[QLatin1String("url")].isString())
                    urls << item[QLatin1String("url")].toString();
                scripts += item[QLatin1String("js")].isString();
                colores += item[QLatin1String("color")].isString();
            }
        }
    }
    QCOMPARE(juegos, (QSet<QString>{QStringLiteral("fas"), QStringLiteral("far"), QStringLiteral("fab")}));
    QVERIFY(!claves.isEmpty());
    QVERIFY(titulos.contains(claves));
    QVERIFY(titulos.contains(QStringLiteral("Salir (ana)")));
    QVERIFY(scripts >= 1);
    QVERIFY(colores >= 5);
    bool relativa = false, absoluta = false;
    for (const QString &url : std::as_const(urls)) {
        relativa |= url.startsWith(QLatin1Char('/'));
        absoluta |= url.startsWith(m_base.toString(QUrl::StripTrailingSlash) + QLatin1Char('/'));
    }
    QVERIFY(relativa && absoluta);
}

void PruebaDemo::puertoOcupadoTerminaConError()
{
    QTcpServer ocupante;
    QVERIFY(ocupante.listen(QHostAddress::LocalHost, 0));

    QProcess segundo;
    const QUrl base = _arrancar(segundo, {QStringLiteral("--puerto"),
                                          QString::number(ocupante.serverPort())},
                                m_carpeta.path());
    QVERIFY(!base.isValid());
    segundo.waitForFinished(ESPERA_MS);  // false if it already ended, which is fine
    QCOMPARE(segundo.state(), QProcess::NotRunning);
    QCOMPARE(segundo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(segundo.exitCode(), 1);
    const QByteArray error = segundo.readAllStandardError();
    QVERIFY2(error.contains("el puerto ya esta en uso"), error.constData());
}

void PruebaDemo::senalTerminaLimpio()
{
#ifdef Q_OS_WIN
    QSKIP("QProcess::terminate() does not reach console programs on Windows");
#else
    QProcess otro;
    QVERIFY(_arrancar(otro, {QStringLiteral("--puerto"), QStringLiteral("0")}, m_carpeta.path())
                .isValid());
    otro.terminate();
    QVERIFY(otro.waitForFinished(ESPERA_MS));
    QCOMPARE(otro.exitStatus(), QProcess::NormalExit);
    QCOMPARE(otro.exitCode(), 0);
#endif
}

QTEST_GUILESS_MAIN(PruebaDemo)
#include "prueba_demo.moc"
