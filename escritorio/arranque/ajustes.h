#pragma once

#include <QString>

class QUrl;

namespace lanzador {

// What the start-up has read, handed to whatever needs it: the server base
// URL in force, the launcher's version and the per-user web storage folder.
// Made once and never changed; every holder keeps its own copy.
class Ajustes
{
public:
    Ajustes(const QString &servidor, const QString &version, const QString &almacen);

    // "http://" or "https://", a host, maybe a path; never a trailing "/".
    const QString &servidor() const { return _servidor; }
    // "dev" when no version is known.
    const QString &version() const { return _version; }
    // Holds the profile's data and cache, the cache marker and the
    // close-icon files.
    const QString &almacen() const { return _almacen; }

    // Whether an origin is the server's: same scheme and host (letter case
    // aside) and same port, an unwritten port counting as the scheme's
    // default. The server's path plays no part.
    bool es_origen_servidor(const QUrl &origen) const;

private:
    QString _servidor;
    QString _version;
    QString _almacen;
};

// The per-user web storage folder: LOCALAPPDATA/NOVARRA/webengine, or the
// home folder in place of LOCALAPPDATA when that is unset or empty.
QString _storage();

} // namespace lanzador
