#pragma once

// What the tests of a window share: a page builder, and the surroundings
// each test function gets afresh (a private storage folder, a loopback
// server with the dashboard at "/", the settings pointing at it, and no page
// left behind its profile).

#include "arranque/ajustes.h"
#include "util/paginas.h"

#include <QString>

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
    // From cleanup(): the server goes, then the folder.
    void retirar();

    AlmacenPrivado &almacen() const { return *m_almacen; }
    ServidorPaginas &servidor() const { return *m_servidor; }
    // The server's address, version "dev", the private folder's storage.
    Ajustes ajustes() const;

private:
    std::unique_ptr<AlmacenPrivado> m_almacen;
    std::unique_ptr<ServidorPaginas> m_servidor;
};

} // namespace lanzador::pruebas
