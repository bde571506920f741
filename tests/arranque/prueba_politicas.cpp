// IT's policies as the start-up reads them, through a registry of the test's
// own: which hive wins, what a wrong value leaves (its default, and a line in
// the support log), and how the drawing is chosen.
#include "arranque/politicas.h"
#include "arranque/registro.h"
#include "plataforma/nombres_politicas.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace lanzador;
using plataforma::ColmenaPolitica;
using plataforma::ValorPolitica;

namespace {

// A registry written as lines "M|U Name Kind Data": Kind S (REG_SZ, the rest
// of the line), D (REG_DWORD), T (another type, its number), E (unreadable,
// the error code).
class RegistroFalso
{
public:
    // Each line needs at least three fields separated by single spaces, because the name and the
    // kind are taken by position. The data may be missing, and then reads as empty text or as 0.
    explicit RegistroFalso(const QStringList &lineas)
    {
        for (const QString &linea : lineas) {
            const QStringList partes = linea.split(QLatin1Char(' '));
            ValorPolitica v;
            // Everything after the third space is kept, further spaces included. "M Servidor S
            // " with four spaces at the end gives a text of three spaces, so a row can test how
            // the launcher treats blanks around a value.
            const QString dato = linea.section(QLatin1Char(' '), 3);
            const QChar clase = partes.at(2).at(0);
            if (clase == QLatin1Char('S')) {
                v.tipo = ValorPolitica::Tipo::Texto;
                v.texto = dato;
            } else if (clase == QLatin1Char('D')) {
                v.tipo = ValorPolitica::Tipo::Numero;
                // toUInt covers the whole REG_DWORD range, up to 4294967295, and gives 0 for data
                // that is not a number.
                v.numero = dato.toUInt();
            } else if (clase == QLatin1Char('T')) {
                v.tipo = ValorPolitica::Tipo::OtroTipo;
                v.detalle = dato.toUInt();
            } else {
                v.tipo = ValorPolitica::Tipo::Ilegible;
                v.detalle = dato.toUInt();
            }
            // The key joins hive and name, as in "M/Servidor", so the same policy can stand in
            // both hives at once. A second line for the same hive and name replaces the first.
            valores_.insert(partes.at(0) + QLatin1Char('/') + partes.at(1), v);
        }
    }
    // The returned function holds a pointer to this object, which must therefore outlive every
    // call to it. A name without a line gives a default-built ValorPolitica, and that is how an
    // unset policy looks to the launcher.
    LectorPolitica lector()
    {
        return [this](ColmenaPolitica colmena, const QString &nombre) {
            return valores_.value((colmena == ColmenaPolitica::Maquina ? QStringLiteral("M/") : QStringLiteral("U/"))
                                  + nombre);
        };
    }

private:
    QHash<QString, ValorPolitica> valores_;
};

// The log's warnings, without their date and time.
QStringList avisos_del_registro(const QString &carpeta)
{
    // A log that cannot be opened gives an empty list, the same result as a log without warnings.
    // The warnings keep the order in which they were written, and the comparison in lectura()
    // depends on that order.
    QFile f(carpeta + QLatin1Char('/') + FICHERO_REGISTRO);
    QStringList avisos;
    if (!f.open(QIODevice::ReadOnly))
        return avisos;
    // The text up to and including this mark is cut off, which leaves only the message, such as
    // "Directiva Servidor de HKLM ignorada: esta vacia". Lines of another level or category do not
    // contain the mark and are skipped.
    const QString marca = QStringLiteral(" AVISO lanzador.registro: ");
    for (const QString &linea : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (linea.contains(marca))
            avisos << linea.section(marca, 1);
    return avisos;
}


// LANZADOR_FUENTES has to be defined as a string literal, since it is joined to the path at
// compile time.
const QString PLANTILLAS = QStringLiteral(LANZADOR_FUENTES "/windows/politicas");

// What a template writes into one registry value: its type and, for a
// REG_DWORD, every number it can write.
struct Escritura {
    // Holds "REG_SZ" or "REG_DWORD" as text, to be compared directly with the table of values the
    // launcher reads.
    QString tipo;
    QSet<quint32> numeros;
};

// What the ADMX writes and names, read with a strict XML reader.
struct Admx {
    // Empty only if the file was opened and read to its end as well-formed XML. Callers check it
    // first, because after a parse error the other fields hold just what was read before it.
    QString error;
    QStringList claves;                 // every key attribute
    QMap<QString, Escritura> valores;   // by value name
    QSet<QString> cadenas;              // $(string.X)
    QSet<QString> presentaciones;       // $(presentation.X)
    QSet<QString> elementos;            // ids of the policies' elements
};

// Sorts the references in one element's attributes into strings and presentations. The pattern is
// anchored at both ends, so an attribute counts only if its whole value is a reference:
// "$(string.X)" adds X to cadenas, while the same text inside a longer value adds nothing.
void _nombrar(const QXmlStreamAttributes &atributos, Admx &a)
{
    static const QRegularExpression referencia(QStringLiteral(R"(^\$\((string|presentation)\.([^)]+)\)$)"));
    for (const QXmlStreamAttribute &atributo : atributos) {
        const QRegularExpressionMatch m = referencia.match(atributo.value().toString());
        if (m.hasMatch())
            (m.captured(1) == QLatin1String("string") ? a.cadenas : a.presentaciones) << m.captured(2);
    }
}

// Goes through the file once, looking only at opening tags. Nesting is not tracked: the two names
// below remember which registry value a later fixed number or text belongs to, so the branches
// rely on the order of the elements in the document.
Admx _leer_admx(const QString &ruta)
{
    Admx a;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        a.error = QStringLiteral("no se abre ") + ruta;
        return a;
    }
    QXmlStreamReader xml(&f);
    QString valor_politica;   // the policy's own valueName (enabled/disabled values)
    QString valor_elemento;   // the element being read (enum items)
    // A parse error also makes atEnd() true, so malformed XML cannot keep the loop running.
    // hasError() after the loop tells that case from a normal end.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes at = xml.attributes();
        // Done for each element before the branches, since a reference can stand on elements that
        // none of them handles.
        _nombrar(at, a);
        const QString nombre = xml.name().toString();
        if (at.hasAttribute(QLatin1String("key")))
            a.claves << at.value(QLatin1String("key")).toString();
        if (nombre == QLatin1String("policy")) {
            valor_politica = at.value(QLatin1String("valueName")).toString();
            // Without this, a fixed number in the new policy could be added to the last value of
            // the policy before it.
            valor_elemento.clear();
        } else if (nombre == QLatin1String("enabledValue") || nombre == QLatin1String("disabledValue")) {
            // Numbers inside these two tags belong to the policy's own value. With valueName="X",
            // an enabled decimal of 1 and a disabled decimal of 0 leave X with the set {0, 1}. A
            // policy without valueName leaves the name empty, and its numbers are skipped.
            valor_elemento = valor_politica;
        } else if (nombre == QLatin1String("text") || nombre == QLatin1String("enum") || nombre == QLatin1String("boolean")
                   || (nombre == QLatin1String("decimal") && at.hasAttribute(QLatin1String("valueName")))) {
            // A decimal with a valueName is an input field and is handled here; one without it is
            // a fixed number and goes to the next branch. An enum records its name now, and the
            // numbers of its items are added as they are met further on.
            a.elementos << at.value(QLatin1String("id")).toString();
            valor_elemento = at.value(QLatin1String("valueName")).toString();
            Escritura &e = a.valores[valor_elemento];
            e.tipo = nombre == QLatin1String("text") ? QStringLiteral("REG_SZ") : QStringLiteral("REG_DWORD");
            if (nombre == QLatin1String("boolean"))
                e.numeros << 0 << 1;
        } else if (nombre == QLatin1String("decimal") && !valor_elemento.isEmpty()) {
            // The set drops repeated numbers, so two items that write the same number count once.
            Escritura &e = a.valores[valor_elemento];
            e.tipo = QStringLiteral("REG_DWORD");
            e.numeros << at.value(QLatin1String("value")).toUInt();
        } else if (nombre == QLatin1String("string") && !valor_elemento.isEmpty()) {
            // A fixed text makes the value REG_SZ, whatever type was noted for it before.
            a.valores[valor_elemento].tipo = QStringLiteral("REG_SZ");
        }
    }
    if (xml.hasError())
        a.error = ruta + QStringLiteral(": ") + xml.errorString();
    return a;
}

