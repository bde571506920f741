#pragma once

#include "arranque/politicas.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace lanzador {

// Where the application lives when the server's address sends the client on
// (a load balancer, a new host name): the origin where the dashboard's first
// load ended, its redirects followed. Only that load teaches it: the window
// follows the load's redirects and fixes the last one's origin when the load
// ends; from then on nothing changes it. Later redirects, of the server or of
// anybody, teach nothing.
class DestinoServidor
{
public:
    // A redirect of the first load: its target's origin is the destination
    // until the next redirect; nothing once fixed.
    void seguir(const QUrl &destino);
    // The first load has ended (or its document went elsewhere).
    void fijar() { _fijado = true; }
    bool fijado() const { return _fijado; }
    // The origin followed so far, as an address without path; empty when the
    // first load was not redirected.
    const QUrl &origen() const { return _origen; }

private:
    QUrl _origen;
    bool _fijado = false;
};

// What the start-up has read, handed to whatever needs it: the server base
// URL in force, the launcher's version and the per-user web storage folder.
// Made once and never changed; every holder keeps its own copy. The copies of
// one start share one DestinoServidor, so the origin the window learns is
// seen by every holder at once.
class Ajustes
{
public:
    Ajustes(const QString &servidor, const QString &version, const QString &almacen,
            const Politicas &politicas = {});

    // "http://" or "https://", a host, maybe a path; never a trailing "/".
    const QString &servidor() const { return _servidor; }
    // "dev" when no version is known.
    const QString &version() const { return _version; }
    // Holds the profile's data and cache, the cache marker and the
    // close-icon files.
    const QString &almacen() const { return _almacen; }

    // Whether an origin is the server's: that of servidor() or that of the
    // learnt destination; same scheme and host (letter case aside) and same
    // port, an unwritten port counting as the scheme's default. The server's
    // path plays no part.
    bool es_origen_servidor(const QUrl &origen) const;

    // From the policies (the defaults without them), and how this run draws.
    bool herramientas_desarrollo() const { return _politicas.herramientas_desarrollo; }
    bool borrar_datos_permitido() const { return _politicas.borrar_datos_permitido; }
    Renderizado renderizado() const { return _renderizado; }
    // The same settings with how this run draws, which is chosen only once
    // the window's library has loaded, after the splash.
    Ajustes con_renderizado(Renderizado renderizado) const
    {
        Ajustes copia(*this);
        copia._renderizado = renderizado;
        return copia;
    }

    // Shared by every copy; only the window that loads the dashboard writes it.
    const std::shared_ptr<DestinoServidor> &destino() const { return _destino; }

private:
    QString _servidor;
    QString _version;
    QString _almacen;
    std::shared_ptr<DestinoServidor> _destino;
    Politicas _politicas;
    Renderizado _renderizado = Renderizado::Acelerado;
};

// Whether `otra` has the origin of `base`, as es_origen_servidor compares
// them; never when `base` names no host.
bool _mismo_origen(const QUrl &base, const QUrl &otra);

// The per-user web storage folder: LOCALAPPDATA/NOVARRA/webengine, or the
// home folder in place of LOCALAPPDATA when that is unset or empty.
QString _storage();

} // namespace lanzador
