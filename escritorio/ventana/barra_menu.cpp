// The dashboard menu bar: its request after each load of the dashboard, the
// reads of the answer, and the bar built from it.

#include "ventana/barra_menu.h"

#include "arranque/registro.h"
#include "arranque/texto.h"
#include "ventana/barra_pestanas.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QAction>
#include <QElapsedTimer>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace lanzador {

namespace {

constexpr int ESPERA_PETICION_MS = 200;
constexpr int ESPERA_LECTURA_MS = 250;
constexpr int LECTURAS_MAXIMAS = 20;
// How long one slice of a build may keep the event loop waiting.
constexpr int RODAJA_MS = 8;
// Entries placed between two looks at the clock.
constexpr int ENTRADAS_POR_VISTAZO = 32;
// What of a failure's own text a log line takes.
constexpr int LARGO_ERROR_EN_REGISTRO = 300;

// The dashboard's page.
QWebEnginePage *_pagina_del_dashboard(const Pestanas *tabs)
{
    QWebEngineView *vista = tabs->dashboard();
    return vista ? vista->page() : nullptr;
}

// The call of the request script for the document at `documento`, a page
// of the server: the service on that document's origin, by an absolute
// address without the user and password that servidor.txt may give (a
// request to such an address cannot even be made).
QString _pedir_menu(const QUrl &documento)
{
    QUrl direccion =
        documento.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    direccion.setPath(QString::fromLatin1(_RUTA_MENU));
    const QByteArray literal =
        QJsonDocument(QJsonArray{direccion.toString(QUrl::FullyEncoded)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(_SCRIPT_PEDIR_MENU) + QLatin1Char('(') + QString::fromUtf8(literal.mid(1).chopped(1))
           + QStringLiteral(");");
}

// What the log says of a document that gave no menu: the failure that the
// request script recorded, or else the service's own refusal (as before a
// login). Only a request that got no answer is a fault of the launcher's side.
CausaSinMenu _causa_sin_menu(const QString &texto)
{
    const QJsonObject fallo = QJsonDocument::fromJson(texto.toUtf8()).object();
    const QString quien = fallo.value(QLatin1String("fallo")).toString();
    const QString error = _recortado(fallo.value(QLatin1String("error")).toString(), LARGO_ERROR_EN_REGISTRO);
    if (quien == QLatin1String("pagina"))
        return {QStringLiteral("La peticion del menu ha fallado en la pagina, sin respuesta del servidor: ") + error,
                true};
    if (quien == QLatin1String("servidor"))
        return {QStringLiteral("El servicio del menu ha respondido con un fallo: ") + error, false};
    return {QStringLiteral("El servicio del menu no ha dado un menu (aun sin sesion, o un fallo del servidor)"), false};
}

} // namespace

BarraMenu::BarraMenu(QMainWindow *ventana, Pestanas *pestanas, const Tema *tema, RenderizadorFa *iconos,
                     const Ajustes &ajustes)
    : QObject(ventana)
    , _ajustes(ajustes)
    , _pestanas(pestanas)
    , _tema(tema)
    , _iconos(iconos)
    , _menubar(new QMenuBar(ventana))
    , _siguiente_rebanada(new QTimer(this))
    , _lectores(std::make_unique<QThreadPool>())
{
    ventana->setMenuBar(_menubar);
    _menubar->hide();
    _siguiente_rebanada->setSingleShot(true);
    _siguiente_rebanada->setInterval(0);
    connect(_siguiente_rebanada, &QTimer::timeout, this, &BarraMenu::_rebanada);
    // One document at a time; a newer one makes the older's answer moot.
    _lectores->setMaxThreadCount(1);
}

BarraMenu::~BarraMenu()
{
    // A document still being worked out posts its answer here: let it end
    // first, and the answer goes with this object.
    _lectores->waitForDone();
}

bool BarraMenu::construyendo() const
{
    return !_pendientes.isEmpty() || !_viejos.isEmpty();
}

void BarraMenu::aplicar_visibilidad()
{
    _menubar->setVisible(_menu_listo && _pestanas->vista_actual() != _pestanas->dashboard());
}

void BarraMenu::_dashboard_cargado(bool ok)
{
    if (!ok)
        return;
    QTimer::singleShot(ESPERA_PETICION_MS, this, &BarraMenu::_cargar_menu);
}

void BarraMenu::_cargar_menu()
{
    QWebEnginePage *pagina = _pagina_del_dashboard(_pestanas);
    // The menu is the server's: a dashboard that has gone to another site
    // gets no request, and the reads of an earlier one go on.
    if (!pagina || !_ajustes.es_origen_servidor(pagina->url()))
        return;
    pagina->runJavaScript(_pedir_menu(pagina->url()), QWebEngineScript::MainWorld);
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
    QWebEnginePage *pagina = _pagina_del_dashboard(_pestanas);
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
            if (!pagina || pagina != _pagina_del_dashboard(_pestanas) || !_ajustes.es_origen_servidor(pagina->url())) {
                siguiente();
                return;
            }
            _leer_documento(peticion, texto, siguiente);
        });
}

