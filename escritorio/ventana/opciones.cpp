// The launcher's own menu for support: the About box, clearing the stored
// web data of the live profile, the log's folder, the developer tools.

#include "ventana/opciones.h"

#include "arranque/globales.h"
#include "arranque/politicas.h"
#include "arranque/registro.h"
#include "plataforma/plataforma.h"
#include "ventana/barra_pestanas.h"
#include "ventana/cajas.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/recuperacion.h"
#include "ventana/tema.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <algorithm>
#include <functional>

namespace lanzador {

OpcionesSoporte _opciones_de(const Ajustes &ajustes)
{
    OpcionesSoporte opciones;
    opciones.herramientas_desarrollo = ajustes.herramientas_desarrollo();
    opciones.borrar_datos = ajustes.borrar_datos_permitido();
    opciones.renderizado = _linea_renderizado(ajustes.renderizado());
    return opciones;
}

namespace {

// Three bars, for a build without the icon package: as narrow as the cog,
// so that the window can still be made as narrow as before.
QIcon _icono_de_reserva(const QColor &color)
{
    QPixmap dibujo(32, 32);
    dibujo.fill(Qt::transparent);
    QPainter pintor(&dibujo);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(color);
    for (int y : {6, 14, 22})
        pintor.drawRoundedRect(QRectF(4, y, 24, 4), 2, 2);
    pintor.end();
    return QIcon(dibujo);
}
const QString TEXTO_BASE_EN_USO = QStringLiteral("La base de datos \"%1\" de %2 sigue abierta en otra pestana.");
const QString TEXTO_SIN_TERMINAR = QStringLiteral("El borrado de los datos de %1 no ha terminado a tiempo.");
const QString TEXTO_PAGINA_BORRADO = QStringLiteral("No se ha podido preparar el borrado de los datos de %1.");
const QString TEXTO_SIN_DASHBOARD =
    QStringLiteral("El dashboard no muestra el servidor: sus service workers y su sesion no se han podido borrar.");
const QString TEXTO_DASHBOARD_SIN_TERMINAR =
    QStringLiteral("El borrado de los service workers y de la sesion del dashboard no ha terminado a tiempo.");
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
const QString TEXTO_CACHE_SIN_TERMINAR = QStringLiteral("El borrado de la cache no ha terminado a tiempo.");
#endif

// What the clearing page writes into its title, each time its state changes.
const QString MARCA_BORRADO = QStringLiteral("lanzador-borrado:");

// Run in an empty document of the origin whose storage goes. The engine
// offers no call for a live profile's site data on every Qt this builds on,
// so the origin's own scripts clear it (service workers, which such a
// document cannot reach, go from the dashboard's). Its state goes into the title (the
// last one counts, whatever the engine leaves out): phase 1 once everything
// has been asked for, with the databases that an open connection keeps
// (a page of the origin still holding them); phase 2 once every database has
// gone. Each part that fails is named, and the rest goes on.
const QString SCRIPT_BORRAR = QStringLiteral(R"((async function () {
  const estado = { fase: 0, fallos: [], pendientes: [] };
  const decir = () => { document.title = '%1' + JSON.stringify(estado); };
  const texto = (e) => (e && e.name ? e.name + ': ' : '') + (e && e.message !== undefined ? e.message : String(e));
  const paso = async (que, hacer) => {
    try { await hacer(); } catch (e) { estado.fallos.push(que + ': ' + texto(e)); }
  };
  const quitar = (nombre) => {
    estado.pendientes = estado.pendientes.filter((n) => n !== nombre);
    if (estado.fase > 0)
      decir();
  };
  await paso('localStorage', () => localStorage.clear());
  await paso('Cache Storage', async () => {
    if (typeof caches === 'undefined')
      return;
    for (const nombre of await caches.keys())
      if (!(await caches.delete(nombre)))
        throw new Error('"' + nombre + '" sigue guardada');
  });
  const hechas = [];
  await paso('IndexedDB', async () => {
    if (typeof indexedDB === 'undefined')
      return;
    const bases = await indexedDB.databases();
    await Promise.all(bases.map((base) => new Promise((pedida) => {
      hechas.push(new Promise((hecha) => {
        const peticion = indexedDB.deleteDatabase(base.name);
        peticion.onsuccess = () => { quitar(base.name); pedida(); hecha(); };
        peticion.onerror = () => {
          estado.fallos.push('IndexedDB "' + base.name + '": ' + texto(peticion.error));
          quitar(base.name);
          pedida();
          hecha();
        };
        peticion.onblocked = () => { estado.pendientes.push(base.name); pedida(); };
      }));
    })));
  });
  estado.fase = 1;
  decir();
  await Promise.all(hechas);
  estado.fase = 2;
  decir();
})();)");

