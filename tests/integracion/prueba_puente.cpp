#include "integracion/base64.h"
#include "integracion/nombre_firma.h"
#include "integracion/puente.h"
#include "util/firmador.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// A small but real PDF header and body, enough to tell bytes apart.
const QByteArray PDF = QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << >> endobj\n%%EOF\n") + QByteArray(300, '\x07');

// A file that cannot be opened gives the same empty array as an empty file, so callers compare
// against content that is not empty.
QByteArray _leer(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure. Empty data gives 0 == 0 and so succeeds, leaving the file
// truncated, which fichero_vaciado uses to empty a PDF.
bool _escribir(const QString &ruta, const QByteArray &datos)
{
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name, which then runs once per row, so the two names must be changed together.
class PruebaPuente : public QObject
{
    Q_OBJECT

private slots:
    void nombres_data();
    void nombres();
    void base64_data();
    void base64();
    void base64_ida_y_vuelta();
    void solo_dos_metodos();

    void firmar_y_leer();
    void nombre_con_sustituto_suelto();
    void nombres_largos_data();
    void nombres_largos();
    void mismo_nombre_reemplaza();
    void sin_firmar_data();
    void sin_firmar();
    void rutas_rechazadas_data();
    void rutas_rechazadas();
    void fichero_vaciado();
    void enlace_en_el_destino();
    void enlace_puesto_despues();
};

// Taken together the rows fix the rule: forbidden, control, blank and format characters turn into
// a blank, a run of them into one, blanks and dots go from both ends, and ".pdf" is added unless
// the name already ends so in some mix of case. When nothing is left the name is "documento.pdf".
void PruebaPuente::nombres_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("limpio");

    QTest::newRow("Vacio") << "" << "documento.pdf";
    QTest::newRow("FacturaConBarra") << "Factura 12/7" << "Factura 12 7.pdf";
    QTest::newRow("TresPuntos") << "..." << "documento.pdf";
    // Three and four inner dots both come out as two, while dots at the ends vanish altogether.
    QTest::newRow("TresPuntosDentro") << "x...y" << "x..y.pdf";
    QTest::newRow("CuatroPuntosDentro") << "x....y" << "x..y.pdf";
    QTest::newRow("PuntosAlFinal") << "informe.pdf.." << "informe.pdf";
    QTest::newRow("MayusculasSeConservan") << "a.PDF" << "a.PDF";
    QTest::newRow("MezclaDeMayusculas") << "a.Pdf" << "a.Pdf";
    // The colon and the backslash after it are neighbours, so "C:\" leaves a single blank after
    // the C.
    QTest::newRow("RutaDeWindows") << "C:\\temp\\x.pdf" << "C temp x.pdf";
    QTest::newRow("Tabulador") << "a\tb" << "a b.pdf";
    QTest::newRow("Oculto") << ".hidden" << "hidden.pdf";
    QTest::newRow("NueveCaracteres") << "a<b>c:d\"e/f\\g|h?i*j" << "a b c d e f g h i j.pdf";
    QTest::newRow("NueveSeguidosUnBlanco") << "a<>:\"/\\|?*b" << "a b.pdf";
    // The length 7 is needed because the text holds a U+0000; without it fromUtf16 would stop
    // there and the row would lose both the null and the "d".
    QTest::newRow("Controles") << QString::fromUtf16(u"a\u0001b\u001Fc\u0000d", 7) << "a b c d.pdf";
    QTest::newRow("SaltoDeLinea") << "a\r\nb" << "a b.pdf";
    QTest::newRow("BlancosUnicode")
        << QString::fromUtf16(u"a\u00A0b\u1680c\u2000d\u200Ae\u2028f\u2029g\u202Fh\u205Fi\u3000j\u0085k")
        << "a b c d e f g h i j k.pdf";
    QTest::newRow("RachaDeBlancosMezclados") << QString::fromUtf16(u"a \u00A0\u3000\t b") << "a b.pdf";
    // Invisible format characters would make the name show as another.
    QTest::newRow("InvertirDireccion") << QString::fromUtf16(u"\u202Eexe.pdf") << "exe.pdf";
    // The ending is judged on the stored characters, not on how they are displayed: this name ends
    // in ".exe", so ".pdf" is still added.
    QTest::newRow("InvertirDentro") << QString::fromUtf16(u"factura\u202Efdp.exe") << "factura fdp.exe.pdf";
    QTest::newRow("EspacioDeAnchoCero") << QString::fromUtf16(u"a\u200Bb") << "a b.pdf";
    QTest::newRow("AislamientoBidi") << QString::fromUtf16(u"a\u2066b\u2069c") << "a b c.pdf";
    // Built by hand: fromUtf16 would take a leading U+FEFF for a byte order mark.
    QTest::newRow("MarcaDeOrden") << QString(QChar(0xFEFF)) + "informe" << "informe.pdf";
    QTest::newRow("MarcaDeOrdenDentro") << QString("in") + QChar(0xFEFF) + "forme" << "in forme.pdf";
    // U+E0041 takes two UTF-16 units, so it is recognised as a format character only when the pair
    // is read as one code point.
    QTest::newRow("FormatoFueraDelPlanoBasico") << QString::fromUtf16(u"a\U000E0041b") << "a b.pdf";
    QTest::newRow("BlancosYPuntosEnLosExtremos") << " . .a b. . " << "a b.pdf";
    QTest::newRow("SoloBlancosYPuntos") << " . . " << "documento.pdf";
    QTest::newRow("SoloProhibidos") << "///" << "documento.pdf";
    // Slashes become blanks, giving ".. .. etc passwd", and trimming blanks and dots from the
    // front leaves "etc passwd". No separator survives to lead out of the folder.
    QTest::newRow("SubirCarpeta") << "../../etc/passwd" << "etc passwd.pdf";
    QTest::newRow("PdfSinPunto") << "informepdf" << "informepdf.pdf";
    // Shows the order of steps: the leading dot is trimmed first, what remains is "pdf" without an
    // extension, and then ".pdf" is added.
    QTest::newRow("PuntoPdfSolo") << ".pdf" << "pdf.pdf";
    QTest::newRow("Acentos") << QString::fromUtf16(u"Fa\u00F1a \u00E9") << QString::fromUtf16(u"Fa\u00F1a \u00E9.pdf");
    // A script's string can hold half a surrogate pair; the halves are no
    // characters, a whole pair is one.
    const QChar alto(0xD800);
    const QChar bajo(0xDC00);
    // The lone half counts as a blank, and at the end of the name that blank is trimmed.
    QTest::newRow("SustitutoAltoSuelto") << QString("factura") + alto << "factura.pdf";
    QTest::newRow("SustitutoAltoAntesDeOtro") << QString("a") + alto + "b" << "a b.pdf";
    QTest::newRow("SustitutoBajoSuelto") << QString("a") + bajo + "b" << "a b.pdf";
    // A low half followed by a high half is no pair, so both are replaced and the run shrinks to
    // one blank.
    QTest::newRow("ParInvertido") << QString("a") + bajo + alto + "b" << "a b.pdf";
    // D800 followed by DC00 is the valid character U+10000 and has to pass unchanged.
    QTest::newRow("ParCompleto") << QString("a") + alto + bajo + "b" << QString("a") + alto + bajo + "b.pdf";
    QTest::newRow("SoloSustitutos") << QString(alto) + alto << "documento.pdf";
}

void PruebaPuente::nombres()
{
    QFETCH(QString, nombre);
    QFETCH(QString, limpio);
    QCOMPARE(_limpiar_nombre(nombre), limpio);
}

// The rows describe a decoder that skips ASCII characters outside the alphabet, wants the last
// group filled up with "=", tolerates surplus "=", and refuses non-ASCII characters wherever they
// stand. Rejected rows carry an empty bytes column because a failure must return no data.
void PruebaPuente::base64_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QByteArray>("bytes");    // expected when accepted
    QTest::addColumn<QString>("error");       // a word of the expected description; empty: accepted

    QTest::newRow("Vacio") << "" << QByteArray() << "";
    QTest::newRow("SoloSaltables") << " \r\n-_\t" << QByteArray() << "";
    QTest::newRow("SoloRelleno") << "==" << QByteArray() << "";
    QTest::newRow("UnGrupo") << "TWFu" << QByteArray("Man") << "";
    // T is 19 and Q is 16, so the byte is 19 * 4 + 16 / 16 = 77, which is "M"; the low four bits
    // of Q are zero.
    QTest::newRow("DosDatosYRelleno") << "TQ==" << QByteArray("M") << "";
    QTest::newRow("TresDatosYRelleno") << "TWE=" << QByteArray("Ma") << "";
    QTest::newRow("LineasPartidas") << "SG9s\r\nYSBt\ndW5k\r\nbw==\n" << QByteArray("Hola mundo") << "";
    QTest::newRow("BlancosEntreGrupos") << "SG9s YSBt dW5k bw==" << QByteArray("Hola mundo") << "";
    // "-" and "_" belong to the URL-safe alphabet but are not read as 62 and 63 here. They are
    // dropped, leaving SG9s and YSBt, that is "Hol" and "a m".
    QTest::newRow("UrlSeguroSeSalta") << "-SG9s_YSBt" << QByteArray("Hola m") << "";
    QTest::newRow("TodoElAlfabeto")
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        << QByteArray::fromBase64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") << "";
    QTest::newRow("RellenoPartido") << "TQ=\n=" << QByteArray("M") << "";
    QTest::newRow("RellenoDeMas") << "TQ===" << QByteArray("M") << "";
    QTest::newRow("RellenoTrasGrupoCompleto") << "TWFu=" << QByteArray("Man") << "";
    QTest::newRow("SaltablesTrasRelleno") << "TQ==\r\n \n" << QByteArray("M") << "";
    // The values 63, 62 and 60 give 0xFF and 0xEF, which covers the two last symbols of the
    // alphabet and bytes with the high bit set.
    QTest::newRow("BytesAltos") << "/+8=" << QByteArray("\xff\xef", 2) << "";

    QTest::newRow("SinRellenoDosDatos") << "TQ" << QByteArray() << "relleno";
    QTest::newRow("SinRellenoTresDatos") << "SG9sYSBtdW5kbw" << QByteArray() << "relleno";
    QTest::newRow("RellenoIncompleto") << "TQ=" << QByteArray() << "relleno";
    // One character left over carries six bits, less than a byte, so it is a length error; the
    // next row shows that padding cannot rescue it.
    QTest::newRow("UnCaracterDeMas") << "TWFuT" << QByteArray() << "Longitud";
    QTest::newRow("UnCaracterYRelleno") << "TWFuT===" << QByteArray() << "Longitud";
    QTest::newRow("DatosTrasRelleno") << "TQ==TWFu" << QByteArray() << "despues";
    QTest::newRow("UnDatoTrasRelleno") << "TWE=A" << QByteArray() << "despues";
    // The group is still short of padding when "F" arrives, yet the error reported is data after
    // padding, not missing padding.
    QTest::newRow("RellenoEnMedio") << "TW=Fu" << QByteArray() << "despues";
    QTest::newRow("NoAsciiAlPrincipio") << QString::fromUtf16(u"\u00E9TWFu") << QByteArray() << "ASCII";
    // U+0100 has a low byte of zero, so a decoder that cut each unit to eight bits would not see
    // it as non-ASCII. It stands after eight clean characters, past the first groups.
    QTest::newRow("NoAsciiEnGrupoLimpio") << QString::fromUtf16(u"TWFuTWFuTW\u0100uTWFu") << QByteArray() << "ASCII";
    QTest::newRow("NoAsciiTrasRelleno") << QString::fromUtf16(u"TQ==\u00A0") << QByteArray() << "ASCII";
    QTest::newRow("NoAsciiLatin1") << QString::fromUtf16(u"TWFu\u00FF===") << QByteArray() << "ASCII";
}

