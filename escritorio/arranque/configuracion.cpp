#include "arranque/configuracion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariant>

namespace lanzador {

namespace {

// Whole file as strict UTF-8, without a leading byte-order mark (Windows
// editors write one, and servidor.txt is edited by hand). No value when the
// path is not a readable file or the bytes are not UTF-8.
std::optional<QString> leer_texto_utf8(const QString &ruta)
{
    if (!QFileInfo(ruta).isFile())
        return std::nullopt;
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = fichero.readAll();
    if (fichero.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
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
    const auto texto = leer_texto_utf8(_carpeta_distribuible(u) + QStringLiteral("/servidor.txt"));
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
    if (texto.isEmpty())
        return false;
    // \s must mean any Unicode white space, hence Unicode properties.
    static const QRegularExpression patron(
        QRegularExpression::anchoredPattern(QStringLiteral("https?://[^/\\s]+(:[0-9]+)?(/.*)?")),
        QRegularExpression::UseUnicodePropertiesOption);
    return patron.match(texto).hasMatch();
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
    const auto texto = leer_texto_utf8(_carpeta_distribuible(u) + QStringLiteral("/version.json"));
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

std::optional<QString> _ruta_logo(const Ubicacion &u)
{
    return _buscar_recurso({QStringLiteral("static"), QStringLiteral("images"), QStringLiteral("Logo.jpeg")}, u);
}

} // namespace lanzador