// The ids an ADML defines, and the element ids its presentations refer to.
struct Adml {
    QString error;
    QSet<QString> cadenas;
    QSet<QString> presentaciones;
    QSet<QString> referidos;
};

// Collects three sets of ids in one pass. Any element with a refId counts, whatever its name, so
// the kinds of control a presentation may use need not be listed here.
Adml _leer_adml(const QString &ruta)
{
    Adml a;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        a.error = QStringLiteral("no se abre ") + ruta;
        return a;
    }
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes at = xml.attributes();
        if (xml.name() == QLatin1String("string"))
            a.cadenas << at.value(QLatin1String("id")).toString();
        else if (xml.name() == QLatin1String("presentation"))
            a.presentaciones << at.value(QLatin1String("id")).toString();
        else if (at.hasAttribute(QLatin1String("refId")))
            a.referidos << at.value(QLatin1String("refId")).toString();
    }
    if (xml.hasError())
        a.error = ruta + QStringLiteral(": ") + xml.errorString();
    return a;
}

} // namespace

// Qt Test runs each test once for every row that the function of the same name ending in _data
// adds, and QFETCH reads the columns of the current row by name.
class PruebaPoliticas : public QObject
{
    Q_OBJECT

private slots:
    // The first row fixes the defaults that the later ones fall back on: no server, no developer
    // tools, drawing mode 2 and deletion allowed. The warnings are listed in the order the
    // launcher writes them, which need not be the order of the registry lines.
    void lectura_data()
    {
        QTest::addColumn<QStringList>("registro");
        QTest::addColumn<QString>("servidor");   // empty: none
        QTest::addColumn<bool>("herramientas");
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("borrar");
        QTest::addColumn<QStringList>("avisos");

        QTest::newRow("sin directivas") << QStringList{} << QString() << false << 2 << true << QStringList{};
        // Two of the three spaces before the address and both after it reach the launcher, which
        // has to trim them to give the expected text.
        QTest::newRow("todas en HKLM")
            << QStringList{"M Servidor S   http://10.0.0.5:5000/  ", "M HerramientasDesarrollo D 1",
                           "M RenderizadoSoftware D 0", "M BorrarDatosPermitido D 0"}
            << "http://10.0.0.5:5000/" << true << 0 << false << QStringList{};
        QTest::newRow("todas en HKCU")
            << QStringList{"U Servidor S http://u:5000", "U HerramientasDesarrollo D 1",
                           "U RenderizadoSoftware D 1", "U BorrarDatosPermitido D 0"}
            << "http://u:5000" << true << 1 << false << QStringList{};
        // The zeros in HKLM matter here: a 0 there is a set value and beats the 1 in HKCU, rather
        // than counting as missing.
        QTest::newRow("HKLM gana a HKCU")
            << QStringList{"M Servidor S http://m:5000", "U Servidor S http://u:5000",
                           "M HerramientasDesarrollo D 0", "U HerramientasDesarrollo D 1",
                           "M RenderizadoSoftware D 1", "U RenderizadoSoftware D 0",
                           "M BorrarDatosPermitido D 1", "U BorrarDatosPermitido D 0"}
            << "http://m:5000" << false << 1 << true << QStringList{};
        QTest::newRow("tipo equivocado en HKLM: vale HKCU")
            << QStringList{"M RenderizadoSoftware S 1", "U RenderizadoSoftware D 1", "M Servidor D 5",
                           "U Servidor S http://u:5000"}
            << "http://u:5000" << false << 1 << true
            << QStringList{"Directiva Servidor de HKLM ignorada: es REG_DWORD y debe ser REG_SZ",
                           "Directiva RenderizadoSoftware de HKLM ignorada: es REG_SZ y debe ser REG_DWORD"};
        // 4294967295 is the largest REG_DWORD and would be -1 as a signed 32-bit number, so this
        // row also checks that it is compared and logged as unsigned.
        QTest::newRow("fuera de rango: el valor por defecto")
            << QStringList{"M HerramientasDesarrollo D 2", "M RenderizadoSoftware D 3",
                           "U BorrarDatosPermitido D 4294967295"}
            << QString() << false << 2 << true
            << QStringList{"Directiva HerramientasDesarrollo de HKLM ignorada: valor 2 fuera de 0 a 1",
                           "Directiva RenderizadoSoftware de HKLM ignorada: valor 3 fuera de 0 a 2",
                           "Directiva BorrarDatosPermitido de HKCU ignorada: valor 4294967295 fuera de 0 a 1"};
        // Servidor and BorrarDatosPermitido are unusable in both hives, so each leaves one line
        // per hive, HKLM first, and ends at its default.
        QTest::newRow("otros tipos e ilegibles")
            << QStringList{"M Servidor T 2", "U Servidor E 5", "M BorrarDatosPermitido T 3",
                           "U BorrarDatosPermitido T 11"}
            << QString() << false << 2 << true
            << QStringList{"Directiva Servidor de HKLM ignorada: es de tipo 2 y debe ser REG_SZ",
                           "Directiva Servidor de HKCU ignorada: no se puede leer (error 5)",
                           "Directiva BorrarDatosPermitido de HKLM ignorada: es de tipo 3 y debe ser REG_DWORD",
                           "Directiva BorrarDatosPermitido de HKCU ignorada: es de tipo 11 y debe ser REG_DWORD"};
        QTest::newRow("Servidor en blanco")
            << QStringList{"M Servidor S    "} << QString() << false << 2 << true
            << QStringList{"Directiva Servidor de HKLM ignorada: esta vacia"};
    }
    void lectura()
    {
        QFETCH(QStringList, registro);
        QFETCH(QString, servidor);
        QFETCH(bool, herramientas);
        QFETCH(int, modo);
        QFETCH(bool, borrar);
        QFETCH(QStringList, avisos);

        QTemporaryDir tmp;
        RegistroFalso falso(registro);
        Politicas p;
        {
            // The log object lives only inside this block, so it is gone before the file is read
            // below. p is declared outside to outlast it.
            RegistroInstalado instalado(tmp.path());
            p = _leer_politicas(falso.lector());
        }
        QCOMPARE(p.servidor.value_or(QString()), servidor);
        // The line above cannot tell a missing server from one set to empty text, as both compare
        // equal to an empty string. This one demands that no value is set at all, which matters
        // for the row with a blank Servidor.
        QCOMPARE(p.servidor.has_value(), !servidor.isEmpty());
        QCOMPARE(p.herramientas_desarrollo, herramientas);
        QCOMPARE(static_cast<int>(p.renderizado_software), modo);
        QCOMPARE(p.borrar_datos_permitido, borrar);
        QCOMPARE(avisos_del_registro(tmp.path()), avisos);
    }

