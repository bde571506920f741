#include "ventana/ortografia.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QWebEngineProfile>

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

std::optional<QString> _diccionarios_propios(const Ubicacion &u)
{
    const QString carpeta = _unir_ruta(u.carpeta_ejecutable, {QStringLiteral("qtwebengine_dictionaries")});
    if (!QFileInfo(QDir(carpeta).filePath(IDIOMA_ORTOGRAFIA + QStringLiteral(".bdic"))).isFile())
        return std::nullopt;
    return carpeta;
}

bool _fijar_diccionarios_motor(const Ubicacion &u)
{
    // The engine's own search does not always reach the folder beside the
    // executable: Debian's Qt 6.8 takes /usr/share/hunspell-bdic whenever
    // it exists (its files are named es_ES, not es-ES), and the first folder
    // that exists is the only one searched. Naming the folder is the
    // engine's documented setting for its dictionaries, nothing of its
    // sandbox; its helper processes inherit it, which is what they need.
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))
        return false;
    const auto carpeta = _diccionarios_propios(u);
    if (!carpeta)
        return false;
    return qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(QDir::toNativeSeparators(*carpeta)));
}

bool _activar_ortografia(QWebEngineProfile *perfil)
{
    if (!perfil || _carpeta_diccionarios().isEmpty())
        return false;
    perfil->setSpellCheckLanguages({IDIOMA_ORTOGRAFIA});
    perfil->setSpellCheckEnabled(true);
    return true;
}

} // namespace lanzador
