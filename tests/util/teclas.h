#pragma once

// For tests that press keys in a real window: the window shown and active
// with its tabs loaded, keys pressed as a user does, and a wait until a
// page takes input.

#include "util/entorno.h"
#include "ventana/navegador.h"

#include <QObject>
#include <Qt>

#include <memory>

class QWebEngineView;

namespace lanzador::pruebas {

class ServidorPaginas;

// /hoja1, /hoja2 and /hoja3, titled "Hoja 1" and so on.
void servir_hojas(ServidorPaginas &servidor);

// The window with its dashboard and `extra` tabs on /hojaK, shown and
// active, the last tab current with the focus in its page.
std::unique_ptr<Navegador> abrir_ventana_activa(const EntornoVentana &entorno, int extra);

QWebEngineView *vista_en(Navegador &n, int i);

// A key as the user presses it, into whatever has the focus in the window.
// The window's keys work only in the active window, which other programs on
// the display may take away.
void pulsar(Navegador &n, Qt::Key tecla, Qt::KeyboardModifiers mod = Qt::NoModifier);

// Waits until the page takes the user's input, by sending keys or mouse
// moves that mean nothing to it until it sees one. For a moment after the
// window leaves full screen, or after a page is first shown, Qt 6.8's
// engine drops input that 6.4's delivers.
bool pagina_atiende(Navegador &n, QWebEngineView *v, bool con_raton);

// What every test of the window's keys starts from: a private folder and
// server with the three sheets, and at most one window per test function,
// gone before the folder.
class PruebaConHojas : public QObject
{
    Q_OBJECT

protected:
    Navegador &abrir(int extra);

    EntornoVentana entorno_;
    std::unique_ptr<Navegador> navegador_;

private slots:
    void init();
    void cleanup();
};

} // namespace lanzador::pruebas