    // The choice, and the line the About box shows for it. The OpenGL
    // question loads the system's OpenGL: asked only where it decides.
    void renderizado_data()
    {
        // Modes 0 and 1 settle the matter alone. Only mode 2 looks at the session, and then at
        // OpenGL if the session is local, so pregunta_opengl is true just in the two automatic
        // local rows.
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("remota");
        QTest::addColumn<bool>("opengl_software");
        QTest::addColumn<QString>("linea");
        QTest::addColumn<bool>("pregunta_opengl");
        QTest::newRow("nunca, en sesion remota sin aceleracion")
            << 0 << true << true << "Renderizado: acelerado" << false;
        QTest::newRow("siempre, en local") << 1 << false << false << "Renderizado: por software (directiva)" << false;
        QTest::newRow("siempre, en sesion remota") << 1 << true << false << "Renderizado: por software (directiva)" << false;
        QTest::newRow("automatico, en local") << 2 << false << false << "Renderizado: acelerado" << true;
        QTest::newRow("automatico, en sesion remota")
            << 2 << true << false << "Renderizado: por software (sesion remota)" << false;
        QTest::newRow("automatico, en local sin aceleracion")
            << 2 << false << true << "Renderizado: por software (sin aceleracion grafica)" << true;
        // Both reasons hold here, and the remote session is the one named. OpenGL is not asked,
        // since its answer could not change the result.
        QTest::newRow("automatico, en sesion remota sin aceleracion")
            << 2 << true << true << "Renderizado: por software (sesion remota)" << false;
    }
    void renderizado()
    {
        QFETCH(int, modo);
        QFETCH(bool, remota);
        QFETCH(bool, opengl_software);
        QFETCH(QString, linea);
        QFETCH(bool, pregunta_opengl);
        bool preguntada = false;
        const Renderizado r = _elegir_renderizado(static_cast<ModoRenderizado>(modo), [remota] { return remota; },
                                                  [&] {
                                                      // Recording the call checks both directions: a
                                                      // question asked where it decides nothing fails the
                                                      // test, and so does one left out where it is needed.
                                                      preguntada = true;
                                                      return opengl_software;
                                                  });
        QCOMPARE(_linea_renderizado(r), linea);
        QCOMPARE(preguntada, pregunta_opengl);
    }