// Run in the dashboard's document, a page of the server: the tab's own
// session storage and the origin's service workers. What failed, as a JSON
// list, lands in a global that SCRIPT_LEER_DASHBOARD reads.
const QString SCRIPT_BORRAR_EN_DASHBOARD = QStringLiteral(R"((function () {
  window.__lanzador_borrado = undefined;
  (async function () {
    const fallos = [];
    const texto = (e) => (e && e.name ? e.name + ': ' : '') + (e && e.message !== undefined ? e.message : String(e));
    try { sessionStorage.clear(); } catch (e) { fallos.push('sessionStorage: ' + texto(e)); }
    try {
      if (navigator.serviceWorker)
        for (const registro of await navigator.serviceWorker.getRegistrations())
          if (!(await registro.unregister()))
            fallos.push('Service workers: ' + registro.scope + ' sigue registrado');
    } catch (e) {
      fallos.push('Service workers: ' + texto(e));
    }
    window.__lanzador_borrado = JSON.stringify(fallos);
  })();
  return true;
})())");
const QString SCRIPT_LEER_DASHBOARD =
    QStringLiteral("window.__lanzador_borrado === undefined ? '' : window.__lanzador_borrado");
constexpr int ESPERA_LECTURA_DASHBOARD_MS = 100;

// The close of a window whose engine signal may still be on the stack.
void _cerrar_luego(QWidget *ventana)
{
    if (ventana)
        QTimer::singleShot(0, ventana, &QWidget::close);
}

// The origins whose storage the server's pages use: that of the address,
// and where its first load ended, when elsewhere.
QList<QUrl> _origenes_servidor(const Ajustes &ajustes)
{
    QList<QUrl> origenes;
    const auto anadir = [&origenes](const QUrl &url) {
        if (url.host().isEmpty())
            return;
        const QUrl origen =
            url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .resolved(QUrl(QStringLiteral("/")));
        for (const QUrl &ya : std::as_const(origenes))
            if (_mismo_origen(ya, origen))
                return;
        origenes.append(origen);
    };
    anadir(QUrl(ajustes.servidor()));
    anadir(ajustes.destino()->origen());
    return origenes;
}

// The clearing of the live profile: the cache, the cookies and the visited
// links through the engine, the pages' storage of each of the server's
// origins through a page of that origin, and what only a real document of
// the server reaches through the dashboard's (null when it shows another
// site). The dashboard is reloaded once everything has been asked for (its
// document may be the one that keeps a database open); `fin` gets what
// could not be cleared, once everything has ended or the time is up. It
// deletes itself afterwards.
class BorradoDatos : public QObject
{
public:
    BorradoDatos(QWebEngineProfile *perfil, const QList<QUrl> &origenes, QWebEnginePage *dashboard,
                 std::function<void()> recargar, std::function<void(const QStringList &)> fin, QObject *parent)
        : QObject(parent)
        , _perfil(perfil)
        , _dashboard(dashboard)
        , _recargar(std::move(recargar))
        , _fin(std::move(fin))
    {
        for (const QUrl &origen : origenes)
            _ayudantes.append(Ayudante{origen, nullptr, 0, {}, {}});
        if (!dashboard)
            _fallos_propios.append(TEXTO_SIN_DASHBOARD);
        _dashboard_hecho = !dashboard;
    }

