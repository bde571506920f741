// The dashboard menu bar: its request after each load of the dashboard, the
// reads of the answer, and the bar built from it.

#include "ventana/barra_menu.h"

#include "arranque/registro.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace lanzador {

namespace {

constexpr int ESPERA_PETICION_MS = 200;
constexpr int ESPERA_LECTURA_MS = 250;
constexpr int LECTURAS_MAXIMAS = 20;

// The view at position 0 and its page, whatever tab stands there.
QWebEnginePage *_pagina_en_cero(QTabWidget *tabs)
{
    if (tabs->count() == 0)
        return nullptr;
    auto *vista = qobject_cast<QWebEngineView *>(tabs->widget(0));
    return vista ? vista->page() : nullptr;
}

} // namespace

BarraMenu::BarraMenu(QMainWindow *ventana, QTabWidget *pestanas, const Tema *tema, RenderizadorFa *iconos,
                     const Ajustes &ajustes)
    : QObject(ventana)
    , _ajustes(ajustes)
    , _pestanas(pestanas)
    , _tema(tema)
    , _iconos(iconos)
    , _menubar(new QMenuBar(ventana))
{
    ventana->setMenuBar(_menubar);
    _menubar->hide();
}

void BarraMenu::aplicar_visibilidad(int posicion)
{
    _menubar->setVisible(_menu_listo && posicion != 0);
}

void BarraMenu::_dashboard_cargado(bool ok)
{
    if (!ok)
        return;
    QTimer::singleShot(ESPERA_PETICION_MS, this, &BarraMenu::_cargar_menu);
}

void BarraMenu::_cargar_menu()
{
    QWebEnginePage *pagina = _pagina_en_cero(_pestanas);
    // The menu is the server's: a dashboard that has gone to another site
    // gets no request, and the reads of an earlier one go on.
    if (!pagina || !_ajustes.es_origen_servidor(pagina->url()))
        return;
    pagina->runJavaScript(QString::fromUtf8(_SCRIPT_PEDIR_MENU), QWebEngineScript::MainWorld);
    const quint64 peticion = ++_peticion;
    QTimer::singleShot(ESPERA_LECTURA_MS, this, [this, peticion] { _leer_menu(peticion, 1); });
}

void BarraMenu::_leer_menu(quint64 peticion, int lectura)
{
    if (peticion != _peticion)
        return;
    if (lectura > LECTURAS_MAXIMAS) {
        qCWarning(registro_cat) << "El menu del dashboard no ha llegado tras" << LECTURAS_MAXIMAS << "lecturas";
        Q_EMIT lectura_abandonada();
        return;
    }
    QWebEnginePage *pagina = _pagina_en_cero(_pestanas);
    if (!pagina) {
        Q_EMIT lectura_abandonada();
        return;
    }
    const auto siguiente = [this, peticion, lectura] {
        QTimer::singleShot(ESPERA_LECTURA_MS, this, [this, peticion, lectura] { _leer_menu(peticion, lectura + 1); });
    };
    // Another site in the dashboard reads as nothing yet: it may go back.
    if (!_ajustes.es_origen_servidor(pagina->url())) {
        siguiente();
        return;
    }
    pagina->runJavaScript(
        QString::fromLatin1(_SCRIPT_LEER_MENU), QWebEngineScript::MainWorld,
        [this, siguiente, peticion, pagina = QPointer<QWebEnginePage>(pagina)](const QVariant &resultado) {
            // A newer request has taken over.
            if (peticion != _peticion)
                return;
            // Nothing there yet, or no answer at all from a page that went away.
            const QString texto = resultado.isNull() ? QString() : resultado.toString();
            if (texto.isEmpty()) {
                siguiente();
                return;
            }
            // What was read counts only if it came from the server's own
            // document, still in the dashboard.
            if (!pagina || pagina != _pagina_en_cero(_pestanas) || !_ajustes.es_origen_servidor(pagina->url())) {
                siguiente();
                return;
            }
            if (!_menu_recibido(texto.toUtf8()))
                siguiente();
        });
}

bool BarraMenu::_menu_recibido(const QByteArray &json)
{
    const ModeloMenu modelo = _modelo_menu(json);
    if (modelo.lectura == ModeloMenu::Ilegible)
        return false;
    if (modelo.lectura != ModeloMenu::Menu) {
        qCInfo(registro_cat) << "El servicio del menu no ha dado un menu (aun sin sesion, o un fallo del servidor)";
        Q_EMIT lectura_abandonada();
        return true;
    }
    _montar_menubar(modelo.areas);
    _menu_listo = true;
    _menubar->setVisible(_pestanas->currentIndex() != 0);
    Q_EMIT menu_montado();
    return true;
}

