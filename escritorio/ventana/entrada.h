#pragma once

// The one way into the window's part of the launcher, which holds the web
// engine. The executable loads it as a library of its own once the splash
// is on screen (lanzador/motor.h); the tests link it. This header names no
// engine type, so the executable includes it without the engine.

#include "arranque/politicas.h"

class QObject;
class QWidget;

namespace lanzador {

class Ajustes;

// Opens the main window, maximised, with the web profile and the menus'
// icons it needs, and answers what holds them; deleting that closes them in
// order (the window, then the profile). The window itself goes into
// *ventana for the boxes shown over it.
using AbrirVentana = QObject *(*)(const Ajustes &ajustes, QWidget **ventana);
QObject *_abrir_ventana(const Ajustes &ajustes, QWidget **ventana);

// The name under which the library exports _abrir_ventana. It changes with
// the entry's signature, so that a library left from another version is
// refused rather than called wrongly.
inline constexpr char ENTRADA_MOTOR[] = "lanzador_abrir_ventana_1";

// Qt Quick's drawing for the choice (the engine's views are Qt Quick
// widgets); before the first view exists.
void _fijar_renderizado_qt(Renderizado renderizado);

} // namespace lanzador
