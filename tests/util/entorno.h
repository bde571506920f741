#pragma once

// What the tests of a window share: a page builder, and the surroundings
// each test function gets afresh (a private storage folder, a loopback
// server with the dashboard at "/", the settings pointing at it, the profile
// that the windows of the test share, and no page left behind it), and on
// request a system temporary folder of its own.

#include "arranque/ajustes.h"
#include "util/paginas.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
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
    // From cleanup(): the profile goes, then the temporary folder, the
    // server and the storage folder.
    void retirar();
    // A start anew: the profile goes and a fresh one is made on the same
    // folder (after desviar_home, it takes the download folder from there).
    void rehacer_perfil();
    // The profile goes now, once what the event loop still had to delete
    // has gone; for a test that checks itself that its pages went first.
    void soltar_perfil();
    // The profile goes and the storage moves to a fresh folder that nothing
    // has written into yet; no profile is made on it.
    void almacen_nuevo();
    // Points TMPDIR at a fresh folder until retirar(), for what the launcher
    // writes into the system temporary folder. False when it could not be
    // made.
    bool desviar_temporal();

    AlmacenPrivado &almacen() const { return *m_almacen; }
    ServidorPaginas &servidor() const { return *m_servidor; }
    // The server's address, version "dev", the private folder's storage.
    Ajustes ajustes() const;
    // Made as the start-up makes it; it outlives the test's windows.
    QWebEngineProfile *perfil() const { return m_perfil.get(); }
    // Where TMPDIR points after desviar_temporal().
    QString temporal() const { return m_temporal ? m_temporal->path() : QString(); }

private:
    std::unique_ptr<AlmacenPrivado> m_almacen;
    std::unique_ptr<ServidorPaginas> m_servidor;
    std::unique_ptr<QWebEngineProfile> m_perfil;
    std::unique_ptr<QTemporaryDir> m_temporal;
    QByteArray m_tmpdir_anterior;
};

} // namespace lanzador::pruebas
