// The dashboard menu bar of the main window: its request after each load of
// the dashboard, the reads of the answer, and the bar built from it.

#include "ventana/menu.h"

#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QAction>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace lanzador {

namespace {

constexpr int ESPERA_PETICION_MS = 200;
constexpr int ESPERA_LECTURA_MS = 250;
constexpr int LECTURAS_MAXIMAS = 20;
const QString PREFIJO_OPCIONES = QStringLiteral("Opciones ");

// Missing, null, false, 0, "", [] and {} are false; everything else true.
bool _verdad(const QJsonValue &valor)
{
    switch (valor.type()) {
    case QJsonValue::Bool:
        return valor.toBool();
    case QJsonValue::Double:
        return valor.toDouble() != 0.0;
    case QJsonValue::String:
        return !valor.toString().isEmpty();
    case QJsonValue::Array:
        return !valor.toArray().isEmpty();
    case QJsonValue::Object:
        return !valor.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return false;
}

std::optional<QString> _texto(const QJsonObject &objeto, QLatin1String campo)
{
    const QJsonValue valor = objeto.value(campo);
    if (!valor.isString())
        return std::nullopt;
    return valor.toString();
}

// The objects of an array field; a field that is no array, and elements that
// are no objects, count as absent.
QList<QJsonObject> _objetos(const QJsonObject &objeto, QLatin1String campo)
{
    QList<QJsonObject> objetos;
    const QJsonValue valor = objeto.value(campo);
    if (!valor.isArray())
        return objetos;
    const QJsonArray lista = valor.toArray();
    objetos.reserve(lista.size());
    for (const QJsonValue &elemento : lista) {
        if (elemento.isObject())
            objetos.append(elemento.toObject());
    }
    return objetos;
}

QList<ItemMenu> _items(const QJsonObject &grupo)
{
    QList<ItemMenu> items;
    const QList<QJsonObject> objetos = _objetos(grupo, QLatin1String("items"));
    items.reserve(objetos.size());
    for (const QJsonObject &objeto : objetos) {
        ItemMenu item;
        item.title = _texto(objeto, QLatin1String("title"));
        item.icon = _texto(objeto, QLatin1String("icon")).value_or(QString());
        item.color = _texto(objeto, QLatin1String("color")).value_or(QString());
        item.url = _texto(objeto, QLatin1String("url")).value_or(QString());
        item.js = _texto(objeto, QLatin1String("js")).value_or(QString());
        items.append(std::move(item));
    }
    return items;
}

AreaMenu _area(const QJsonObject &objeto)
{
    AreaMenu area;
    area.nombre = _texto(objeto, QLatin1String("nombre")).value_or(QString());

    const QList<QJsonObject> grupos = _objetos(objeto, QLatin1String("grupos"));
    // Options groups of this area by key, all of them known before any item
    // is placed: one may stand before or after its item's group, and a later
    // one with the same key wins.
    QHash<QString, QList<ItemMenu>> opciones;
    for (const QJsonObject &grupo : grupos) {
        const QString nombre = _texto(grupo, QLatin1String("nombre")).value_or(QString());
        if (nombre.startsWith(PREFIJO_OPCIONES))
            opciones.insert(nombre.mid(PREFIJO_OPCIONES.size()), _items(grupo));
    }

    bool hay_grupo = false;
    for (const QJsonObject &grupo : grupos) {
        const QString nombre = _texto(grupo, QLatin1String("nombre")).value_or(QString());
        if (nombre.startsWith(PREFIJO_OPCIONES))
            continue;
        // Between shown groups only; an empty group still brings its own.
        if (hay_grupo)
            area.entradas.append(EntradaMenu{EntradaMenu::Separador, {}, {}});
        hay_grupo = true;
        for (ItemMenu &item : _items(grupo)) {
            EntradaMenu entrada;
            entrada.tipo = EntradaMenu::Accion;
            if (item.title) {
                const auto lista = opciones.constFind(*item.title);
                if (lista != opciones.constEnd() && !lista->isEmpty()) {
                    entrada.tipo = EntradaMenu::Submenu;
                    entrada.opciones = *lista;
                }
            }
            entrada.item = std::move(item);
            area.entradas.append(std::move(entrada));
        }
    }
    return area;
}

// The view at position 0 and its page, whatever tab stands there.
QWebEnginePage *_pagina_en_cero(QTabWidget *tabs)
{
    if (tabs->count() == 0)
        return nullptr;
    auto *vista = qobject_cast<QWebEngineView *>(tabs->widget(0));
    return vista ? vista->page() : nullptr;
}

} // namespace

std::optional<QString> _color_hex(const QString &nombre)
{
    for (const ColorNombrado &fila : _COLORES_HEX) {
        if (nombre == QLatin1String(fila.nombre))
            return QString::fromLatin1(fila.color);
    }
    return std::nullopt;
}

ModeloMenu _modelo_menu(const QByteArray &json)
{
    ModeloMenu modelo;
    // Wrapped in an array so that any one JSON value parses, scalars at the
    // top level included; two values or trailing garbage do not.
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError || !documento.isArray() || documento.array().size() != 1)
        return modelo;

    modelo.lectura = ModeloMenu::Fallo;
    const QJsonValue raiz = documento.array().first();
    if (!raiz.isObject())
        return modelo;
    const QJsonObject menu = raiz.toObject();
    if (!_verdad(menu.value(QLatin1String("success"))))
        return modelo;

    modelo.lectura = ModeloMenu::Menu;
    const QList<QJsonObject> areas = _objetos(menu, QLatin1String("areas"));
    modelo.areas.reserve(areas.size());
    for (const QJsonObject &area : areas)
        modelo.areas.append(_area(area));
    return modelo;
}