void PruebaPuente::base64()
{
    QFETCH(QString, texto);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    // Text as it comes from a page, and the same rules over bytes (UTF-8 of
    // the text, so a non-ASCII character is a byte above 0x7F there too).
    const Base64Decodificado desde_texto = _decodificar_base64(QStringView(texto));
    const QByteArray utf8 = texto.toUtf8();
    const Base64Decodificado desde_bytes = _decodificar_base64(QByteArrayView(utf8));
    for (const Base64Decodificado &r : {desde_texto, desde_bytes}) {
        if (error.isEmpty()) {
            QVERIFY2(r.valido(), qPrintable(r.error));
            QCOMPARE(r.datos, bytes);
        } else {
            QVERIFY(!r.valido());
            // The table holds only a word of the message, and the match ignores case so that the
            // word may open the sentence.
            QVERIFY2(r.error.contains(error, Qt::CaseInsensitive), qPrintable(r.error));
            QVERIFY(!r.error.contains(QLatin1Char('\n')));
            // Groups decoded before the error must not leak out as a partial result.
            QVERIFY(r.datos.isEmpty());
        }
    }
}

void PruebaPuente::base64_ida_y_vuelta()
{
    // Every length around the block sizes of the fast paths, against Qt's
    // own encoder; and the decoders on clean text, on text broken into
    // lines at every column, and with an error placed after long clean runs.
    QRandomGenerator azar(20261218);
    for (int largo = 0; largo < 200; ++largo) {
        QByteArray datos(largo, Qt::Uninitialized);
        for (char &c : datos)
            c = char(azar.bounded(256));
        const QByteArray qt = datos.toBase64();
        QCOMPARE(_codificar_base64_ascii(datos), qt);
        const QString texto = _codificar_base64(datos);
        QCOMPARE(texto, QString::fromLatin1(qt));

        QCOMPARE(_decodificar_base64(QStringView(texto)).datos, datos);
        QCOMPARE(_decodificar_base64(QByteArrayView(qt)).datos, datos);

        // The width runs through 1 to 19 as the length grows: length 20 gives 1 + 20 % 19 = 2, so
        // its 28 characters are cut into 14 pieces.
        const int columna = 1 + largo % 19;
        QString partido;
        for (int i = 0; i < texto.size(); i += columna)
            partido += texto.mid(i, columna) + QStringLiteral("\r\n");
        const Base64Decodificado r = _decodificar_base64(QStringView(partido));
        QVERIFY2(r.valido(), qPrintable(r.error));
        QCOMPARE(r.datos, datos);

        if (largo > 0) {
            QString malo = texto;
            // The bound is size + 1 because bounded excludes its upper limit; the character can
            // thus also land after the last one, behind any padding.
            malo.insert(azar.bounded(malo.size() + 1), QChar(0x263A));
            QVERIFY(!_decodificar_base64(QStringView(malo)).valido());
        }
    }

    // One character put at every place of a text long enough for the wide
    // blocks: a skipped one changes nothing, a non-ASCII one (below and
    // above 0x100) always fails, in text and in bytes.
    QByteArray datos(90, Qt::Uninitialized);
    for (char &c : datos)
        c = char(azar.bounded(256));
    const QString texto = _codificar_base64(datos);
    for (int lugar = 0; lugar <= texto.size(); ++lugar) {
        for (const QChar saltado : {QChar('\n'), QChar('-'), QChar(' ')}) {
            // insert changes the string it is called on, so it works on a copy and the text stays
            // intact for the next place.
            const QString con = QString(texto).insert(lugar, saltado);
            QCOMPARE(_decodificar_base64(QStringView(con)).datos, datos);
            QCOMPARE(_decodificar_base64(QByteArrayView(con.toLatin1())).datos, datos);
        }
        // 0xE9 fits in eight bits and 0x141 does not. The low byte of 0x141 is 0x41, the letter
        // "A", so a decoder that narrowed the unit would take it for data.
        for (const QChar ajeno : {QChar(0xE9), QChar(0x141)}) {
            const QString con = QString(texto).insert(lugar, ajeno);
            QVERIFY(!_decodificar_base64(QStringView(con)).valido());
            QVERIFY(!_decodificar_base64(QByteArrayView(con.toUtf8())).valido());
        }
    }
}

