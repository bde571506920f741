#pragma once

// What the tests of a window share: a page builder, and the surroundings
// each test function gets afresh (a private storage folder, a loopback
// server with the dashboard at "/", the settings pointing at it, the profile
// that the windows of the test share, and no page left behind it).

#include "arranque/ajustes.h"
#include "util/paginas.h"

#include <QString>
#include <QWebEngineProfile>

#include <memory>

namespace lanzador::pruebas {

// A small standards-mode document: `cabecera` goes into the head after the
// title, `cuerpo` into the body.
QString pagina_html(const QString &titulo, const QString &cuerpo = QString(), const QString &cabecera = QString());

class EntornoVentana
{
public:
    // From init(): makes the folder and the server, serves the dashboard
    // ("Panel") at "/", and fails the test function on the engine's warning
    // of a page that outlived its profile. False when something could not
    // be made.
    bool preparar();
    // From cleanup(): the profile goes, then the server, then the folder.
    void retirar();
    // A start anew: the profile goes and a fresh one is made on the same
    // folder (after desviar_home, it takes the download folder from there).
    void rehacer_perfil();

    AlmacenPrivado &almacen() const { return *m_almacen; }
    ServidorPaginas &servidor() const { return *m_servidor; }
    // The server's address, version "dev", the private folder's storage.
    Ajustes ajustes() const;
    // Made as the start-up makes it; it outlives the test's windows.
    QWebEngineProfile *perfil() const { return m_perfil.get(); }

private:
    std::unique_ptr<AlmacenPrivado> m_almacen;
    std::unique_ptr<ServidorPaginas> m_servidor;
    std::unique_ptr<QWebEngineProfile> m_perfil;
};

} // namespace lanzador::pruebas
