#pragma once

#include "arranque/ajustes.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <optional>
#endif

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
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
class PaginaTalvora;
class PantallaCompleta;
class Puente;
class RenderizadorFa;
struct AreaMenu;
struct ItemMenu;

// The launcher's one main window: a tab widget whose first tab, at position
// 0 for the whole run, is the dashboard on the server; every other tab comes
// from nueva_pestana. All pages share one profile, which the window owns.
class Navegador : public QMainWindow
{
    Q_OBJECT

public:
    explicit Navegador(const Ajustes &ajustes, QWidget *parent = nullptr);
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
    // Installs the bootstrap script of every top-level document in perfil.
    void _inyectar_puente();

    // Theme (tema.cpp): the palette in force, the whole window restyled from
    // it, and one probe of the dashboard's theme.
    const QMap<QString, QString> &_paleta() const;
    void _aplicar_tema();
    void _comprobar_tema();

    // Close-icon files under "dark", "dark_hover", "light", "light_hover";
    // an empty path where a file could not be written.
    QMap<QString, QString> _svg;

    // The dashboard menu bar (menu.cpp).
    void _dashboard_cargado(bool ok);
    void _cargar_menu();
    void _leer_menu();
    // What one read brought: a menu builds the bar, a failure changes
    // nothing; false when nothing legible came yet, so the reads go on.
    bool _menu_recibido(const QByteArray &json);
    void _montar_menubar(const QList<AreaMenu> &areas);
    QAction *_crear_accion_item(QMenu *padre, const ItemMenu &item);
    void _anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
                                  const QList<ItemMenu> &sub_items);
    QIcon _icono_fa(const QString &fa_class, const QString &color_default);
    std::function<void(bool)> _callback_item(const ItemMenu &item);
    void _abrir_url(const QString &url);
    void _ejecutar_en_dashboard(const QString &expr);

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
    Puente *puente = nullptr;   // child: the one bridge every page's channel leads to
    QList<PaginaTalvora *> _paginas;   // owned: the pages of the open tabs, in order of creation
    // Theme flag: true means dark. Starts dark; only the theme probe changes it.
    bool _tema_oscuro = true;
    QTabWidget *tabs = nullptr;
    QMenuBar *_menubar = nullptr;
    int _menu_intentos = 0;
    bool _menu_listo = false;
    RenderizadorFa *_iconos = nullptr;   // not owned; the menus' icons, none when null
    QTimer *_timer_tema = nullptr;
    PantallaCompleta *_pantalla_completa = nullptr;   // child of the window
    AvisosDescarga *_avisos_descarga = nullptr;       // child of the window
    bool _imprimiendo = false;
    std::unique_ptr<QPrinter> _printer_activo;   // held until the engine has printed to it
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::optional<QWebEngineFrame> _frame_activo;
#endif

protected:
    void showEvent(QShowEvent *evento) override;

private:
    const Ajustes _ajustes;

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