void PruebaPuente::solo_dos_metodos()
{
    // Everything a class of its own adds to what QObject has is reachable
    // from pages: only the two methods, in this order.
    for (const QMetaObject *meta : {&Puente::staticMetaObject, &PuertaPuente::staticMetaObject}) {
        QStringList propios;
        // Starting at methodOffset leaves out what QObject brings. Signals, slots and invokable
        // methods all count, so adding one to either class fails this test.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            propios.append(QString::fromLatin1(meta->method(i).methodSignature()));
        QCOMPARE(propios, (QStringList{QStringLiteral("abrirParaFirmar(QString,QString)"),
                                       QStringLiteral("leerFirmado(QString)")}));
        // An equal count and offset mean that the class declares no property of its own.
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    }
}

void PruebaPuente::firmar_y_leer()
{
    QTemporaryDir carpeta;
    QVERIFY(carpeta.isValid());
    FirmadorEnPath firmador;
    QVERIFY(firmador.valido());
    Puente puente(nullptr, carpeta.path());

    const QString ruta = puente.abrirParaFirmar(QStringLiteral("Factura 12/7"), _codificar_base64(PDF));
    QCOMPARE(ruta, QDir::toNativeSeparators(carpeta.filePath(QStringLiteral("talvora_firma_Factura 12 7.pdf"))));
    // The signing may end after the call has returned, so the list is polled for up to 20 seconds.
    // Comparing the whole list also proves a single start with exactly the returned path.
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), QStringList{ruta}, 20000);
    QCOMPARE(_leer(ruta), PDF + FirmadorEnPath::firma());

    // However often it is asked, the signed file comes back whole.
    for (int vez = 0; vez < 3; ++vez) {
        const QString respuesta = puente.leerFirmado(ruta);
        // A colon is not in the base64 alphabet, so the "ERROR:" prefix cannot be confused with a
        // successful answer.
        QVERIFY2(!respuesta.startsWith(QLatin1String("ERROR:")), qPrintable(respuesta));
        QVERIFY(!respuesta.contains(QLatin1Char('\n')));
        QCOMPARE(QByteArray::fromBase64(respuesta.toLatin1()), PDF + FirmadorEnPath::firma());
    }
    // Only the written file and nothing left over from writing it.
    QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(ruta).fileName()});
}

