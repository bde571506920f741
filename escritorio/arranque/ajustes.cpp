#include "arranque/ajustes.h"

#include <QDir>
#include <QUrl>
#include <QtGlobal>

namespace lanzador {

namespace {

// The port a URL stands for: the written one, or the scheme's default.
int _puerto_efectivo(const QUrl &url)
{
    const QString esquema = url.scheme().toLower();
    const int por_defecto = esquema == QLatin1String("https") ? 443
                            : esquema == QLatin1String("http") ? 80
                                                               : -1;
    return url.port(por_defecto);
}

} // namespace

Ajustes::Ajustes(const QString &servidor, const QString &version, const QString &almacen)
    : _servidor(servidor)
    , _version(version)
    , _almacen(almacen)
{
}

bool Ajustes::es_origen_servidor(const QUrl &origen) const
{
    const QUrl servidor(_servidor);
    if (!servidor.isValid() || servidor.host().isEmpty() || !origen.isValid())
        return false;
    return origen.scheme().compare(servidor.scheme(), Qt::CaseInsensitive) == 0
        && origen.host().compare(servidor.host(), Qt::CaseInsensitive) == 0
        && _puerto_efectivo(origen) == _puerto_efectivo(servidor);
}

QString _storage()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + QStringLiteral("/NOVARRA/webengine"));
}

} // namespace lanzador
