#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lanzador::pruebas {

// Looks at another process's top-level windows on the X display, as a user
// would see them. Needs DISPLAY (the tests run under Xvfb).
struct VentanaX {
    quint32 id = 0;
    QString titulo;
    bool visible = false;
    QStringList estado;   // _NET_WM_STATE atoms, e.g. _NET_WM_STATE_MAXIMIZED_VERT
};

// Top-level windows whose _NET_WM_PID is pid.
QList<VentanaX> ventanas_de_proceso(qint64 pid);

// The top-level windows of the display from bottom to top (stacking order).
QList<quint32> orden_de_apilado();

// Asks a window to close, as a window manager's close button does
// (WM_PROTOCOLS / WM_DELETE_WINDOW).
bool pedir_cierre(quint32 id);

} // namespace lanzador::pruebas