void PruebaPuente::nombre_con_sustituto_suelto()
{
    // What a page sent as 'factura\uD800' once ended the launcher: the path
    // could not be converted for the file system.
    QTemporaryDir carpeta;
    FirmadorEnPath firmador;
    Puente puente(nullptr, carpeta.path());
    // The lone half at the end is cleaned to a blank and trimmed, which leaves "factura".
    const QString ruta = puente.abrirParaFirmar(QStringLiteral("factura") + QChar(0xD800), _codificar_base64(PDF));
    QCOMPARE(ruta, QDir::toNativeSeparators(carpeta.filePath(QStringLiteral("talvora_firma_factura.pdf"))));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), QStringList{ruta}, 20000);
    QVERIFY(_leer(ruta).startsWith(PDF));
}

// The prefix has 14 characters and the extension 4, so 14 + 237 + 4 = 255 is the longest name that
// fits and 238 gives 256.
void PruebaPuente::nombres_largos_data()
{
    QTest::addColumn<int>("largo");   // of the page's name, ".pdf" not counted
    QTest::addColumn<bool>("cabe");   // "talvora_firma_" + name + ".pdf" within 255 bytes

    QTest::newRow("230") << 230 << true;
    // The write must work up to the full limit. If it went through a temporary name seven
    // characters longer, 230 would still fit with 255 and 231 would not with 256, so these two
    // rows guard that step.
    QTest::newRow("231") << 231 << true;
    QTest::newRow("237, 255 bytes en total") << 237 << true;
    QTest::newRow("238, uno de mas") << 238 << false;
    QTest::newRow("300") << 300 << false;
}