    void empezar()
    {
        auto *limite = new QTimer(this);
        limite->setSingleShot(true);
        connect(limite, &QTimer::timeout, this, &BorradoDatos::_vencido);
        limite->start(ESPERA_BORRADO_MS);

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        _cache_borrada = false;
        connect(_perfil, &QWebEngineProfile::clearHttpCacheCompleted, this, [this] {
            _cache_borrada = true;
            QTimer::singleShot(0, this, &BorradoDatos::_comprobar);
        }, Qt::SingleShotConnection);
#endif
        _perfil->clearHttpCache();
        _perfil->cookieStore()->deleteAllCookies();
        _perfil->clearAllVisitedLinks();

        for (qsizetype i = 0; i < _ayudantes.size(); ++i) {
            auto *pagina = new QWebEnginePage(_perfil, this);
            _ayudantes[i].pagina = pagina;
            connect(pagina, &QWebEnginePage::loadFinished, this, [this, i](bool ok) {
                Ayudante &ayudante = _ayudantes[i];
                if (ok) {
                    ayudante.pagina->runJavaScript(SCRIPT_BORRAR.arg(MARCA_BORRADO), QWebEngineScript::ApplicationWorld);
                    return;
                }
                ayudante.fallos.append(TEXTO_PAGINA_BORRADO.arg(_nombre(ayudante.origen)));
                ayudante.fase = 2;
                QTimer::singleShot(0, this, &BorradoDatos::_comprobar);
            }, Qt::SingleShotConnection);
            connect(pagina, &QWebEnginePage::titleChanged, this, [this, i](const QString &titulo) { _estado(i, titulo); });
            // An empty document with the origin's address: no request reaches
            // the server, and the storage it opens is that origin's.
            pagina->setHtml(QStringLiteral("<!DOCTYPE html><title></title>"), _ayudantes.at(i).origen);
        }
        if (_dashboard) {
            _dashboard->runJavaScript(SCRIPT_BORRAR_EN_DASHBOARD, QWebEngineScript::MainWorld);
            _leer_dashboard();
        }
        _comprobar();
    }

private:
    struct Ayudante {
        QUrl origen;
        QWebEnginePage *pagina;   // child
        int fase;
        QStringList fallos;
        QStringList pendientes;   // databases an open connection keeps
    };

    static QString _nombre(const QUrl &origen) { return origen.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath).toString(); }

    void _estado(qsizetype i, const QString &titulo)
    {
        if (!titulo.startsWith(MARCA_BORRADO) || _terminado)
            return;
        const QJsonObject estado = QJsonDocument::fromJson(titulo.mid(MARCA_BORRADO.size()).toUtf8()).object();
        Ayudante &ayudante = _ayudantes[i];
        ayudante.fase = std::max(ayudante.fase, estado.value(QLatin1String("fase")).toInt());
        ayudante.fallos.clear();
        for (const QJsonValue &fallo : estado.value(QLatin1String("fallos")).toArray())
            ayudante.fallos.append(QStringLiteral("%1 (%2)").arg(fallo.toString(), _nombre(ayudante.origen)));
        ayudante.pendientes.clear();
        for (const QJsonValue &base : estado.value(QLatin1String("pendientes")).toArray())
            ayudante.pendientes.append(base.toString());
        // Out of the engine's signal first.
        QTimer::singleShot(0, this, &BorradoDatos::_comprobar);
    }

    // The dashboard's part ends in a global of its document, read until it
    // is there; a document that went meanwhile leaves it to the time limit.
    void _leer_dashboard()
    {
        QTimer::singleShot(ESPERA_LECTURA_DASHBOARD_MS, this, [this] {
            if (_terminado || !_dashboard)
                return;
            _dashboard->runJavaScript(SCRIPT_LEER_DASHBOARD, QWebEngineScript::MainWorld,
                                      [borrado = QPointer<BorradoDatos>(this)](const QVariant &resultado) {
                                          if (!borrado || borrado->_terminado)
                                              return;
                                          const QString texto = resultado.toString();
                                          if (texto.isEmpty()) {
                                              borrado->_leer_dashboard();
                                              return;
                                          }
                                          for (const QJsonValue &fallo : QJsonDocument::fromJson(texto.toUtf8()).array())
                                              borrado->_fallos_propios.append(fallo.toString());
                                          borrado->_dashboard_hecho = true;
                                          QTimer::singleShot(0, borrado, &BorradoDatos::_comprobar);
                                      });
        });
    }

    void _comprobar()
    {
        if (_terminado)
            return;
        bool pedido = _dashboard_hecho;
        bool hecho = _cache_borrada;
        for (const Ayudante &ayudante : std::as_const(_ayudantes)) {
            pedido = pedido && ayudante.fase >= 1;
            hecho = hecho && ayudante.fase >= 2;
        }
        if (pedido && !_recargado) {
            _recargado = true;
            _recargar();
        }
        if (pedido && hecho)
            _terminar();
    }

    void _vencido()
    {
        if (_terminado)
            return;
        for (Ayudante &ayudante : _ayudantes) {
            if (ayudante.fase >= 2)
                continue;
            if (ayudante.fase == 1 && !ayudante.pendientes.isEmpty()) {
                for (const QString &base : std::as_const(ayudante.pendientes))
                    ayudante.fallos.append(TEXTO_BASE_EN_USO.arg(base, _nombre(ayudante.origen)));
            } else {
                ayudante.fallos.append(TEXTO_SIN_TERMINAR.arg(_nombre(ayudante.origen)));
            }
        }
        if (!_dashboard_hecho)
            _fallos_propios.append(TEXTO_DASHBOARD_SIN_TERMINAR);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (!_cache_borrada)
            _fallos_propios.append(TEXTO_CACHE_SIN_TERMINAR);
#endif
        if (!_recargado) {
            _recargado = true;
            _recargar();
        }
        _terminar();
    }

    void _terminar()
    {
        _terminado = true;
        QStringList fallos = _fallos_propios;
        for (const Ayudante &ayudante : std::as_const(_ayudantes))
            fallos += ayudante.fallos;
        _fin(fallos);
        deleteLater();
    }

    QWebEngineProfile *_perfil;   // not owned
    QPointer<QWebEnginePage> _dashboard;
    bool _dashboard_hecho = false;
    std::function<void()> _recargar;
    std::function<void(const QStringList &)> _fin;
    QList<Ayudante> _ayudantes;
    QStringList _fallos_propios;
    // Only Qt 6.8 tells when the cache has gone; before, it is asked for only.
    bool _cache_borrada = true;
    bool _recargado = false;
    bool _terminado = false;
};

