/*
 * Decides which origins count as the application server's own and where its web data is stored. An
 * origin matches if it equals that of the configured server or the one held by the shared
 * DestinoServidor, which follows redirects until it is fixed. Both tests go through _mismo_origen.
 */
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
    // An http address without a port counts as 80, so it equals one that writes 80. Other schemes
    // without a port give -1.
    return url.port(por_defecto);
}

} // namespace

bool _mismo_origen(const QUrl &base, const QUrl &otra)
{
    if (!base.isValid() || base.host().isEmpty() || !otra.isValid())
        return false;
    return otra.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && otra.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && _puerto_efectivo(otra) == _puerto_efectivo(base);
}

void DestinoServidor::seguir(const QUrl &destino)
{
    if (_fijado || !destino.isValid() || destino.host().isEmpty())
        return;
    const QString esquema = destino.scheme().toLower();
    if (esquema != QLatin1String("http") && esquema != QLatin1String("https"))
        return;
    // Scheme, host and port remain; each accepted redirect replaces the previous origin.
    _origen = destino.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

Ajustes::Ajustes(const QString &servidor, const QString &version, const QString &almacen,
                 const Politicas &politicas)
    : _servidor(servidor)
    , _version(version)
    , _almacen(almacen)
    , _destino(std::make_shared<DestinoServidor>())
    , _politicas(politicas)
{
}

bool Ajustes::es_origen_servidor(const QUrl &origen) const
{
    // Until a redirect is followed the learnt origin is empty, and _mismo_origen rejects a base
    // without a host.
    return _mismo_origen(QUrl(_servidor), origen) || _mismo_origen(_destino->origen(), origen);
}

QString _storage()
{
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + QStringLiteral("/NOVARRA/webengine"));
}

} // namespace lanzador