void PruebaPuente::nombres_largos()
{
    QFETCH(int, largo);
    QFETCH(bool, cabe);

    QTemporaryDir carpeta;
    QVERIFY(carpeta.isValid());
    FirmadorEnPath firmador;
    QVERIFY(firmador.valido());
    Puente puente(nullptr, carpeta.path());
    // Each "a" takes one byte in UTF-8, so characters and bytes agree in the sums of the table.
    const QString nombre = QString(largo, QLatin1Char('a'));
    const QString respuesta = puente.abrirParaFirmar(nombre, _codificar_base64(PDF));
    const QString ruta = QDir::toNativeSeparators(
        carpeta.filePath(QStringLiteral("talvora_firma_") + nombre + QStringLiteral(".pdf")));
    if (cabe) {
        QCOMPARE(respuesta, ruta);
        QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), QStringList{ruta}, 20000);
        QVERIFY(_leer(ruta).startsWith(PDF));
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(ruta).fileName()});
    } else {
        // Refused in words, with nothing left behind.
        QVERIFY2(respuesta.startsWith(QLatin1String("ERROR:No se ha podido")), qPrintable(respuesta));
        QVERIFY(!respuesta.contains(QLatin1Char('\n')));
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // A refused name must not be remembered as a path that was handed out.
        QVERIFY(puente.leerFirmado(ruta).startsWith(QLatin1String("ERROR:")));
        // Only a fixed wait shows that the program is not started.
        QTest::qWait(300);
        QVERIFY(firmador.firmados().isEmpty());
    }
}

