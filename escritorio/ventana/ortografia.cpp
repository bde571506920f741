#include "ventana/ortografia.h"

#include <QCoreApplication>
#include <QDir>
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

bool _activar_ortografia(QWebEngineProfile *perfil)
{
    if (!perfil || _carpeta_diccionarios().isEmpty())
        return false;
    perfil->setSpellCheckLanguages({IDIOMA_ORTOGRAFIA});
    perfil->setSpellCheckEnabled(true);
    return true;
}

} // namespace lanzador