QString _hoja_boton(const Paleta &p)
{
    return QStringLiteral("QWidget#esquina_opciones { background: %1; }\n"
                          "QToolButton#opciones { background: transparent; color: %2; border: 0;"
                          " border-radius: 4px; padding: 3px 6px; font: 12px \"Segoe UI\"; }\n"
                          "QToolButton#opciones:hover, QToolButton#opciones:pressed { background: %3; color: %4; }\n"
                          "QToolButton#opciones:pressed { border-bottom: 2px solid %5; }\n"
                          "QToolButton#opciones::menu-indicator { image: none; width: 0px; }\n")
        .arg(p.value(QStringLiteral("tabbar")), p.value(QStringLiteral("tab_fg")),
             p.value(QStringLiteral("tab_hover")), p.value(QStringLiteral("tab_sel_fg")), ACENTO);
}

QString _hoja_caja(const Paleta &p)
{
    return QStringLiteral("QDialog { background: %1; }\n"
                          "QLabel { color: %2; font: 12px \"Segoe UI\"; }\n"
                          "QPushButton { background: %3; color: %4; border: 1px solid %5; border-radius: 4px;"
                          " padding: 6px 18px; font: 12px \"Segoe UI\"; min-width: 60px; }\n"
                          "QPushButton:hover { background: %6; }\n"
                          "QPushButton:focus { border: 1px solid %7; }\n"
                          "QPushButton:pressed { background: %7; color: #ffffff; }\n")
        .arg(p.value(QStringLiteral("menu_bg")), p.value(QStringLiteral("menu_fg")),
             p.value(QStringLiteral("tab_bg")), p.value(QStringLiteral("tab_sel_fg")),
             p.value(QStringLiteral("menu_sep")), p.value(QStringLiteral("tab_hover")), ACENTO);
}

} // namespace

QStringList _lineas_acerca_de(const Ajustes &ajustes, const QString &renderizado)
{
    return {
        TITULO,
        QStringLiteral("Version del lanzador: ") + ajustes.version(),
        QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()),
        QStringLiteral("Chromium: ") + QString::fromLatin1(qWebEngineChromiumVersion()),
        QStringLiteral("Servidor: ") + _direccion_para_registro(QUrl(ajustes.servidor())),
        renderizado,
        QStringLiteral("Carpeta de datos: ") + QDir::toNativeSeparators(ajustes.almacen()),
        QStringLiteral("Registro: ")
            + QDir::toNativeSeparators(QDir(_carpeta_registro(ajustes.almacen())).filePath(FICHERO_REGISTRO)),
    };
}