std::optional<PeticionIcono> _peticion_icono(const QString &fa_class)
{
    // Words are separated by any white space.
    const QStringView clase(fa_class);
    std::optional<PeticionIcono> peticion;
    bool primera = true;
    qsizetype i = 0;
    while (i < clase.size()) {
        if (clase.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype fin = i;
        while (fin < clase.size() && !clase.at(fin).isSpace())
            ++fin;
        const QStringView palabra = clase.mid(i, fin - i);
        i = fin;
        if (primera) {
            primera = false;
            peticion.emplace();
            if (palabra == u"far")
                peticion->juego = JuegoFa::Regular;
            else if (palabra == u"fab")
                peticion->juego = JuegoFa::Marcas;
        }
        if (palabra.startsWith(u"fa-")) {
            if (palabra.size() == 3)
                return std::nullopt;
            peticion->nombre = palabra.mid(3).toString();
            return peticion;
        }
    }
    return std::nullopt;
}

void Navegador::_dashboard_cargado(bool ok)
{
    if (!ok)
        return;
    QTimer::singleShot(ESPERA_PETICION_MS, this, &Navegador::_cargar_menu);
}

void Navegador::_cargar_menu()
{
    QWebEnginePage *pagina = _pagina_en_cero(tabs);
    // The menu is the server's: a dashboard that has gone to another site
    // gets no request.
    if (!pagina || !_ajustes.es_origen_servidor(pagina->url()))
        return;
    pagina->runJavaScript(QString::fromUtf8(_SCRIPT_PEDIR_MENU), QWebEngineScript::MainWorld);
    _menu_intentos = 0;
    QTimer::singleShot(ESPERA_LECTURA_MS, this, &Navegador::_leer_menu);
}

void Navegador::_leer_menu()
{
    if (++_menu_intentos > LECTURAS_MAXIMAS)
        return;
    QWebEnginePage *pagina = _pagina_en_cero(tabs);
    if (!pagina)
        return;
    const auto siguiente = [this] { QTimer::singleShot(ESPERA_LECTURA_MS, this, &Navegador::_leer_menu); };
    // Another site in the dashboard reads as nothing yet: it may go back.
    if (!_ajustes.es_origen_servidor(pagina->url())) {
        siguiente();
        return;
    }
    pagina->runJavaScript(
        QString::fromLatin1(_SCRIPT_LEER_MENU), QWebEngineScript::MainWorld,
        [this, siguiente, pagina = QPointer<QWebEnginePage>(pagina)](const QVariant &resultado) {
            // Nothing there yet, or no answer at all from a page that went away.
            const QString texto = resultado.isNull() ? QString() : resultado.toString();
            if (texto.isEmpty()) {
                siguiente();
                return;
            }
            // What was read counts only if it came from the server's own
            // document, still in the dashboard.
            if (!pagina || pagina != _pagina_en_cero(tabs) || !_ajustes.es_origen_servidor(pagina->url())) {
                siguiente();
                return;
            }
            if (!_menu_recibido(texto.toUtf8()))
                siguiente();
        });
}

bool Navegador::_menu_recibido(const QByteArray &json)
{
    const ModeloMenu modelo = _modelo_menu(json);
    if (modelo.lectura == ModeloMenu::Ilegible)
        return false;
    if (modelo.lectura == ModeloMenu::Menu) {
        _montar_menubar(modelo.areas);
        _menu_listo = true;
        _menubar->setVisible(tabs->currentIndex() != 0);
    }
    return true;
}

void Navegador::_montar_menubar(const QList<AreaMenu> &areas)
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

QAction *Navegador::_crear_accion_item(QMenu *padre, const ItemMenu &item)
{
    auto *accion = new QAction(item.texto(), padre);
    const QIcon icono = _icono_fa(item.icon, item.color);
    if (!icono.isNull())
        accion->setIcon(icono);
    connect(accion, &QAction::triggered, this, _callback_item(item));
    return accion;
}

void Navegador::_anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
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

QIcon Navegador::_icono_fa(const QString &fa_class, const QString &color_default)
{
    if (!_iconos || !_iconos->disponible() || fa_class.isEmpty())
        return QIcon();
    const std::optional<PeticionIcono> peticion = _peticion_icono(fa_class);
    if (!peticion)
        return QIcon();
    const QString color = _color_hex(color_default)
                              .value_or(QLatin1String(_tema_oscuro ? _COLOR_DEFAULT_OSCURO : _COLOR_DEFAULT_CLARO));
    return _iconos->icono(peticion->juego, peticion->nombre, color).value_or(QIcon());
}

std::function<void(bool)> Navegador::_callback_item(const ItemMenu &item)
{
    if (!item.url.isEmpty())
        return [this, url = item.url](bool) { _abrir_url(url); };
    if (!item.js.isEmpty())
        return [this, js = item.js](bool) { _ejecutar_en_dashboard(js); };
    return [](bool) {};
}

void Navegador::_abrir_url(const QString &url)
{
    // The service's relative paths begin with "/": nothing goes in between.
    const QString completa = url.startsWith(QLatin1String("http")) ? url : _ajustes.servidor() + url;
    nueva_pestana(QUrl(completa));
}

void Navegador::_ejecutar_en_dashboard(const QString &expr)
{
    if (tabs->count() == 0)
        return;
    tabs->setCurrentIndex(0);
    QWebEnginePage *pagina = _pagina_en_cero(tabs);
    if (!pagina)
        return;
    pagina->runJavaScript(QStringLiteral("try { %1 } catch(e) { console.error(e); }").arg(expr),
                          QWebEngineScript::MainWorld);
}

} // namespace lanzador
