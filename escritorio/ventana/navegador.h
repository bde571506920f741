#pragma once

#include "arranque/ajustes.h"
#include "ventana/barra_pestanas.h"
#include "ventana/opciones.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

class QCloseEvent;
class QShowEvent;
class QTimer;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace lanzador {

class Aviso;
class AvisosDescarga;
class BarraMenu;
class CanalPuente;
class Impresion;
class PaginaTalvora;
class PantallaCompleta;
class Recuerdos;
class RenderizadorFa;
class Tema;
class VigilanteConexion;

// The launcher's one main window: its tabs (Pestanas), whose first, the
// dashboard on the server, stays at position 0 for the whole run, and the
// parts around them, wired here. Every other tab comes from nueva_pestana.
// All pages share one profile, made before the window and destroyed after
// it; each page is a child of its tab's view.
class Navegador : public QMainWindow
{
    Q_OBJECT

public:
    // Every page is made on `perfil`, which must outlive the window. The
    // menus' icons come from `iconos`, made once by the start-up; none when
    // it is null. `opciones` says what the launcher's own menu offers.
    Navegador(const Ajustes &ajustes, QWebEngineProfile *perfil, RenderizadorFa *iconos = nullptr,
              const OpcionesSoporte &opciones = OpcionesSoporte(), QWidget *parent = nullptr);
    ~Navegador() override;

    // A new tab at the end, made current, with a fresh page on the shared
    // profile; loads url when one is given. Without one the view stays empty
    // for the engine to load a page-opened window into.
    QWebEngineView *nueva_pestana(const QUrl &url = QUrl());

    const Ajustes &ajustes() const { return _ajustes; }
    // Not owned: the start-up's, which outlives the window.
    QWebEngineProfile *perfil() const { return _perfil; }
    // The tabs and their owner; the window's central widget.
    Pestanas *pestanas() const { return _pestanas; }
    // The window's parts: the chrome's theme, the dashboard menu bar, full
    // screen and the download notices.
    Tema *tema() const { return _tema; }
    BarraMenu *barra_menu() const { return _barra_menu; }
    PantallaCompleta *pantalla_completa() const { return _pantalla_completa; }
    AvisosDescarga *avisos_descarga() const { return _avisos_descarga; }
    // The launcher's own menu, at the right end of the tab bar.
    MenuOpciones *opciones() const { return _opciones; }
    // The server's comings and goings, seen in the tabs' loads.
    VigilanteConexion *conexion() const { return _conexion; }

    // The printing of every tab's view; one job at a time.
    Impresion *impresion() const { return _impresion; }
    // The hosts' zoom and the window's screen, kept in the storage folder.
    Recuerdos *recuerdos() const { return _recuerdos; }

protected:
    void showEvent(QShowEvent *evento) override;
    // Closing the window asks each page that guards unsaved changes, in
    // turn, as closing its tab does; it closes once every page has agreed,
    // and stays, with every tab, when the user keeps one.
    void closeEvent(QCloseEvent *evento) override;

private:
    void _cambio_pestana();
    void _descarga(QWebEngineDownloadRequest *descarga);
    // What printing and the server's connection say without a box (another
    // tab's job runs, a page's requests refused, the server gone): in the
    // window's notice area; an empty text takes it away.
    void _avisar(const QString &texto, int duracion_ms);
    Aviso *_aviso = nullptr;   // child of the window, made at the first use
    // A page for the view on the shared profile, wired as every tab's page
    // is: its channel and bootstrap, the theme's background, its own close.
    PaginaTalvora *_pagina_nueva(QWebEngineView *vista);
    // Puts a fresh page into a view whose renderer died, in the old page's
    // place; null when the old one has to stay.
    QWebEnginePage *_renovar_pagina(QWebEngineView *vista);

    const Ajustes _ajustes;
    QWebEngineProfile *_perfil;          // not owned
    Impresion *_impresion = nullptr;     // child of the window
    CanalPuente *_canal = nullptr;       // child: the bootstrap, and the one bridge of every page
    Pestanas *_pestanas = nullptr;       // the central widget
    Tema *_tema = nullptr;               // child of the window
    BarraMenu *_barra_menu = nullptr;    // child of the window
    PantallaCompleta *_pantalla_completa = nullptr;   // child of the window
    AvisosDescarga *_avisos_descarga = nullptr;       // child of the window
    VigilanteConexion *_conexion = nullptr;           // child of the window
    MenuOpciones *_opciones = nullptr;                // child of the window
    Recuerdos *_recuerdos = nullptr;                  // child of the window
    bool _pantalla_vigilada = false;                  // its native window's moves are followed

    // The close of the window, page by page: the page being asked, and the
    // ones still to ask.
    void _preguntar_siguiente();
    void _respuesta_al_cierre(bool sale);
    void _dejar_de_escuchar_cierre();
    bool _cierre_concedido = false;   // every page agreed: the next close is for real
    bool _preguntando_cierre = false;
    QPointer<PaginaTalvora> _preguntada;
    QList<QPointer<PaginaTalvora>> _por_preguntar;
    QList<QMetaObject::Connection> _escuchas_cierre;
    QTimer *_limite_cierre = nullptr;   // child of the window

    // Restarted at every removal: once the tabs have gone and the engine has
    // let go of their frames, the memory they held goes back to the system.
    QTimer *_timer_memoria = nullptr;
};

} // namespace lanzador