void BarraMenu::_documento_leido(const QString &texto)
{
    _leer_documento(_peticion, texto, {});
}

void BarraMenu::_leer_documento(quint64 peticion, const QString &texto, std::function<void()> siguiente)
{
    // A large menu takes far longer to read than a frame lasts: it is worked
    // out away from the window, and only a complete model comes back.
    _lectores->start([this, peticion, texto, siguiente = std::move(siguiente)] {
        const ModeloMenu modelo = _modelo_menu(texto.toUtf8());
        const CausaSinMenu causa = modelo.lectura == ModeloMenu::Fallo ? _causa_sin_menu(texto) : CausaSinMenu{};
        QMetaObject::invokeMethod(
            this,
            [this, peticion, modelo, causa, siguiente] {
                // A newer request has taken over meanwhile.
                if (peticion == _peticion)
                    _modelo_leido(modelo, causa, siguiente);
            },
            Qt::QueuedConnection);
    });
}

void BarraMenu::_modelo_leido(const ModeloMenu &modelo, const CausaSinMenu &causa,
                              const std::function<void()> &siguiente)
{
    if (modelo.lectura == ModeloMenu::Ilegible) {
        if (siguiente)
            siguiente();
        return;
    }
    if (modelo.lectura != ModeloMenu::Menu) {
        if (causa.aviso)
            qCWarning(registro_cat).noquote() << causa.texto;
        else
            qCInfo(registro_cat).noquote() << causa.texto;
        Q_EMIT lectura_abandonada();
        return;
    }
    _empezar_montaje(modelo.areas);
    _menu_listo = true;
    aplicar_visibilidad();
    _avisar_al_terminar = true;
    if (_pendientes.isEmpty())
        _rebanada();
}

void BarraMenu::_montar_menubar(const QList<AreaMenu> &areas)
{
    _empezar_montaje(areas);
    while (!_pendientes.isEmpty())
        _llenar_area(_pendientes.first().menu);
}

void BarraMenu::_empezar_montaje(const QList<AreaMenu> &areas)
{
    // The old menus leave the bar now and are destroyed from the event loop,
    // one per slice: one of them may be open at this moment, and one of
    // thousands of actions takes a while to go.
    const QList<QAction *> viejas = _menubar->actions();
    _menubar->clear();
    for (QAction *accion : viejas) {
        if (QMenu *menu = accion->menu())
            _viejos.append(menu);
    }
    _pendientes.clear();
    _avisar_al_terminar = false;
    _oscuro_del_montaje = !_tema || _tema->oscuro();

    for (const AreaMenu &area : areas) {
        auto *menu = new QMenu(_texto_visible(area.nombre), _menubar);
        // Never shown half filled: opening it first fills it whole.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { _llenar_area(menu); });
        _menubar->addMenu(menu);
        _pendientes.append(AreaPendiente{menu, area, 0});
    }
    _siguiente_rebanada->start();
}

void BarraMenu::_llenar_area(QMenu *menu)
{
    for (qsizetype i = 0; i < _pendientes.size(); ++i) {
        AreaPendiente &pendiente = _pendientes[i];
        if (pendiente.menu != menu)
            continue;
        const QList<EntradaMenu> &entradas = pendiente.area.entradas;
        for (; pendiente.hechas < entradas.size(); ++pendiente.hechas)
            _anadir_entrada(menu, entradas.at(pendiente.hechas));
        _pendientes.removeAt(i);
        return;
    }
}

