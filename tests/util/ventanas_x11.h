#pragma once

#include <QImage>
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
    QStringList tipo;     // _NET_WM_WINDOW_TYPE atoms, e.g. _NET_WM_WINDOW_TYPE_SPLASH
    bool es_splash() const { return tipo.contains(QLatin1String("_NET_WM_WINDOW_TYPE_SPLASH")); }
};

// Top-level windows whose _NET_WM_PID is pid.
QList<VentanaX> ventanas_de_proceso(qint64 pid);

// The top-level windows of the display from bottom to top (stacking order).
QList<quint32> orden_de_apilado();

// What a window shows on the screen now (its own pixels, as the X server
// holds them); a null image when it cannot be read.
QImage captura_ventana(quint32 id);

// Every map and unmap of a top-level window on the display from the moment
// it is built, in the order the X server made them.
class RegistroMapas
{
public:
    struct Suceso {
        quint32 id;
        bool mapeada;   // false: unmapped or destroyed
    };
    RegistroMapas();
    ~RegistroMapas();
    RegistroMapas(const RegistroMapas &) = delete;
    RegistroMapas &operator=(const RegistroMapas &) = delete;
    // Everything seen so far.
    QList<Suceso> sucesos();

private:
    struct Conexion;
    Conexion *x_;
    QList<Suceso> sucesos_;
};

// Asks a window to close, as a window manager's close button does
// (WM_PROTOCOLS / WM_DELETE_WINDOW).
bool pedir_cierre(quint32 id);

} // namespace lanzador::pruebas
