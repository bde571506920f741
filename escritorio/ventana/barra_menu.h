#pragma once

#include "arranque/ajustes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QMenuBar;
class QTabWidget;
class QUrl;

namespace lanzador {

class RenderizadorFa;
class Tema;
struct AreaMenu;
struct ItemMenu;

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
    BarraMenu(QMainWindow *ventana, QTabWidget *pestanas, const Tema *tema, RenderizadorFa *iconos,
              const Ajustes &ajustes);

    QMenuBar *barra() const { return _menubar; }
    // A menu has been built.
    bool listo() const { return _menu_listo; }

    // For the load-finished signal of the dashboard's view.
    void _dashboard_cargado(bool ok);
    // The visibility rule for the tab now current.
    void aplicar_visibilidad(int posicion);
    // Rebuilds the bar from scratch from a list of areas.
    void _montar_menubar(const QList<AreaMenu> &areas);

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
    // What one read brought: a menu builds the bar, a failure changes
    // nothing; false when nothing legible came yet, so the reads go on.
    bool _menu_recibido(const QByteArray &json);
    QAction *_crear_accion_item(QMenu *padre, const ItemMenu &item);
    void _anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
                                  const QList<ItemMenu> &sub_items);
    QIcon _icono_fa(const QString &fa_class, const QString &color_default);
    std::function<void(bool)> _callback_item(const ItemMenu &item);
    void _abrir_url(const QString &url);
    void _ejecutar_en_dashboard(const QString &expr);

    const Ajustes _ajustes;
    QTabWidget *_pestanas;       // the window's; position 0 is the dashboard
    const Tema *_tema;           // not owned; the default icon colour
    RenderizadorFa *_iconos;     // not owned; none when null
    QMenuBar *_menubar;          // child of the window
    bool _menu_listo = false;
    quint64 _peticion = 0;       // number of the latest request
};

} // namespace lanzador
