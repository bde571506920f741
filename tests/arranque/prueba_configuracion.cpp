#include "arranque/configuracion.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace lanzador;

namespace {

void escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A packaged tree: <raiz>/app/lanzador with app/_internal.
Ubicacion empaquetado(const QString &raiz)
{
    QDir().mkpath(raiz + "/app/_internal");
    return _detectar_ubicacion(raiz + "/app");
}

// A development tree: <raiz>/escritorio, the executable elsewhere with a mark.
Ubicacion desarrollo(const QString &raiz)
{
    QDir().mkpath(raiz + "/escritorio");
    QDir().mkpath(raiz + "/build/bin");
    escribir(raiz + "/build/bin/" + MARCA_DESARROLLO, (raiz + "/escritorio\n").toUtf8());
    return _detectar_ubicacion(raiz + "/build/bin");
}

// What Notepad writes for "Unicode" (UTF-16 LE) and "Unicode big endian".
QByteArray utf16(const QString &texto, bool little_endian)
{
    QStringEncoder codificador(little_endian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    return (little_endian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + QByteArray(codificador(texto));
}

} // namespace

class PruebaConfiguracion : public QObject
{
    Q_OBJECT

private slots:
    void validar_url_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptada");
        QTest::newRow("ip y puerto") << "http://192.168.1.10:5000" << true;
        QTest::newRow("https sin puerto") << "https://10.0.0.5" << true;
        QTest::newRow("puerto no numerico") << "http://127.0.0.1:abc" << true;
        QTest::newRow("ruta con blancos") << "http://host:5000/mi app/x y" << true;
        QTest::newRow("barra final") << "http://host:5000/" << true;
        QTest::newRow("interrogacion en el host") << "http://host?x=1" << true;
        QTest::newRow("arroba en el host") << "http://u:p@host" << true;
        QTest::newRow("vacia") << "" << false;
        QTest::newRow("ftp") << "ftp://x" << false;
        QTest::newRow("esquema en mayusculas") << "HTTP://HOST:5000" << false;
        QTest::newRow("solo esquema") << "http://" << false;
        QTest::newRow("host vacio") << "http:///x" << false;
        QTest::newRow("blanco antes de la barra") << "http://host :5000" << false;
        QTest::newRow("tabulador en el host") << "http://ho\tst" << false;
        QTest::newRow("blanco unicode en el host") << QString("http://ho") + QChar(0x2003) + "st" << false;
        QTest::newRow("espacio duro en el host") << QString("http://ho") + QChar(0x00A0) + "st" << false;
        QTest::newRow("sin esquema") << "192.168.1.10:5000" << false;
        QTest::newRow("blanco delante") << " http://host" << false;
        QTest::newRow("salto de linea al final") << "http://host\n" << false;
    }
    void validar_url()
    {
        QFETCH(QString, texto);
        QFETCH(bool, aceptada);
        QCOMPARE(_validar_url(texto), aceptada);
    }

    // The check by hand answers as the regular expression does, white space
    // of every kind included, on many short texts near the edges.
    void validar_url_como_la_expresion()
    {
        const QRegularExpression patron(
            QRegularExpression::anchoredPattern(QStringLiteral("https?://[^/\\s]+(:[0-9]+)?(/.*)?")),
            QRegularExpression::UseUnicodePropertiesOption);
        const QStringList comienzos{"http://", "https://", "http:/", "HTTP://", "https:", "", "ftp://"};
        const QList<char32_t> piezas{
            'a', 'Z', '0', '9', ':', '/', '?', '#', '@', '.', ' ', '\t', '\n', '\r', '\v', '\f',
            0x1C, 0x1F, 0x85, 0xA0, 0x1680, 0x180E, 0x2000, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F,
            0x3000, 0xFEFF, 0xF1, 0x1F600};
        QRandomGenerator azar(20261218);
        for (int vuelta = 0; vuelta < 100000; ++vuelta) {
            QString texto = comienzos.at(azar.bounded(int(comienzos.size())));
            const int largo = azar.bounded(7);
            for (int i = 0; i < largo; ++i) {
                const char32_t c = piezas.at(azar.bounded(int(piezas.size())));
                texto += QString::fromUcs4(&c, 1);
            }
            const bool esperado = !texto.isEmpty() && patron.match(texto).hasMatch();
            if (_validar_url(texto) != esperado)
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(esperado).arg(QString::fromLatin1(texto.toUtf8().toPercentEncoding()))));
        }
    }

    // Time in proportion to the line: a 10 MB line is checked at once.
    void validar_url_linea_enorme_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptada");
        const QString largo(10 * 1000 * 1000, QLatin1Char('a'));
        QTest::newRow("host enorme") << "http://" + largo << true;
        QTest::newRow("host enorme con un blanco al final") << "http://" + largo + " " << false;
        QTest::newRow("ruta enorme") << "http://host/" + largo << true;
        QTest::newRow("sin esquema") << largo << false;
        QTest::newRow("blancos sin fin") << "http://h" + QString(10 * 1000 * 1000, QLatin1Char(' ')) << false;
    }
    void validar_url_linea_enorme()
    {
        QFETCH(QString, texto);
        QFETCH(bool, aceptada);
        QCOMPARE(_validar_url(texto), aceptada);
    }

    void direccion_sin_clave_data()
    {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("mostrada");
        QTest::newRow("usuario y clave") << "http://usuario:clave@host:5000" << "http://usuario:***@host:5000";
        QTest::newRow("con ruta") << "https://u:c@10.0.0.5/app/x" << "https://u:***@10.0.0.5/app/x";
        QTest::newRow("arroba en la clave") << "http://u:c@d@host" << "http://u:***@host";
        QTest::newRow("arroba y dos puntos en la ruta") << "http://host:5000/a:b@c" << "http://host:5000/a:b@c";
        QTest::newRow("solo usuario") << "http://usuario@host:5000" << "http://usuario@host:5000";
        QTest::newRow("clave vacia") << "http://usuario:@host" << "http://usuario:@host";
        QTest::newRow("sin credenciales") << "http://127.0.0.1:5000" << "http://127.0.0.1:5000";
    }
    void direccion_sin_clave()
    {
        QFETCH(QString, direccion);
        QFETCH(QString, mostrada);
        QCOMPARE(_direccion_sin_clave(direccion), mostrada);
    }

    void normalizar_url_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("salida");
        QTest::newRow("sin barra") << "http://host:5000" << "http://host:5000";
        QTest::newRow("una barra") << "http://host:5000/" << "http://host:5000";
        QTest::newRow("varias barras") << "http://host:5000///" << "http://host:5000";
        QTest::newRow("con ruta") << "http://host:5000/app/" << "http://host:5000/app";
        QTest::newRow("mayusculas intactas") << "http://HOST:5000/App/" << "http://HOST:5000/App";
    }
    void normalizar_url()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, salida);
        QCOMPARE(_normalizar_url(entrada), salida);
    }

    void leer_servidor_txt_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("esperado"); // null: no value
        QTest::newRow("una linea") << QByteArray("http://192.168.1.10:5000") << "http://192.168.1.10:5000";
        QTest::newRow("comentario, blanco y dos direcciones")
            << QByteArray("# servidor de la oficina\n\n   http://192.168.1.10:5000/  \nhttp://otro:1\n")
            << "http://192.168.1.10:5000/";
        QTest::newRow("comentario sangrado") << QByteArray("   # nota\nhttp://a:1") << "http://a:1";
        QTest::newRow("solo comentarios y blancos") << QByteArray("# uno\n\n   \n\t# dos\n") << QString();
        QTest::newRow("vacio") << QByteArray() << QString();
        QTest::newRow("CRLF") << QByteArray("# x\r\n\r\nhttp://a:1\r\nhttp://b:2\r\n") << "http://a:1";
        QTest::newRow("CR suelto") << QByteArray("# x\r\rhttp://a:1\rhttp://b:2") << "http://a:1";
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBFhttp://a:1\n") << "http://a:1";
        QTest::newRow("BOM y comentario") << QByteArray("\xEF\xBB\xBF# x\nhttp://a:1\n") << "http://a:1";
        QTest::newRow("malformada se devuelve tal cual") << QByteArray("  ftp://x  \n") << "ftp://x";
        QTest::newRow("bytes no UTF-8 tras la direccion") << QByteArray("http://a:1\n\xff\xfe\n") << "http://a:1";
        QTest::newRow("UTF-8 valido no ASCII") << QByteArray("# cami\xc3\xb3n\nhttp://a:1") << "http://a:1";
        QTest::newRow("UTF-8 valido en la direccion")
            << QByteArray("http://cami\xc3\xb3n:1/\xe2\x82\xac") << QString::fromUtf8("http://cami\u00f3n:1/\u20ac");
        const QString notepad = QString::fromUtf8("# oficina de Pe\u00f1a\r\n\r\n  http://192.168.1.10:5000/  \r\n");
        QTest::newRow("UTF-16 LE con BOM") << utf16(notepad, true) << "http://192.168.1.10:5000/";
        QTest::newRow("UTF-16 BE con BOM") << utf16(notepad, false) << "http://192.168.1.10:5000/";
        QTest::newRow("UTF-16 con solo comentarios") << utf16("# nada\r\n", true) << QString();
        QTest::newRow("UTF-16 cortado a medias") << utf16(notepad, true).chopped(1) << "http://192.168.1.10:5000/";
        QTest::newRow("Windows-1252") << QByteArray("# oficina de Pe\xf1" "a\r\nhttp://192.168.1.10:5000\r\n")
                                      << "http://192.168.1.10:5000";
        // 0x80 to 0x9F are not Latin-1 in Windows-1252.
        QTest::newRow("Windows-1252 en la direccion") << QByteArray("http://caf\xe9:1/\x80\x96\x9f")
                                                      << QString::fromUtf8("http://caf\u00e9:1/\u20ac\u2013\u0178");
    }
    void leer_servidor_txt()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, esperado);
        QTemporaryDir tmp;
        const Ubicacion u = empaquetado(tmp.path());
        escribir(tmp.path() + "/app/servidor.txt", contenido);
        const auto linea = _leer_servidor_txt(u);
        if (esperado.isNull()) {
            QVERIFY(!linea.has_value());
        } else {
            QVERIFY(linea.has_value());
            QCOMPARE(*linea, esperado);
        }
    }

    void leer_servidor_txt_sin_fichero()
    {
        QTemporaryDir tmp;
        QVERIFY(!_leer_servidor_txt(empaquetado(tmp.path())).has_value());
        // A folder named like the file is not a file.
        QDir().mkpath(tmp.path() + "/app/servidor.txt");
        QVERIFY(!_leer_servidor_txt(empaquetado(tmp.path())).has_value());
    }

    void leer_servidor_txt_desarrollo()
    {
        // In the development layout the file lies at the project root.
        QTemporaryDir tmp;
        const Ubicacion u = desarrollo(tmp.path());
        escribir(tmp.path() + "/servidor.txt", "http://raiz:1\n");
        escribir(tmp.path() + "/escritorio/servidor.txt", "http://escritorio:1\n");
        QCOMPARE(_leer_servidor_txt(u).value_or(QString()), QString("http://raiz:1"));
    }

    void leer_version_json_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<QString>("version");
        QTest::newRow("texto con otros miembros") << QByteArray(R"({"version": "2.3.1", "canal": "estable", "n": 3})") << "2.3.1";
        QTest::newRow("texto vacio") << QByteArray(R"({"version": ""})") << "";
        QTest::newRow("numero entero") << QByteArray(R"({"version": 2})") << "2";
        QTest::newRow("numero decimal") << QByteArray(R"({"version": 1.5})") << "1.5";
        QTest::newRow("booleano") << QByteArray(R"({"version": true})") << "dev";
        QTest::newRow("nulo") << QByteArray(R"({"version": null})") << "dev";
        QTest::newRow("objeto") << QByteArray(R"({"version": {"a": 1}})") << "dev";
        QTest::newRow("lista") << QByteArray(R"(["2.3.1"])") << "dev";
        QTest::newRow("sin version") << QByteArray(R"({"nombre": "x"})") << "dev";
        QTest::newRow("JSON invalido") << QByteArray(R"({"version": )") << "dev";
        QTest::newRow("vacio") << QByteArray() << "dev";
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF{\"version\": \"1.0\"}") << "1.0";
        QTest::newRow("Windows-1252") << QByteArray("{\"version\": \"1.0 Pe\xf1" "a\"}") << QString::fromUtf8("1.0 Pe\u00f1a");
        QTest::newRow("UTF-16 LE con BOM") << utf16(R"({"version": "2.3.1"})", true) << "2.3.1";
        QTest::newRow("UTF-16 BE con BOM") << utf16(R"({"version": "2.3.1"})", false) << "2.3.1";
    }
    void leer_version_json()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(QString, version);
        QTemporaryDir tmp;
        const Ubicacion u = empaquetado(tmp.path());
        escribir(tmp.path() + "/app/version.json", contenido);
        const QJsonObject objeto = _leer_version_json(u);
        QVERIFY(objeto.contains("version"));
        QCOMPARE(_texto_version(objeto), version);
    }

    void leer_version_json_devuelve_el_objeto()
    {
        QTemporaryDir tmp;
        const Ubicacion u = empaquetado(tmp.path());
        QCOMPARE(_texto_version(_leer_version_json(u)), QString("dev"));
        escribir(tmp.path() + "/app/version.json", R"({"version": "2.3.1", "canal": "estable"})");
        const QJsonObject objeto = _leer_version_json(u);
        QCOMPARE(objeto.value("canal").toString(), QString("estable"));
        QDir().mkpath(tmp.path() + "/otra/_internal");
        QDir().mkpath(tmp.path() + "/otra/version.json");
        QCOMPARE(_leer_version_json(_detectar_ubicacion(tmp.path() + "/otra")),
                 QJsonObject({{"version", "dev"}}));
    }

    void detectar_ubicacion()
    {
        QTemporaryDir tmp;
        const Ubicacion p = empaquetado(tmp.path());
        QVERIFY(p.empaquetado);
        QCOMPARE(p.carpeta_propia, tmp.path() + "/app/_internal");
        QCOMPARE(_carpeta_distribuible(p), tmp.path() + "/app");

        const Ubicacion d = desarrollo(tmp.path());
        QVERIFY(!d.empaquetado);
        QCOMPARE(d.carpeta_propia, tmp.path() + "/escritorio");
        QCOMPARE(_carpeta_distribuible(d), tmp.path());

        // A mark naming a folder that does not exist, or no mark and no
        // _internal: packaged, with the executable's folder as distribution.
        QDir().mkpath(tmp.path() + "/suelto");
        escribir(tmp.path() + "/suelto/" + MARCA_DESARROLLO, (tmp.path() + "/no-existe\n").toUtf8());
        const Ubicacion s = _detectar_ubicacion(tmp.path() + "/suelto");
        QVERIFY(s.empaquetado);
        QCOMPARE(_carpeta_distribuible(s), tmp.path() + "/suelto");

        // _internal wins over a mark.
        QDir().mkpath(tmp.path() + "/suelto/_internal");
        escribir(tmp.path() + "/suelto/" + MARCA_DESARROLLO, (tmp.path() + "/escritorio\n").toUtf8());
        QVERIFY(_detectar_ubicacion(tmp.path() + "/suelto").empaquetado);
    }

    void buscar_recurso_empaquetado_data()
    {
        QTest::addColumn<QStringList>("presentes");  // relative to <raiz>/app
        QTest::addColumn<QString>("esperado");       // relative to <raiz>/app, empty: none
        const QString rel = "static/images/Logo.ico";
        QTest::newRow("en _internal y junto al ejecutable")
            << QStringList{"_internal/" + rel, rel} << "_internal/" + rel;
        QTest::newRow("solo junto al ejecutable") << QStringList{rel} << rel;
        QTest::newRow("nombre suelto en _internal") << QStringList{"_internal/Logo.ico"} << "_internal/Logo.ico";
        QTest::newRow("relativa gana al nombre suelto")
            << QStringList{"_internal/Logo.ico", rel} << rel;
        QTest::newRow("nombre suelto junto al ejecutable no cuenta") << QStringList{"Logo.ico"} << QString();
        QTest::newRow("ninguno") << QStringList{} << QString();
    }
    void buscar_recurso_empaquetado()
    {
        QFETCH(QStringList, presentes);
        QFETCH(QString, esperado);
        QTemporaryDir tmp;
        const Ubicacion u = empaquetado(tmp.path());
        for (const QString &p : presentes)
            escribir(tmp.path() + "/app/" + p, "x");
        const auto ruta = _ruta_icono(u);
        if (esperado.isEmpty())
            QVERIFY(!ruta.has_value());
        else
            QCOMPARE(ruta.value_or(QString()), tmp.path() + "/app/" + esperado);
    }

    void buscar_recurso_desarrollo_data()
    {
        QTest::addColumn<QStringList>("presentes");  // relative to the project root
        QTest::addColumn<QString>("esperado");
        const QString rel = "static/images/Logo.jpeg";
        QTest::newRow("en la raiz del proyecto") << QStringList{rel, "escritorio/Logo.jpeg"} << rel;
        QTest::newRow("solo en escritorio") << QStringList{"escritorio/Logo.jpeg"} << "escritorio/Logo.jpeg";
        QTest::newRow("en escritorio/static no cuenta") << QStringList{"escritorio/" + rel} << QString();
        QTest::newRow("ninguno") << QStringList{} << QString();
    }
    void buscar_recurso_desarrollo()
    {
        QFETCH(QStringList, presentes);
        QFETCH(QString, esperado);
        QTemporaryDir tmp;
        const Ubicacion u = desarrollo(tmp.path());
        for (const QString &p : presentes)
            escribir(tmp.path() + "/" + p, "x");
        const auto ruta = _ruta_logo(u);
        if (esperado.isEmpty())
            QVERIFY(!ruta.has_value());
        else
            QCOMPARE(ruta.value_or(QString()), tmp.path() + "/" + esperado);
    }
};

QTEST_GUILESS_MAIN(PruebaConfiguracion)
#include "prueba_configuracion.moc"
