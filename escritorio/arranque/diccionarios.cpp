#include "arranque/diccionarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

namespace lanzador {

QString _carpeta_diccionarios()
{
    const QString nombre = IDIOMA_ORTOGRAFIA + QStringLiteral(".bdic");
    QStringList candidatas;
    const QString del_entorno = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
    if (!del_entorno.isEmpty()) {
        candidatas << del_entorno;
    } else {
        candidatas << QCoreApplication::applicationDirPath() + QStringLiteral("/qtwebengine_dictionaries")
                   << QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/qtwebengine_dictionaries");
    }
    for (const QString &carpeta : std::as_const(candidatas)) {
        if (QFileInfo(QDir(carpeta).filePath(nombre)).isFile())
            return QDir::cleanPath(carpeta);
    }
    return QString();
}

namespace {

bool _lleva_diccionario(const QString &carpeta)
{
    return QFileInfo(QDir(carpeta).filePath(IDIOMA_ORTOGRAFIA + QStringLiteral(".bdic"))).isFile();
}

} // namespace

std::optional<QString> _diccionarios_propios(const Ubicacion &u)
{
    const QString carpeta = _unir_ruta(u.carpeta_ejecutable, {QStringLiteral("qtwebengine_dictionaries")});
    if (!_lleva_diccionario(carpeta))
        return std::nullopt;
    return carpeta;
}

bool _fijar_diccionarios_motor(const Ubicacion &u)
{
    // The engine's own search does not always reach the folder beside the
    // executable: Debian's Qt 6.8 takes /usr/share/hunspell-bdic whenever
    // it exists, and only the first folder that exists is searched. And
    // Debian 12 sets the variable to that folder for every desktop session
    // (environment.d), whose files are named es_ES, not es-ES: a folder
    // without the launcher's dictionary is not kept. Naming the folder is
    // the engine's documented setting for its dictionaries, nothing of its
    // sandbox; its helper processes inherit it, which is what they need.
    const QString puesta = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
    if (!puesta.isEmpty() && _lleva_diccionario(puesta))
        return false;
    const auto carpeta = _diccionarios_propios(u);
    if (!carpeta)
        return false;
    return qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(QDir::toNativeSeparators(*carpeta)));
}

} // namespace lanzador