void PruebaPuente::mismo_nombre_reemplaza()
{
    QTemporaryDir carpeta;
    FirmadorEnPath firmador;
    Puente puente(nullptr, carpeta.path());

    // The first content is longer than the second, so an overwrite that did not shorten the file
    // would leave a visible tail.
    const QString primera = puente.abrirParaFirmar(QStringLiteral("a.pdf"), _codificar_base64(PDF + "largo"));
    // Waiting here keeps the first signing from overlapping the second write; otherwise its
    // signature could end up in the new content.
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    const QString segunda = puente.abrirParaFirmar(QStringLiteral("a.pdf"), _codificar_base64("corto"));
    QCOMPARE(segunda, primera);
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados(), (QStringList{primera, primera}), 20000);
    // Exact equality shows that neither the old content nor the first signature remains, and that
    // the second was added once.
    QCOMPARE(_leer(primera), QByteArray("corto") + FirmadorEnPath::firma());
}

void PruebaPuente::sin_firmar_data()
{
    QTest::addColumn<QString>("base64");
    QTest::addColumn<bool>("sin_programa");
    QTest::addColumn<bool>("escrito");   // the file stands afterwards

    QTest::newRow("FaltaRelleno") << "JVBERi0xLjQ" << false << false;
    QTest::newRow("NoAscii") << QString::fromUtf16(u"JVBE\u00D1i0x") << false << false;
    QTest::newRow("DatosTrasRelleno") << "JVBERg==JVBE" << false << false;
    // This text is valid and decodes to ten bytes, "%PDF-1.4", a line feed and "%". The file is
    // therefore written before the launch fails and stays in the folder, unlike in the rows with
    // bad base64.
    QTest::newRow("SinProgramaDelEscritorio") << "JVBERi0xLjQK" + QStringLiteral("JQ==") << true << true;
}

