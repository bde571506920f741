#pragma once

#include "arranque/ajustes.h"

#include "ventana/menu.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QMenuBar;
class QThreadPool;
class QTimer;
class QUrl;

namespace lanzador {

class Pestanas;
class RenderizadorFa;
class Tema;

// What the log says of a document that gave no menu, and whether it is a
// fault (a warning) rather than the service's own answer.
struct CausaSinMenu {
    QString texto;
    bool aviso = false;
};

// The dashboard menu bar of a window: after each successful load of the
// dashboard it asks the page at position 0 for the user's menu, reads the
// answer, and builds the bar from it. The bar shows once a menu has been
// built, on every tab but position 0.
class BarraMenu : public QObject
{
    Q_OBJECT

public:
    // Installs a hidden bar in the window. The icons come from `iconos`
    // (none when it is null or not available), in the default colour of
    // `tema` at each build (dark without one). The menu is the server's of
    // `ajustes`: only its pages are asked, and only they run the items'
    // scripts.
    BarraMenu(QMainWindow *ventana, Pestanas *pestanas, const Tema *tema, RenderizadorFa *iconos,
              const Ajustes &ajustes);
    ~BarraMenu() override;

    QMenuBar *barra() const { return _menubar; }
    // A menu has been built.
    bool listo() const { return _menu_listo; }

    // For the load-finished signal of the dashboard's view.
    void _dashboard_cargado(bool ok);
    // The visibility rule for the tab now current: on every tab but the
    // dashboard, once the menu is there.
    void aplicar_visibilidad();
    // Rebuilds the bar from scratch from a list of areas, every menu filled
    // before it returns.
    void _montar_menubar(const QList<AreaMenu> &areas);
    // The text that a read of the menu brought, as the reads hand it over:
    // worked out on a thread of its own, then the bar is rebuilt in slices
    // between events (menu_montado once it is complete), or nothing changes.
    void _documento_leido(const QString &texto);
    // Part of a build still waits for its turn: areas to fill, old menus to
    // destroy.
    bool construyendo() const;

Q_SIGNALS:
    // A read brought a menu and the bar has been rebuilt from it.
    void menu_montado();
    // The reads of the latest request ended without a menu: the page
    // answered a failure, the reads ran out, or the dashboard went away.
    void lectura_abandonada();
    // A menu item asks for its URL in a new tab.
    void abrir_pestana(const QUrl &url);

private:
    void _cargar_menu();
    // Read number `lectura` of request number `peticion`; a newer request
    // ends the reads of every older one.
    void _leer_menu(quint64 peticion, int lectura);
    // What one read of request `peticion` brought, once worked out: a menu
    // builds the bar, a failure changes nothing, and `siguiente` runs when
    // nothing legible came yet, so the reads go on.
    void _leer_documento(quint64 peticion, const QString &texto, std::function<void()> siguiente);
    void _modelo_leido(const ModeloMenu &modelo, const CausaSinMenu &causa, const std::function<void()> &siguiente);
    // The bar takes the areas' titles at once; their items come in slices,
    // or whole when an area is opened first.
    void _empezar_montaje(const QList<AreaMenu> &areas);
    void _llenar_area(QMenu *menu);
    void _rebanada();
    void _anadir_entrada(QMenu *menu, const EntradaMenu &entrada);
    QAction *_crear_accion_item(QMenu *padre, const ItemMenu &item);
    void _anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
                                  const QList<ItemMenu> &sub_items);
    QIcon _icono_fa(const QString &fa_class, const QString &color_default);
    // Connects the action's trigger to what the item asks for: its URL in a
    // new tab, or else its script in the dashboard.
    void _conectar_item(QAction *accion, const ItemMenu &item);
    void _abrir_url(const QString &url);
    void _ejecutar_en_dashboard(const QString &expr);

    const Ajustes _ajustes;
    Pestanas *_pestanas;         // the window's
    const Tema *_tema;           // not owned; the default icon colour
    RenderizadorFa *_iconos;     // not owned; none when null
    QMenuBar *_menubar;          // child of the window
    bool _menu_listo = false;
    quint64 _peticion = 0;       // number of the latest request

    // The build under way: areas whose items are still to come, in bar
    // order, and menus of earlier builds still to destroy.
    struct AreaPendiente {
        QPointer<QMenu> menu;
        AreaMenu area;
        qsizetype hechas = 0;   // entries already in the menu
    };
    QList<AreaPendiente> _pendientes;
    QList<QPointer<QMenu>> _viejos;
    bool _oscuro_del_montaje = true;   // the icons' default colour, taken when the build began
    bool _avisar_al_terminar = false;
    QTimer *_siguiente_rebanada;                // child
    std::unique_ptr<QThreadPool> _lectores;     // where documents are worked out
};

} // namespace lanzador
