#include "ventana/pantalla_completa.h"

#include "ventana/avisos.h"
#include "ventana/barra_pestanas.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace lanzador {

PantallaCompleta::PantallaCompleta(QMainWindow *ventana, Pestanas *pestanas)
    : QObject(ventana)
    , _ventana(ventana)
    , _pestanas(pestanas)
{
    // Escape belongs to the page except while full screen.
    _escape = new QShortcut(QKeySequence(Qt::Key_Escape), ventana);
    _escape->setContext(Qt::WindowShortcut);
    _escape->setEnabled(false);
    connect(_escape, &QShortcut::activated, this, &PantallaCompleta::salir);

    _indicacion = new Aviso(ventana, Aviso::Lugar::Arriba, false);
    connect(_indicacion, &Aviso::accion_pulsada, this, &PantallaCompleta::salir);
}

void PantallaCompleta::vigilar(QWebEngineView *vista)
{
    connect(vista->page(), &QWebEnginePage::fullScreenRequested, vista,
            [this, vista](QWebEngineFullScreenRequest peticion) { _peticion(vista, peticion); });
    // A page's full screen is for its own tab only.
    connect(vista, &QObject::destroyed, this, [this] {
        if (_activa && _por_pagina && !_vista_pagina)
            salir();
    });
}

void PantallaCompleta::alternar()
{
    if (_activa)
        salir();
    else
        entrar();
}

void PantallaCompleta::entrar(QWebEngineView *por_pagina)
{
    _vista_pagina = por_pagina;
    _por_pagina = por_pagina != nullptr;
    if (!_activa) {
        _activa = true;
        _estado_previo = _ventana->windowState() & ~Qt::WindowFullScreen;
        _pestanas->tabBar()->hide();
        _ventana->menuBar()->hide();
        _ventana->setWindowState(_ventana->windowState() | Qt::WindowFullScreen);
        _escape->setEnabled(true);
        // A change of tab brings the menu bar back; not while full screen,
        // and not at all for a page's own full screen.
        connect(_pestanas, &Pestanas::currentChanged, this, [this] {
            if (_por_pagina)
                salir();
            else
                _ventana->menuBar()->hide();
        });
    }
    _indicacion->mostrar(TEXTO_INDICACION_PANTALLA_COMPLETA, TEXTO_SALIR_PANTALLA_COMPLETA, DURACION_INDICACION_MS);
}

void PantallaCompleta::salir()
{
    if (!_activa)
        return;
    // A page that asked leaves its own full screen too; it then sends the
    // request to leave, which finds the window already back.
    QPointer<QWebEngineView> vista = _vista_pagina;
    _restaurar();
    if (vista && vista->page())
        vista->page()->triggerAction(QWebEnginePage::ExitFullScreen);
}

void PantallaCompleta::_restaurar()
{
    _activa = false;
    _por_pagina = false;
    _vista_pagina = nullptr;
    _escape->setEnabled(false);
    _indicacion->hide();
    disconnect(_pestanas, &Pestanas::currentChanged, this, nullptr);
    _pestanas->tabBar()->show();
    _ventana->setWindowState(_estado_previo);
    Q_EMIT restaurada();
}

void PantallaCompleta::_peticion(QWebEngineView *vista, QWebEngineFullScreenRequest &peticion)
{
    if (peticion.toggleOn()) {
        // Only the tab in view may cover the screen.
        if (_pestanas->currentWidget() != vista) {
            peticion.reject();
            return;
        }
        peticion.accept();
        entrar(vista);
        return;
    }
    peticion.accept();
    if (_activa && _vista_pagina == vista)
        _restaurar();
}

} // namespace lanzador