void PruebaPuente::sin_firmar()
{
    QFETCH(QString, base64);
    QFETCH(bool, sin_programa);
    QFETCH(bool, escrito);

    QTemporaryDir carpeta;
    {
        // A stand-in that would sign, to see that it is not started.
        FirmadorEnPath firmador(sin_programa);
        if (sin_programa)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Launch failed")));
        Puente puente(nullptr, carpeta.path());
        const QString respuesta = puente.abrirParaFirmar(QStringLiteral("f"), base64);
        // "ERROR:" has six characters, so a longer answer means that some explanation follows.
        QVERIFY2(respuesta.startsWith(QLatin1String("ERROR:")) && respuesta.size() > 6, qPrintable(respuesta));
        QVERIFY(!respuesta.contains(QLatin1Char('\n')));

        const QString ruta = QDir::toNativeSeparators(carpeta.filePath(QStringLiteral("talvora_firma_f.pdf")));
        QCOMPARE(QFileInfo::exists(ruta), escrito);
        // Nothing was handed out, so nothing can be read back.
        QVERIFY(puente.leerFirmado(ruta).startsWith(QLatin1String("ERROR:")));
        // Only a fixed wait shows that the program is not started.
        QTest::qWait(300);
        QVERIFY(firmador.firmados().isEmpty());
    }
}

void PruebaPuente::rutas_rechazadas_data()
{
    QTest::addColumn<QString>("cual");
    QTest::newRow("DeOtraSesion") << "otra_sesion";
    QTest::newRow("OtroFichero") << "otro_fichero";
    QTest::newRow("MismaRutaConBarraDoble") << "barra_doble";
    QTest::newRow("MismaRutaConPunto") << "con_punto";
    QTest::newRow("MismaRutaEnMayusculas") << "mayusculas";
    QTest::newRow("Vacia") << "vacia";
}

// Two bridge objects share one folder and one name, so both produce the same path. What differs is
// which object handed it out, and in what spelling the path is asked for.
void PruebaPuente::rutas_rechazadas()
{
    QFETCH(QString, cual);
    QTemporaryDir carpeta;
    FirmadorEnPath firmador;
    Puente anterior(nullptr, carpeta.path());
    const QString entregada = anterior.abrirParaFirmar(QStringLiteral("x"), _codificar_base64(PDF));
    QVERIFY(!entregada.startsWith(QLatin1String("ERROR:")));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    const QString otro = carpeta.filePath(QStringLiteral("talvora_firma_otro.pdf"));
    // This file exists in the same folder with the same prefix, so its refusal cannot come from a
    // missing file or a foreign name.
    QVERIFY(_escribir(otro, PDF));

    Puente puente(nullptr, carpeta.path());
    // For the first row the new object has handed out nothing, although the file from the earlier
    // one is there. In the others it has handed out the path itself, so a refusal is due to the
    // text asked for.
    if (cual != QLatin1String("otra_sesion")) {
        QVERIFY(!puente.abrirParaFirmar(QStringLiteral("x"), _codificar_base64(PDF)).startsWith(QLatin1String("ERROR:")));
        QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 2, 20000);
    }
    const QString nombre = QFileInfo(entregada).fileName();
    // The double slash and "/./" lead to the very same file on disk, so these entries fail if the
    // bridge resolves paths before comparing them.
    const QHash<QString, QString> rutas = {
        {QStringLiteral("otra_sesion"), entregada},
        {QStringLiteral("otro_fichero"), otro},
        {QStringLiteral("barra_doble"), carpeta.path() + QStringLiteral("//") + nombre},
        {QStringLiteral("con_punto"), carpeta.path() + QStringLiteral("/./") + nombre},
        {QStringLiteral("mayusculas"), carpeta.path() + QLatin1Char('/') + nombre.toUpper()},
        {QStringLiteral("vacia"), QString()},
    };
    const QString respuesta = puente.leerFirmado(rutas.value(cual));
    // Should the read succeed by mistake, the answer is a whole PDF in base64; the cut keeps the
    // failure message short.
    QVERIFY2(respuesta.startsWith(QLatin1String("ERROR:")), qPrintable(respuesta.left(80)));
    QVERIFY(respuesta.size() > 6);
}

