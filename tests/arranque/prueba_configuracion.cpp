#include "arranque/configuracion.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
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
        QTest::newRow("bytes no UTF-8") << QByteArray("http://a:1\n\xff\xfe\n") << QString();
        QTest::newRow("UTF-8 valido no ASCII") << QByteArray("# cami\xc3\xb3n\nhttp://a:1") << "http://a:1";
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
        QTest::newRow("bytes no UTF-8") << QByteArray("{\"version\": \"1.\xff\"}") << "dev";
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