    // The templates IT loads into Group Policy write exactly the values the
    // launcher reads, with their types, and only numbers it takes.
    void plantillas_escriben_lo_que_se_lee()
    {
        const Admx admx = _leer_admx(PLANTILLAS + "/keldor.admx");
        QVERIFY2(admx.error.isEmpty(), qPrintable(admx.error));
        // Without a key the loop below would have nothing to compare and would pass.
        QVERIFY(!admx.claves.isEmpty());
        for (const QString &clave : admx.claves)
            QCOMPARE(clave, QString::fromWCharArray(politicas::CLAVE));

        const QMap<QString, QString> leidos{
            {QString::fromWCharArray(politicas::SERVIDOR), "REG_SZ"},
            {QString::fromWCharArray(politicas::HERRAMIENTAS_DESARROLLO), "REG_DWORD"},
            {QString::fromWCharArray(politicas::RENDERIZADO_SOFTWARE), "REG_DWORD"},
            {QString::fromWCharArray(politicas::BORRAR_DATOS_PERMITIDO), "REG_DWORD"},
        };
        QMap<QString, QString> escritos;
        for (auto it = admx.valores.cbegin(); it != admx.valores.cend(); ++it)
            escritos.insert(it.key(), it->tipo);
        // Whole maps are compared, so the test fails for a value the launcher reads but no
        // template writes, for one written but never read, and for a type that differs.
        QCOMPARE(escritos, leidos);

        // Every number a template writes is taken by the start, with no line
        // in the log; and each setting offers every number the start knows.
        const QMap<QString, QSet<quint32>> rangos{
            {QString::fromWCharArray(politicas::HERRAMIENTAS_DESARROLLO), {0, 1}},
            {QString::fromWCharArray(politicas::RENDERIZADO_SOFTWARE), {0, 1, 2}},
            {QString::fromWCharArray(politicas::BORRAR_DATOS_PERMITIDO), {0, 1}},
        };
        for (auto it = rangos.cbegin(); it != rangos.cend(); ++it) {
            // A value absent from the template gives an empty set here and fails. Servidor is not
            // in the table because it is text and has no range of numbers.
            QCOMPARE(admx.valores.value(it.key()).numeros, it.value());
            for (const quint32 numero : it.value()) {
                // A new folder for each number keeps a warning about one from being counted
                // against the next.
                QTemporaryDir tmp;
                {
                    RegistroInstalado instalado(tmp.path());
                    // The hive is ignored, so the number under test is offered from both, while
                    // other names come back as unset. A warning in the log can then only concern
                    // this value.
                    _leer_politicas([&](ColmenaPolitica, const QString &nombre) {
                        ValorPolitica v;
                        if (nombre == it.key()) {
                            v.tipo = ValorPolitica::Tipo::Numero;
                            v.numero = numero;
                        }
                        return v;
                    });
                }
                QVERIFY2(avisos_del_registro(tmp.path()).isEmpty(), qPrintable(it.key()));
            }
        }
    }