MenuOpciones::MenuOpciones(QMainWindow *ventana, Pestanas *pestanas, const Tema *tema, RenderizadorFa *iconos,
                           const Ajustes &ajustes, QWebEngineProfile *perfil, const OpcionesSoporte &opciones)
    : QObject(ventana)
    , _ventana(ventana)
    , _pestanas(pestanas)
    , _tema(tema)
    , _iconos(iconos)
    , _ajustes(ajustes)
    , _perfil(perfil)
    , _opciones(opciones)
{
    // In a strip of the tab bar's colour, so that the bar runs on under it.
    auto *esquina = new QWidget(_pestanas);
    esquina->setObjectName(QStringLiteral("esquina_opciones"));
    esquina->setAttribute(Qt::WA_StyledBackground);
    auto *disposicion = new QHBoxLayout(esquina);
    disposicion->setContentsMargins(4, 3, 6, 3);
    _boton = new QToolButton(esquina);
    _boton->setObjectName(QStringLiteral("opciones"));
    _boton->setToolTip(TEXTO_OPCIONES);
    _boton->setAccessibleName(TEXTO_OPCIONES);
    _boton->setPopupMode(QToolButton::InstantPopup);
    _boton->setIconSize(QSize(16, 16));
    _boton->setCursor(Qt::PointingHandCursor);
    _boton->setFocusPolicy(Qt::NoFocus);
    disposicion->addWidget(_boton);
    _menu = new QMenu(_boton);
    _menu->installEventFilter(this);
    _boton->setMenu(_menu);
    _pestanas->setCornerWidget(esquina, Qt::TopRightCorner);

    // The keys are the window's, as its other keys (teclado.h): they reach
    // it from anywhere inside, the page included.
    const auto accion = [this](const QString &texto, const QString &icono, const QKeySequence &tecla,
                               void (MenuOpciones::*hacer)()) {
        auto *a = new QAction(texto, _menu);
        a->setProperty("icono_fa", icono);
        if (!tecla.isEmpty()) {
            a->setShortcut(tecla);
            a->setShortcutContext(Qt::WindowShortcut);
            _ventana->addAction(a);
        }
        connect(a, &QAction::triggered, this, hacer);
        _menu->addAction(a);
    };
    accion(TEXTO_ACERCA_DE, QStringLiteral("fas fa-info-circle"), QKeySequence(Qt::Key_F1), &MenuOpciones::_acerca_de);
    if (_opciones.borrar_datos)
        accion(TEXTO_BORRAR_DATOS, QStringLiteral("fas fa-trash-alt"), {}, &MenuOpciones::_preguntar_borrar);
    accion(TEXTO_ABRIR_REGISTRO, QStringLiteral("fas fa-folder-open"), {}, &MenuOpciones::_abrir_registro);
    if (_opciones.herramientas_desarrollo)
        accion(TEXTO_HERRAMIENTAS, QStringLiteral("fas fa-tools"), QKeySequence(Qt::Key_F12),
               &MenuOpciones::_herramientas);

    // A tab that goes takes its developer tools with it.
    connect(_pestanas, &Pestanas::pestana_quitada, this, [this](QWebEngineView *vista) {
        const QPointer<QWebEngineView> herramientas = _herramientas_de.take(vista);
        if (herramientas && vista->page())
            vista->page()->setDevToolsPage(nullptr);
        _cerrar_luego(herramientas);
    });
    if (_tema)
        connect(_tema, &Tema::cambiado, this, &MenuOpciones::_vestir);
    _vestir();
}

MenuOpciones::~MenuOpciones()
{
    // Top-level windows of their own, whose pages must go before the
    // profile does.
    for (const QPointer<QWebEngineView> &herramientas : std::as_const(_herramientas_de))
        delete herramientas.data();
}

QAction *MenuOpciones::_accion(const QString &texto) const
{
    for (QAction *a : _menu->actions())
        if (a->text() == texto)
            return a;
    return nullptr;
}

