#pragma once

#include <functional>

class QWebEngineView;
class QWidget;

namespace lanzador {

class PantallaCompleta;
class Pestanas;
class Recuerdos;

// The zoom steps of the keyboard, as browsers have them.
inline constexpr double PASOS_ZOOM[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                        1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// The next zoom step from `actual` up (direccion > 0) or down (< 0), staying
// within the steps; 1.0 for direccion 0.
double _siguiente_zoom(double actual, int direccion);

// The window's keys, aimed at the current tab: F5 and Ctrl+R reload;
// Ctrl+W closes as the tab's close button does; Ctrl+Tab and Ctrl+Shift+Tab
// (and Ctrl+PgDown, Ctrl+PgUp) go to the next and previous tab, round the
// ends; Ctrl+F opens the find bar; Ctrl with +, - and 0 zooms; F11 full
// screen; Ctrl+P prints the current tab through `imprimir`, as the user's
// own request, and Ctrl+Shift+P shows its print preview through
// `vista_previa`. F1 and F12 are the entries of the options menu (opciones.h).
// The zoom the user gives is kept in `recuerdos` (when given) for the host.
void _instalar_teclado(QWidget *ventana, Pestanas *pestanas, PantallaCompleta *pantalla_completa,
                       std::function<void(QWebEngineView *)> imprimir,
                       std::function<void(QWebEngineView *)> vista_previa = {}, Recuerdos *recuerdos = nullptr);

} // namespace lanzador