    // The row's text is also the name of the folder that holds the language file, so a new
    // language needs a row here and a folder with exactly that name.
    void plantillas_de_idioma_data()
    {
        QTest::addColumn<QString>("idioma");
        QTest::newRow("es-ES") << "es-ES";
        QTest::newRow("en-US") << "en-US";
    }
    void plantillas_de_idioma()
    {
        QFETCH(QString, idioma);
        const Admx admx = _leer_admx(PLANTILLAS + "/keldor.admx");
        QVERIFY2(admx.error.isEmpty(), qPrintable(admx.error));
        const Adml adml = _leer_adml(PLANTILLAS + "/" + idioma + "/keldor.adml");
        QVERIFY2(adml.error.isEmpty(), qPrintable(adml.error));
        QVERIFY(!admx.cadenas.isEmpty());
        // Subtracting sets leaves the ids that are used but not defined: {A, B} minus {A} gives
        // {B}, and the failure shows up as a set that is not empty. Extra texts in the language
        // file are allowed.
        QCOMPARE(admx.cadenas - adml.cadenas, QSet<QString>());
        QCOMPARE(admx.presentaciones - adml.presentaciones, QSet<QString>());
        // The direction is reversed here: the language file refers to the elements, so each refId
        // must exist in the ADMX.
        QCOMPARE(adml.referidos - admx.elementos, QSet<QString>());
    }
};

// This variant runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(PruebaPoliticas)
#include "prueba_politicas.moc"