bool MenuOpciones::eventFilter(QObject *objeto, QEvent *evento)
{
    // The button sits at the window's right edge: the menu opens leftwards
    // from it, inside the window, where the button would put it rightwards.
    if (objeto == _menu && evento->type() == QEvent::Show && !_menu->isRightToLeft()) {
        int x = _boton->mapToGlobal(QPoint(_boton->width(), 0)).x() - _menu->width();
        if (const QScreen *pantalla = _boton->screen())
            x = std::max(x, pantalla->availableGeometry().left());
        _menu->move(x, _menu->y());
    }
    return QObject::eventFilter(objeto, evento);
}

void MenuOpciones::_vestir()
{
    const bool oscuro = !_tema || _tema->oscuro();
    const Paleta &paleta = _tema ? _tema->_paleta() : _PALETA_OSCURA;
    _pestanas->cornerWidget(Qt::TopRightCorner)->setStyleSheet(_hoja_boton(paleta));
    if (_caja_acerca)
        _caja_acerca->setStyleSheet(_hoja_caja(paleta));

    // Drawn as the menu bar draws its icons, in its default colours.
    const QString color = QLatin1String(oscuro ? _COLOR_DEFAULT_OSCURO : _COLOR_DEFAULT_CLARO);
    const auto icono = [this, &color](const QString &clase) {
        const std::optional<PeticionIcono> peticion = _peticion_icono(clase);
        if (!_iconos || !_iconos->disponible() || !peticion)
            return QIcon();
        return _iconos->icono(peticion->juego, peticion->nombre, color).value_or(QIcon());
    };
    const QIcon rueda = icono(QStringLiteral("fas fa-cog"));
    _boton->setIcon(rueda.isNull() ? _icono_de_reserva(QColor(color)) : rueda);
    for (QAction *a : _menu->actions())
        a->setIcon(icono(a->property("icono_fa").toString()));
}

void MenuOpciones::_acerca_de()
{
    if (_caja_acerca) {
        _caja_acerca->raise();
        _caja_acerca->activateWindow();
        return;
    }
    const QStringList lineas = _lineas_acerca_de(_ajustes, _opciones.renderizado);
    auto *caja = new QDialog(_ventana);
    caja->setAttribute(Qt::WA_DeleteOnClose);
    caja->setWindowTitle(TEXTO_ACERCA_DE);
    caja->setWindowModality(Qt::WindowModal);
    auto *disposicion = new QVBoxLayout(caja);
    disposicion->setContentsMargins(20, 18, 20, 14);
    disposicion->setSpacing(14);
    auto *texto = new QLabel(lineas.join(QLatin1Char('\n')), caja);
    texto->setObjectName(QStringLiteral("texto_acerca"));
    texto->setTextFormat(Qt::PlainText);
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    disposicion->addWidget(texto);
    auto *botones = new QDialogButtonBox(caja);
    QPushButton *copiar = botones->addButton(TEXTO_COPIAR, QDialogButtonBox::ActionRole);
    QPushButton *cerrar = botones->addButton(TEXTO_CERRAR, QDialogButtonBox::RejectRole);
    cerrar->setDefault(true);
    connect(copiar, &QPushButton::clicked, caja, [lineas] {
        QGuiApplication::clipboard()->setText(lineas.join(QLatin1Char('\n')));
    });
    connect(botones, &QDialogButtonBox::rejected, caja, &QDialog::reject);
    disposicion->addWidget(botones);
    _caja_acerca = caja;
    _vestir();
    cerrar->setFocus();
    // Shown without a loop of its own: the window waits under it.
    caja->show();
}

void MenuOpciones::_preguntar_borrar()
{
    if (_borrando)
        return;
    QMessageBox caja(QMessageBox::Question, TITULO, TEXTO_PREGUNTA_BORRAR, QMessageBox::Yes | QMessageBox::Cancel,
                     _ventana);
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Yes)->setText(TEXTO_BORRAR);
    caja.button(QMessageBox::Cancel)->setText(TEXTO_CANCELAR);
    // A reflex Enter keeps the user's sessions.
    caja.setDefaultButton(QMessageBox::Cancel);
    if (caja.exec() != QMessageBox::Yes)
        return;
    _borrar();
}

