#include "arranque/configuracion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariant>

namespace lanzador {

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the five it leaves undefined
// stand for the control characters of the same value, as in Latin-1.
constexpr char16_t WINDOWS_1252_80_9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString desde_windows_1252(const QByteArray &bytes)
{
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar *destino = texto.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *destino++ = QChar(b >= 0x80 && b <= 0x9F ? WINDOWS_1252_80_9F[b - 0x80] : char16_t(b));
    }
    return texto;
}

std::optional<QString> decodificar(QStringDecoder::Encoding codificacion, QByteArrayView bytes)
{
    QStringDecoder decodificador(codificacion, QStringDecoder::Flag::Stateless);
    QString texto = decodificador(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

// Whole file as text, in the encodings Windows editors save in: UTF-16 when
// it begins with a byte-order mark of either order; otherwise UTF-8 (a
// leading byte-order mark skipped), and bytes that are not UTF-8 as
// Windows-1252, Notepad's "ANSI" on Western-European systems. No value when
// the path is not a readable file, or is UTF-16 that does not decode.
std::optional<QString> leer_texto(const QString &ruta)
{
    if (!QFileInfo(ruta).isFile())
        return std::nullopt;
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = fichero.readAll();
    if (fichero.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.startsWith("\xFF\xFE"))
        return decodificar(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodificar(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (auto texto = decodificar(QStringDecoder::Utf8, bytes))
        return texto;
    return desde_windows_1252(bytes);
}

// What \s matches under Unicode properties: the separators (Zs, Zl, Zp),
// tab to carriage return, next line (U+0085) and the Mongolian vowel
// separator (U+180E), which the expression engine still counts as blank.
bool es_blanco(char32_t c)
{
    if (c >= 0x09 && c <= 0x0D)
        return true;
    if (c < 0x80)
        return c == 0x20;
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point at i, and how many UTF-16 units it takes.
char32_t punto_en(const QString &texto, qsizetype i, qsizetype *largo)
{
    const QChar c = texto.at(i);
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
        *largo = 2;
        return QChar::surrogateToUcs4(c, texto.at(i + 1));
    }
    *largo = 1;
    return c.unicode();
}

QJsonObject version_dev()
{
    return QJsonObject{{QStringLiteral("version"), QStringLiteral("dev")}};
}

} // namespace

QString _unir_ruta(const QString &carpeta, const QStringList &partes)
{
    QString ruta = carpeta;
    for (const QString &parte : partes)
        ruta += QLatin1Char('/') + parte;
    return QDir::cleanPath(ruta);
}

QString _carpeta_padre(const QString &carpeta)
{
    return QDir::cleanPath(carpeta + QStringLiteral("/.."));
}

Ubicacion _detectar_ubicacion(const QString &carpeta_ejecutable)
{
    Ubicacion u;
    u.carpeta_ejecutable = QDir::cleanPath(QDir(carpeta_ejecutable).absolutePath());
    const QString interna = u.carpeta_ejecutable + QStringLiteral("/_internal");
    u.empaquetado = true;
    u.carpeta_propia = interna;
    if (QFileInfo(interna).isDir())
        return u;

    QFile marca(u.carpeta_ejecutable + QLatin1Char('/') + MARCA_DESARROLLO);
    if (marca.open(QIODevice::ReadOnly)) {
        const QString escritorio = QString::fromUtf8(marca.readLine()).trimmed();
        if (!escritorio.isEmpty() && QFileInfo(escritorio).isDir()) {
            u.empaquetado = false;
            u.carpeta_propia = QDir::cleanPath(QDir(escritorio).absolutePath());
        }
    }
    return u;
}

const Ubicacion &_ubicacion()
{
    static const Ubicacion u = _detectar_ubicacion(QCoreApplication::applicationDirPath());
    return u;
}

QString _carpeta_distribuible(const Ubicacion &u)
{
    return u.empaquetado ? u.carpeta_ejecutable : _carpeta_padre(u.carpeta_propia);
}

std::optional<QString> _leer_servidor_txt(const Ubicacion &u)
{
    const auto texto = leer_texto(_carpeta_distribuible(u) + QStringLiteral("/servidor.txt"));
    if (!texto)
        return std::nullopt;
    static const QRegularExpression fin_de_linea(QStringLiteral("\r\n|\r|\n"));
    const QStringList lineas = texto->split(fin_de_linea);
    for (const QString &cruda : lineas) {
        const QString linea = cruda.trimmed();
        if (linea.isEmpty() || linea.startsWith(QLatin1Char('#')))
            continue;
        return linea;
    }
    return std::nullopt;
}

bool _validar_url(const QString &texto)
{
    // The whole text must match ^https?://[^/\s]+(:[0-9]+)?(/.*)?$ with \s
    // as any Unicode white space. Checked by hand, in one pass: a regular
    // expression engine backtracks over a long line for minutes. The host run
    // stops only at "/" or the end, so the port group never adds anything;
    // what follows the "/" is anything but a line feed, which "." leaves out.
    qsizetype i = 0;
    if (texto.startsWith(QLatin1String("http://")))
        i = 7;
    else if (texto.startsWith(QLatin1String("https://")))
        i = 8;
    else
        return false;
    const qsizetype inicio_host = i;
    while (i < texto.size()) {
        qsizetype largo = 1;
        const char32_t c = punto_en(texto, i, &largo);
        if (c == U'/' || es_blanco(c))
            break;
        i += largo;
    }
    if (i == inicio_host)
        return false;
    if (i == texto.size())
        return true;
    if (texto.at(i) != QLatin1Char('/'))
        return false;
    return !texto.sliced(i).contains(QLatin1Char('\n'));
}

QString _direccion_sin_clave(const QString &direccion)
{
    // The user-info is whatever stands before the last "@" of the part that
    // follows the scheme and runs up to the first "/"; the password is what
    // follows the first ":" in it.
    const qsizetype esquema = direccion.indexOf(QLatin1String("://"));
    if (esquema < 0)
        return direccion;
    const qsizetype inicio = esquema + 3;
    qsizetype fin = direccion.indexOf(QLatin1Char('/'), inicio);
    if (fin < 0)
        fin = direccion.size();
    const qsizetype arroba = direccion.lastIndexOf(QLatin1Char('@'), fin - 1);
    if (arroba < inicio)
        return direccion;
    const qsizetype dos_puntos = direccion.indexOf(QLatin1Char(':'), inicio);
    if (dos_puntos < 0 || dos_puntos > arroba || dos_puntos + 1 == arroba)
        return direccion;
    return direccion.left(dos_puntos + 1) + QStringLiteral("***") + direccion.sliced(arroba);
}

QString _normalizar_url(const QString &url)
{
    QString resultado = url;
    while (resultado.endsWith(QLatin1Char('/')))
        resultado.chop(1);
    return resultado;
}

QJsonObject _leer_version_json(const Ubicacion &u)
{
    const auto texto = leer_texto(_carpeta_distribuible(u) + QStringLiteral("/version.json"));
    if (!texto)
        return version_dev();
    QJsonParseError error{};
    const QJsonDocument documento = QJsonDocument::fromJson(texto->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !documento.isObject())
        return version_dev();
    const QJsonObject objeto = documento.object();
    if (!objeto.contains(QStringLiteral("version")))
        return version_dev();
    return objeto;
}

QString _texto_version(const QJsonObject &objeto)
{
    const QJsonValue valor = objeto.value(QStringLiteral("version"));
    if (valor.isString())
        return valor.toString();
    if (valor.isDouble())
        return valor.toVariant().toString();
    return QStringLiteral("dev");
}

std::optional<QString> _buscar_recurso(const QStringList &partes, const Ubicacion &u)
{
    if (partes.isEmpty())
        return std::nullopt;
    const QString nombre = partes.last();
    QStringList candidatos;
    if (u.empaquetado) {
        candidatos << _unir_ruta(u.carpeta_propia, partes)
                   << _unir_ruta(u.carpeta_ejecutable, partes)
                   << _unir_ruta(_carpeta_padre(u.carpeta_propia), partes)
                   << _unir_ruta(u.carpeta_propia, {nombre});
    } else {
        candidatos << _unir_ruta(_carpeta_padre(u.carpeta_propia), partes)
                   << _unir_ruta(u.carpeta_propia, {nombre});
    }
    for (const QString &candidato : candidatos) {
        if (QFileInfo::exists(candidato))
            return candidato;
    }
    return std::nullopt;
}

std::optional<QString> _ruta_icono(const Ubicacion &u)
{
    return _buscar_recurso({QStringLiteral("static"), QStringLiteral("images"), QStringLiteral("Logo.ico")}, u);
}

QIcon _icono_de_fichero(const QString &ruta)
{
    static QHash<QString, QIcon> hechos;
    auto hecho = hechos.constFind(ruta);
    if (hecho == hechos.constEnd())
        hecho = hechos.insert(ruta, QIcon(ruta));
    return *hecho;
}

std::optional<QString> _ruta_logo(const Ubicacion &u)
{
    return _buscar_recurso({QStringLiteral("static"), QStringLiteral("images"), QStringLiteral("Logo.jpeg")}, u);
}

} // namespace lanzador