void BarraMenu::_montar_menubar(const QList<AreaMenu> &areas)
{
    // The old menus leave the bar now and are destroyed from the event loop:
    // one of them may be open at this moment.
    const QList<QAction *> viejas = _menubar->actions();
    _menubar->clear();
    for (QAction *accion : viejas) {
        if (QMenu *menu = accion->menu())
            menu->deleteLater();
    }

    for (const AreaMenu &area : areas) {
        auto *menu = new QMenu(area.nombre, _menubar);
        for (const EntradaMenu &entrada : area.entradas) {
            switch (entrada.tipo) {
            case EntradaMenu::Separador:
                menu->addSeparator();
                break;
            case EntradaMenu::Accion:
                menu->addAction(_crear_accion_item(menu, entrada.item));
                break;
            case EntradaMenu::Submenu:
                _anadir_item_con_submenu(menu, entrada.item, entrada.opciones);
                break;
            }
        }
        _menubar->addMenu(menu);
    }
}

QAction *BarraMenu::_crear_accion_item(QMenu *padre, const ItemMenu &item)
{
    auto *accion = new QAction(item.texto(), padre);
    const QIcon icono = _icono_fa(item.icon, item.color);
    if (!icono.isNull())
        accion->setIcon(icono);
    connect(accion, &QAction::triggered, this, _callback_item(item));
    return accion;
}

void BarraMenu::_anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
                                         const QList<ItemMenu> &sub_items)
{
    auto *submenu = new QMenu(item_principal.texto(), menu_padre);
    const QIcon icono = _icono_fa(item_principal.icon, item_principal.color);
    if (!icono.isNull())
        submenu->setIcon(icono);
    if (!item_principal.url.isEmpty() || !item_principal.js.isEmpty()) {
        auto *abrir = new QAction(QStringLiteral("Abrir %1").arg(item_principal.texto()), submenu);
        if (!icono.isNull())
            abrir->setIcon(icono);
        connect(abrir, &QAction::triggered, this, _callback_item(item_principal));
        submenu->addAction(abrir);
        submenu->addSeparator();
    }
    for (const ItemMenu &item : sub_items)
        submenu->addAction(_crear_accion_item(submenu, item));
    menu_padre->addMenu(submenu);
}

QIcon BarraMenu::_icono_fa(const QString &fa_class, const QString &color_default)
{
    if (!_iconos || !_iconos->disponible() || fa_class.isEmpty())
        return QIcon();
    const std::optional<PeticionIcono> peticion = _peticion_icono(fa_class);
    if (!peticion)
        return QIcon();
    const bool oscuro = !_tema || _tema->oscuro();
    const QString color =
        _color_hex(color_default).value_or(QLatin1String(oscuro ? _COLOR_DEFAULT_OSCURO : _COLOR_DEFAULT_CLARO));
    return _iconos->icono(peticion->juego, peticion->nombre, color).value_or(QIcon());
}

std::function<void(bool)> BarraMenu::_callback_item(const ItemMenu &item)
{
    if (!item.url.isEmpty())
        return [this, url = item.url](bool) { _abrir_url(url); };
    if (!item.js.isEmpty())
        return [this, js = item.js](bool) { _ejecutar_en_dashboard(js); };
    return [](bool) {};
}

void BarraMenu::_abrir_url(const QString &url)
{
    // The service's relative paths begin with "/": nothing goes in between.
    const QString completa = url.startsWith(QLatin1String("http")) ? url : _ajustes.servidor() + url;
    Q_EMIT abrir_pestana(QUrl(completa));
}

void BarraMenu::_ejecutar_en_dashboard(const QString &expr)
{
    if (_pestanas->count() == 0)
        return;
    _pestanas->setCurrentIndex(0);
    QWebEnginePage *pagina = _pagina_en_cero(_pestanas);
    // The server's snippets call the server's functions: a page of another
    // site in the dashboard could define them and take their arguments.
    if (!pagina || !_ajustes.es_origen_servidor(pagina->url()))
        return;
    pagina->runJavaScript(QStringLiteral("try { %1 } catch(e) { console.error(e); }").arg(expr),
                          QWebEngineScript::MainWorld);
}

} // namespace lanzador