void MenuOpciones::_borrar()
{
    _borrando = true;
    // One clearing at a time: the entry waits for this one's end.
    if (QAction *entrada = _accion(TEXTO_BORRAR_DATOS))
        entrada->setEnabled(false);
    qCInfo(registro_cat) << "Borrado de los datos guardados, pedido por el usuario";
    const QPointer<Pestanas> pestanas(_pestanas);
    const auto recargar = [pestanas] {
        if (pestanas)
            _recargar_vista(pestanas->dashboard());
    };
    QWebEngineView *dashboard = _pestanas->dashboard();
    QWebEnginePage *pagina = dashboard ? dashboard->page() : nullptr;
    if (pagina && !_ajustes.es_origen_servidor(pagina->url()))
        pagina = nullptr;
    auto *borrado = new BorradoDatos(_perfil, _origenes_servidor(_ajustes), pagina, recargar,
                                     [this](const QStringList &fallos) { _fin_borrado(fallos); }, this);
    borrado->empezar();
}

void MenuOpciones::_fin_borrado(const QStringList &fallos)
{
    _borrando = false;
    if (QAction *entrada = _accion(TEXTO_BORRAR_DATOS))
        entrada->setEnabled(true);
    if (fallos.isEmpty())
        qCInfo(registro_cat) << "Datos guardados borrados";
    else
        qCWarning(registro_cat).noquote() << "Borrado de los datos guardados incompleto:" << fallos.join(QStringLiteral("; "));
    Q_EMIT datos_borrados(fallos);
    if (fallos.isEmpty())
        return;
    // From the event loop: this may run inside the engine's signal.
    QTimer::singleShot(0, this, [this, fallos] {
        QMessageBox caja(QMessageBox::Warning, TITULO,
                         TEXTO_BORRADO_INCOMPLETO + QStringLiteral("\n\n") + fallos.join(QLatin1Char('\n')),
                         QMessageBox::Ok, _ventana);
        caja.setTextFormat(Qt::PlainText);
        caja.button(QMessageBox::Ok)->setText(TEXTO_ACEPTAR);
        caja.exec();
    });
}

void MenuOpciones::_abrir_registro()
{
    const QString carpeta = _carpeta_registro(_ajustes.almacen());
    // Before the first line of a run the folder may not be there yet.
    QDir().mkpath(carpeta);
    const QString fallo = plataforma::abrir_con_programa_asociado(carpeta);
    if (fallo.isEmpty())
        return;
    qCWarning(registro_cat).noquote() << "No se ha podido abrir la carpeta del registro:" << fallo;
    QMessageBox caja(QMessageBox::Warning, TITULO,
                     TEXTO_REGISTRO_NO_ABIERTO + QStringLiteral("\n\n") + fallo + QStringLiteral("\n")
                         + QDir::toNativeSeparators(carpeta),
                     QMessageBox::Ok, _ventana);
    caja.setTextFormat(Qt::PlainText);
    caja.button(QMessageBox::Ok)->setText(TEXTO_ACEPTAR);
    caja.exec();
}

void MenuOpciones::_herramientas()
{
    QWebEngineView *vista = _pestanas->vista_actual();
    QWebEnginePage *inspeccionada = vista ? vista->page() : nullptr;
    if (!inspeccionada)
        return;
    QPointer<QWebEngineView> &herramientas = _herramientas_de[vista];
    if (herramientas && herramientas->page()->inspectedPage() == inspeccionada) {
        herramientas->show();
        herramientas->raise();
        herramientas->activateWindow();
        return;
    }
    // The tab has a fresh page since (its renderer died): tools of the new one.
    _cerrar_luego(herramientas);
    auto *ventana = new QWebEngineView();
    ventana->setAttribute(Qt::WA_DeleteOnClose);
    ventana->setWindowTitle(TITULO_HERRAMIENTAS);
    ventana->setWindowIcon(_ventana->windowIcon());
    auto *pagina = new QWebEnginePage(_perfil, ventana);
    ventana->setPage(pagina);
    inspeccionada->setDevToolsPage(pagina);
    // The inspected page going (its tab closed, or replaced) ends them.
    connect(inspeccionada, &QObject::destroyed, ventana, [ventana] { _cerrar_luego(ventana); });
    herramientas = ventana;
    ventana->resize(1000, 700);
    ventana->show();
}

} // namespace lanzador
