#pragma once

#include "arranque/ajustes.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineScript>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <optional>
#endif

class QShowEvent;
class QPrinter;
class QTabWidget;
class QTimer;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace lanzador {

class AvisosDescarga;
class BarraMenu;
class PaginaTalvora;
class PantallaCompleta;
class Puente;
class RenderizadorFa;
class Tema;

// The launcher's one main window: a tab widget whose first tab, at position
// 0 for the whole run, is the dashboard on the server; every other tab comes
// from nueva_pestana. All pages share one profile, which the window owns.
class Navegador : public QMainWindow
{
    Q_OBJECT

public:
    // The menus' icons come from `iconos`, made once by the start-up; none
    // when it is null.
    explicit Navegador(const Ajustes &ajustes, RenderizadorFa *iconos = nullptr, QWidget *parent = nullptr);
    ~Navegador() override;

    // A new tab at the end, made current, with a fresh page on the shared
    // profile; loads url when one is given. Without one the view stays empty
    // for the engine to load a page-opened window into.
    QWebEngineView *nueva_pestana(const QUrl &url = QUrl());

    void _cerrar_pestana(int posicion);
    void _eliminar_vista(QWebEngineView *vista);
    void _titulo(QWebEngineView *vista, const QString &titulo);
    void _icono(QWebEngineView *vista, const QIcon &icono);
    void _cambio_pestana(int posicion);
    void _descarga(QWebEngineDownloadRequest *descarga);
    // Makes the bootstrap script of every top-level document, once; each new
    // page then gets it with _arranque_en_pagina.
    void _inyectar_puente();
    void _arranque_en_pagina(QWebEnginePage *pagina);

    const Ajustes &ajustes() const { return _ajustes; }
    // The tabs; the window's central widget.
    QTabWidget *pestanas() const { return _pestanas; }
    // The window's parts: the chrome's theme, the dashboard menu bar, full
    // screen and the download notices.
    Tema *tema() const { return _tema; }
    BarraMenu *barra_menu() const { return _barra_menu; }
    PantallaCompleta *pantalla_completa() const { return _pantalla_completa; }
    AvisosDescarga *avisos_descarga() const { return _avisos_descarga; }

    // Printing (integracion/impresion.cpp). One job at a time.
    std::unique_ptr<QPrinter> _pedir_impresora();
    void _imprimir_vista(QWebEngineView *vista);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void _imprimir_vista(QWebEngineView *vista, const QWebEngineFrame &frame);
#endif
    void _frame_rasterizado(const QByteArray &datos, QPrinter *printer);
    void imprimir_datos_pdf(const QByteArray &datos, QPrinter *printer);
    void _impresion_finalizada(bool _ok);

    QWebEngineProfile *perfil = nullptr;
    QWebEngineScript _script_puente;   // no source when the channel library could not be read
    Puente *puente = nullptr;   // child: the one bridge every page's channel leads to
    QList<PaginaTalvora *> _paginas;   // owned: the pages of the open tabs, in order of creation
    bool _imprimiendo = false;
    std::unique_ptr<QPrinter> _printer_activo;   // held until the engine has printed to it
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::optional<QWebEngineFrame> _frame_activo;
#endif

protected:
    void showEvent(QShowEvent *evento) override;

private:
    // A page for the view on the shared profile, wired as every tab's page
    // is: its channel and bootstrap, the theme's background, its own close.
    PaginaTalvora *_pagina_nueva(QWebEngineView *vista);
    // Puts a fresh page into a view whose renderer died, in the old page's
    // place among the window's pages; null when the old one has to stay.
    QWebEnginePage *_renovar_pagina(QWebEngineView *vista);

    const Ajustes _ajustes;
    QTabWidget *_pestanas = nullptr;     // the central widget
    Tema *_tema = nullptr;               // child of the window
    BarraMenu *_barra_menu = nullptr;    // child of the window
    PantallaCompleta *_pantalla_completa = nullptr;   // child of the window
    AvisosDescarga *_avisos_descarga = nullptr;       // child of the window

    // The 150 ms fallback of a tab's close: preguntas is how many dialogs its
    // page had shown when the close was asked.
    void _cierre_forzado(QWebEngineView *vista, int preguntas);
    bool _empezar_impresion(QWebEngineView *vista);
    void _aviso_impresion(const QString &texto);
    // The engine aborts when a page it prints is destroyed: a tab removed
    // meanwhile keeps its view and page until the engine is done with them.
    bool _retener_vista_impresion(QWebEngineView *vista);
    void _soltar_vista_impresion();
    bool _eligiendo_impresora = false;
    quint64 _trabajo_impresion = 0;
    QPointer<QWebEngineView> _vista_impresion;   // the view the engine works for
    bool _vista_impresion_retirada = false;      // its tab has been removed
    QMetaObject::Connection _vigia_impresion;

    // Removed tabs whose view and page wait for the event loop to delete
    // them; whatever is left when the window goes is deleted before the
    // profile.
    QList<QPointer<QWebEngineView>> _vistas_retiradas;
    QList<QPointer<QWebEnginePage>> _paginas_retiradas;
    // Restarted at every removal: once the tabs have gone and the engine has
    // let go of their frames, the memory they held goes back to the system.
    QTimer *_timer_memoria = nullptr;
};

} // namespace lanzador