void PruebaPuente::fichero_vaciado()
{
    QTemporaryDir carpeta;
    FirmadorEnPath firmador;
    Puente puente(nullptr, carpeta.path());
    const QString ruta = puente.abrirParaFirmar(QStringLiteral("v"), _codificar_base64(PDF));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    QVERIFY(_escribir(ruta, QByteArray()));
    // The path is still the one handed out, so the refusal rests on the empty content and has its
    // own exact message.
    QCOMPARE(puente.leerFirmado(ruta), QStringLiteral("ERROR:El PDF firmado esta vacio"));
    // The same path is then tried with no file behind it, which must also give a worded error
    // rather than an empty answer.
    QVERIFY(QFile::remove(ruta));
    const QString falta = puente.leerFirmado(ruta);
    QVERIFY2(falta.startsWith(QLatin1String("ERROR:")) && falta.size() > 6, qPrintable(falta));
}

void PruebaPuente::enlace_en_el_destino()
{
    // A link planted where the PDF will go must not lead the write into the
    // file it points to.
    QTemporaryDir carpeta;
    QTemporaryDir fuera;
    FirmadorEnPath firmador;
    const QString victima = fuera.filePath(QStringLiteral("importante.txt"));
    QVERIFY(_escribir(victima, "no tocar"));
    const QString ruta = carpeta.filePath(QStringLiteral("talvora_firma_e.pdf"));
    QVERIFY(QFile::link(victima, ruta));

    Puente puente(nullptr, carpeta.path());
    QCOMPARE(puente.abrirParaFirmar(QStringLiteral("e"), _codificar_base64(PDF)), QDir::toNativeSeparators(ruta));
    // The signer writes through the path too, so the link's target is checked only after it has
    // run; this covers both the bridge's write and the signature.
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    QCOMPARE(_leer(victima), QByteArray("no tocar"));
    // The link itself must have been replaced by a regular file, not followed.
    QVERIFY(!QFileInfo(ruta).isSymLink());
    QCOMPARE(_leer(ruta), PDF + FirmadorEnPath::firma());
}

void PruebaPuente::enlace_puesto_despues()
{
    // The handed-out path later replaced by a link to another file: the read
    // refuses it instead of handing that file to the page.
    QTemporaryDir carpeta;
    QTemporaryDir fuera;
    FirmadorEnPath firmador;
    const QString secreto = fuera.filePath(QStringLiteral("secreto.txt"));
    QVERIFY(_escribir(secreto, "secreto"));

    Puente puente(nullptr, carpeta.path());
    const QString ruta = puente.abrirParaFirmar(QStringLiteral("l"), _codificar_base64(PDF));
    QTRY_COMPARE_WITH_TIMEOUT(firmador.firmados().size(), 1, 20000);
    // QFile::link does not overwrite an existing name, so the signed PDF has to go first.
    QVERIFY(QFile::remove(ruta));
    QVERIFY(QFile::link(secreto, ruta));
    const QString respuesta = puente.leerFirmado(ruta);
    QVERIFY2(respuesta.startsWith(QLatin1String("ERROR:")), qPrintable(respuesta));
    // Looks for the encoded form, since that is how file content would reach the page.
    QVERIFY(!respuesta.contains(_codificar_base64("secreto")));

    // A folder there is refused too.
    QVERIFY(QFile::remove(ruta));
    QVERIFY(QDir().mkdir(ruta));
    QVERIFY(puente.leerFirmado(ruta).startsWith(QLatin1String("ERROR:")));
}

// The generated main creates the application object and runs the slots in their declared order.
// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(PruebaPuente)
#include "prueba_puente.moc"