void BarraMenu::_rebanada()
{
    QElapsedTimer reloj;
    reloj.start();
    if (!_viejos.isEmpty()) {
        if (QMenu *viejo = _viejos.takeFirst())
            viejo->deleteLater();
    }
    while (!_pendientes.isEmpty() && reloj.elapsed() < RODAJA_MS) {
        AreaPendiente &pendiente = _pendientes.first();
        const QList<EntradaMenu> &entradas = pendiente.area.entradas;
        if (pendiente.menu) {
            const qsizetype hasta = std::min(entradas.size(), pendiente.hechas + ENTRADAS_POR_VISTAZO);
            for (; pendiente.hechas < hasta; ++pendiente.hechas)
                _anadir_entrada(pendiente.menu, entradas.at(pendiente.hechas));
        }
        if (!pendiente.menu || pendiente.hechas == entradas.size())
            _pendientes.removeFirst();
    }
    if (_pendientes.isEmpty() && _avisar_al_terminar) {
        _avisar_al_terminar = false;
        Q_EMIT menu_montado();
    }
    if (construyendo())
        _siguiente_rebanada->start();
}

void BarraMenu::_anadir_entrada(QMenu *menu, const EntradaMenu &entrada)
{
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

QAction *BarraMenu::_crear_accion_item(QMenu *padre, const ItemMenu &item)
{
    // Made with its icon: setting it afterwards tells every listener again.
    auto *accion = new QAction(_icono_fa(item.icon, item.color), _texto_visible(item.texto()), padre);
    _conectar_item(accion, item);
    return accion;
}

void BarraMenu::_anadir_item_con_submenu(QMenu *menu_padre, const ItemMenu &item_principal,
                                         const QList<ItemMenu> &sub_items)
{
    auto *submenu = new QMenu(_texto_visible(item_principal.texto()), menu_padre);
    const QIcon icono = _icono_fa(item_principal.icon, item_principal.color);
    if (!icono.isNull())
        submenu->setIcon(icono);
    if (!item_principal.url.isEmpty() || !item_principal.js.isEmpty()) {
        auto *abrir = new QAction(QStringLiteral("Abrir %1").arg(_texto_visible(item_principal.texto())), submenu);
        if (!icono.isNull())
            abrir->setIcon(icono);
        _conectar_item(abrir, item_principal);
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
    const QString color = _color_hex(color_default)
                              .value_or(QLatin1String(_oscuro_del_montaje ? _COLOR_DEFAULT_OSCURO : _COLOR_DEFAULT_CLARO));
    return _iconos->icono(peticion->juego, peticion->nombre, color).value_or(QIcon());
}

void BarraMenu::_conectar_item(QAction *accion, const ItemMenu &item)
{
    // Decided when the action is made; an item with neither does nothing.
    if (!item.url.isEmpty())
        connect(accion, &QAction::triggered, this, [this, url = item.url] { _abrir_url(url); });
    else if (!item.js.isEmpty())
        connect(accion, &QAction::triggered, this, [this, js = item.js] { _ejecutar_en_dashboard(js); });
}

void BarraMenu::_abrir_url(const QString &url)
{
    // The service's relative paths begin with "/": nothing goes in between.
    const QString completa = url.startsWith(QLatin1String("http")) ? url : _ajustes.servidor() + url;
    Q_EMIT abrir_pestana(QUrl(completa));
}

void BarraMenu::_ejecutar_en_dashboard(const QString &expr)
{
    QWebEngineView *dashboard = _pestanas->dashboard();
    if (!dashboard)
        return;
    _pestanas->setCurrentWidget(dashboard);
    QWebEnginePage *pagina = dashboard->page();
    // The server's snippets call the server's functions: a page of another
    // site in the dashboard could define them and take their arguments.
    if (!pagina || !_ajustes.es_origen_servidor(pagina->url()))
        return;
    pagina->runJavaScript(QStringLiteral("try { %1 } catch(e) { console.error(e); }").arg(expr),
                          QWebEngineScript::MainWorld);
}

} // namespace lanzador
