#include "ventana/navegador.h"

#include "arranque/configuracion.h"
#include "arranque/globales.h"
#include "arranque/registro.h"
#include "arranque/texto.h"
#include "arranque/traza.h"
#include "integracion/impresion.h"
#include "integracion/inyeccion.h"
#include "plataforma/plataforma.h"
#include "ventana/avisos.h"
#include "ventana/barra_menu.h"
#include "ventana/barra_pestanas.h"
#include "ventana/cajas.h"
#include "ventana/conexion.h"
#include "ventana/descargas.h"
#include "ventana/pagina.h"
#include "ventana/pantalla_completa.h"
#include "ventana/recuerdos.h"
#include "ventana/recuperacion.h"
#include "ventana/teclado.h"
#include "ventana/tema.h"

#include <QCloseEvent>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QShowEvent>
#include <QSize>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

namespace lanzador {

namespace {

// A page asked, at the window's close, that neither answers nor shows its
// question in this time (its renderer busy in a loop, say) is let go; a
// question on screen waits for the user.
constexpr int ESPERA_RESPUESTA_CIERRE_MS = 3000;
// The engine lets go of a closed page's frames and buffers a little after
// the page itself is deleted.
constexpr int ESPERA_DEVOLVER_MEMORIA_MS = 2000;

// Who asked for a download: the document of the page that asked, or, for a
// page that had none yet (a tab opened straight onto the file), the file's
// own address.
QUrl _origen_descarga(const QWebEngineDownloadRequest *descarga)
{
    const QWebEnginePage *pagina = descarga->page();
    if (pagina && !pagina->url().isEmpty())
        return pagina->url();
    return descarga->url();
}

// The dashboard's first load, the launcher's own: each redirect of the
// server's answers moves the server's destination, and the load's end, or
// any navigation once a document is there, fixes it. A document's own
// redirect (a script or a refresh that sends it on while it loads) reaches
// here as a redirect too, but only once that document exists, where the
// server's come before any. Connected before the page's channel, which reads
// the destination at the same signals.
void _seguir_primera_carga(QWebEnginePage *pagina, const std::shared_ptr<DestinoServidor> &destino)
{
    QObject::connect(pagina, &QWebEnginePage::navigationRequested, pagina,
                     [pagina, destino](QWebEngineNavigationRequest &peticion) {
                         if (!peticion.isMainFrame() || destino->fijado())
                             return;
                         if (pagina->history()->count() > 0)
                             destino->fijar();
                         else if (peticion.navigationType() == QWebEngineNavigationRequest::RedirectNavigation)
                             destino->seguir(peticion.url());
                     });
    QObject::connect(pagina, &QWebEnginePage::loadFinished, pagina, [destino](bool) { destino->fijar(); });
}

} // namespace

Navegador::Navegador(const Ajustes &ajustes, QWebEngineProfile *perfil, RenderizadorFa *iconos,
                     const OpcionesSoporte &opciones, QWidget *parent)
    : QMainWindow(parent)
    , _ajustes(ajustes)
    , _perfil(perfil)
{
    QElapsedTimer desde_inicio;
    desde_inicio.start();
    PasoTraza paso("ventana: titulo e icono");
    setWindowTitle(TITULO);

    // The start made the logo every window's icon at the splash; decoding it
    // again would only delay the window.
    if (QApplication::windowIcon().isNull()) {
        if (const auto icono = _ruta_icono())
            setWindowIcon(_icono_de_fichero(*icono));
    }

    paso.siguiente("ventana: perfil");
    connect(_perfil, &QWebEngineProfile::downloadRequested, this, &Navegador::_descarga);

    paso.siguiente("ventana: impresion");
    _impresion = new Impresion(this);
    connect(_impresion, &Impresion::aviso, this, &Navegador::_avisar);

    paso.siguiente("ventana: puente y guion de arranque");
    _canal = new CanalPuente(_ajustes, this);

    paso.siguiente("ventana: pestanas");

    _pestanas = new Pestanas(this);
    _pestanas->setTabsClosable(true);
    _pestanas->setMovable(true);
    _pestanas->setDocumentMode(true);
    _pestanas->setIconSize(QSize(18, 18));
    connect(_pestanas, &Pestanas::currentChanged, this, &Navegador::_cambio_pestana);
    setCentralWidget(_pestanas);
    // A tab the engine prints is held until the engine is done with it.
    connect(_impresion->trabajo(), &TrabajoImpresion::retiene, _pestanas, &Pestanas::retener);
    connect(_impresion->trabajo(), &TrabajoImpresion::suelta, _pestanas, &Pestanas::soltar);

    // Writes the close-icon files and styles the window, still hidden and
    // without pages, in the dark theme.
    paso.siguiente("ventana: tema");
    _tema = new Tema(this, _pestanas, _ajustes.almacen());
    paso.siguiente("ventana: barra de menu");
    _barra_menu = new BarraMenu(this, _pestanas, _tema, iconos, _ajustes);
    connect(_barra_menu, &BarraMenu::abrir_pestana, this, [this](const QUrl &url) { nueva_pestana(url); });

    paso.siguiente("ventana: pantalla completa, avisos y teclado");
    // Browser habits: full screen, download notices, keys.
    _pantalla_completa = new PantallaCompleta(this, _pestanas);
    connect(_pantalla_completa, &PantallaCompleta::restaurada, this, &Navegador::_cambio_pestana);
    _avisos_descarga = new AvisosDescarga(this);
    _recuerdos = new Recuerdos(QDir(_ajustes.almacen()).filePath(FICHERO_RECUERDOS), {}, {}, this);
    connect(_recuerdos, &Recuerdos::zoom_cambiado, this,
            [this](const QString &host, double factor) { _zoom_en_pestanas(_pestanas, host, factor); });
    _instalar_teclado(this, _pestanas, _pantalla_completa,
                      [this](QWebEngineView *vista) { _impresion->imprimir(vista); },
                      [this](QWebEngineView *vista) { _impresion->vista_previa(vista); }, _recuerdos);

    _conexion = new VigilanteConexion(_pestanas, _ajustes, _tema, {}, {}, this);
    connect(_conexion, &VigilanteConexion::aviso, this, &Navegador::_avisar);
    _opciones = new MenuOpciones(this, _pestanas, _tema, iconos, _ajustes, _perfil, opciones);

    paso.siguiente("ventana: pestana del dashboard");
    QWebEngineView *dashboard = nueva_pestana(QUrl(_ajustes.servidor()));
    // Only this view's loads ask for the menu, wherever its tab moves.
    connect(dashboard, &QWebEngineView::loadFinished, _barra_menu, &BarraMenu::_dashboard_cargado);
    if (traza().isInfoEnabled()) {
        connect(dashboard, &QWebEngineView::loadFinished, this, [desde_inicio] {
            _trazar("ventana: primera carga del dashboard, desde el inicio", desde_inicio.nsecsElapsed());
        }, Qt::SingleShotConnection);
    }

    paso.siguiente("ventana: temporizadores");

    _tema->empezar_sonda();

    _timer_memoria = new QTimer(this);
    _timer_memoria->setSingleShot(true);
    _timer_memoria->setInterval(ESPERA_DEVOLVER_MEMORIA_MS);
    connect(_timer_memoria, &QTimer::timeout, this, [] { plataforma::devolver_memoria_libre(); });
    connect(_pestanas, &Pestanas::pestana_quitada, _timer_memoria, qOverload<>(&QTimer::start));
    paso.terminar();
    _trazar("ventana: construida", desde_inicio.nsecsElapsed());
}

Navegador::~Navegador()
{
    // Nothing of the window reacts to the tabs while they go; the views go
    // while the window is still whole.
    disconnect(_pestanas, nullptr, this, nullptr);
    _pestanas->desmontar();
}

void Navegador::showEvent(QShowEvent *evento)
{
    QMainWindow::showEvent(evento);
    // Hidden at construction: this is where the title bar first gets its colour.
    plataforma::aplicar_titlebar_oscuro(winId(), _tema->oscuro());
    if (!_pantalla_vigilada) {
        _pantalla_vigilada = true;
        _recordar_pantalla(this, _recuerdos);
    }
}

void Navegador::closeEvent(QCloseEvent *evento)
{
    if (_cierre_concedido) {
        _recuerdos->fijar_pantalla(_identidad_de(screen()));
        _recuerdos->guardar();
        QMainWindow::closeEvent(evento);
        return;
    }
    evento->ignore();
    if (_preguntando_cierre)
        return;
    _preguntando_cierre = true;
    _por_preguntar.clear();
    for (PaginaTalvora *pagina : _pestanas->paginas())
        _por_preguntar.append(pagina);
    if (!_limite_cierre) {
        _limite_cierre = new QTimer(this);
        _limite_cierre->setSingleShot(true);
        _limite_cierre->setInterval(ESPERA_RESPUESTA_CIERRE_MS);
    }
    _preguntar_siguiente();
}

void Navegador::_dejar_de_escuchar_cierre()
{
    for (const QMetaObject::Connection &escucha : std::as_const(_escuchas_cierre))
        disconnect(escucha);
    _escuchas_cierre.clear();
    _limite_cierre->stop();
}

void Navegador::_preguntar_siguiente()
{
    _dejar_de_escuchar_cierre();
    _preguntada = nullptr;
    while (!_por_preguntar.isEmpty() && !_por_preguntar.constFirst())
        _por_preguntar.removeFirst();
    if (_por_preguntar.isEmpty()) {
        _preguntando_cierre = false;
        _cierre_concedido = true;
        close();
        return;
    }
    PaginaTalvora *pagina = _por_preguntar.takeFirst();
    _preguntada = pagina;
    // A page waiting in its scripts' boxes has them closed first, and is
    // asked once their loop has returned: its code is stopped until then.
    if (pagina->_en_dialogo()) {
        if (pagina->_en_caja_de_script())
            pagina->_cerrar_cajas();
        _escuchas_cierre.append(connect(pagina, &PaginaTalvora::_dialogo_terminado, this, [this, pagina] {
            _por_preguntar.prepend(pagina);
            QTimer::singleShot(0, this, [this] { _preguntar_siguiente(); });
        }, Qt::SingleShotConnection));
        return;
    }
    // The engine runs the page's beforeunload: its question comes through
    // the page's own box, and leaving comes back as the close request. A
    // page with no handler, or a dead renderer, agrees at once.
    _escuchas_cierre.append(
        connect(pagina, &QWebEnginePage::windowCloseRequested, this, [this] { _respuesta_al_cierre(true); }));
    _escuchas_cierre.append(
        connect(pagina, &PaginaTalvora::_salida_rechazada, this, [this] { _respuesta_al_cierre(false); }));
    _escuchas_cierre.append(connect(pagina, &QObject::destroyed, this, [this] { _respuesta_al_cierre(true); }));
    const int preguntas = pagina->_dialogos_mostrados();
    _escuchas_cierre.append(connect(_limite_cierre, &QTimer::timeout, this, [this, pagina, preguntas] {
        // Its question is up, or was: the user's answer decides.
        if (pagina->_en_dialogo() || pagina->_dialogos_mostrados() != preguntas)
            return;
        _respuesta_al_cierre(true);
    }));
    _limite_cierre->start();
    pagina->triggerAction(QWebEnginePage::RequestClose);
}

void Navegador::_respuesta_al_cierre(bool sale)
{
    if (!_preguntando_cierre)
        return;
    _dejar_de_escuchar_cierre();
    if (sale) {
        // From the event loop: the engine's signal returns first.
        QTimer::singleShot(0, this, [this] { _preguntar_siguiente(); });
        return;
    }
    // Kept: the window stays, with every tab, the pages that agreed too.
    _por_preguntar.clear();
    _preguntada = nullptr;
    _preguntando_cierre = false;
}

QWebEngineView *Navegador::nueva_pestana(const QUrl &url)
{
    PasoTraza paso("pestana: vista");
    auto *vista = new QWebEngineView();
    paso.terminar();
    PaginaTalvora *pagina = _pagina_nueva(vista);
    paso.siguiente("pestana: conexiones");
    vista->setPage(pagina);

    // Connections for a tab end with its view or with the window.
    _vigilar_renderizador(vista, _pestanas, [this](QWebEngineView *caida) { return _renovar_pagina(caida); });
    _pantalla_completa->vigilar(vista);
    _impresion->vigilar(vista);
    _seguir_zoom(vista, _recuerdos);

    paso.siguiente("pestana: anadida al widget de pestanas");
    _pestanas->anadir(vista);

    paso.siguiente("pestana: carga pedida");
    if (!url.isEmpty())
        vista->load(url);
    return vista;
}

PaginaTalvora *Navegador::_pagina_nueva(QWebEngineView *vista)
{
    PasoTraza paso("pestana: pagina");
    auto *pagina =
        new PaginaTalvora(_perfil, _ajustes, _pestanas->enlaces([this] { return nueva_pestana(); }), vista);
    // The dashboard, made before any tab: where its first load ends is the
    // server's too.
    if (_pestanas->count() == 0 && !_ajustes.destino()->fijado())
        _seguir_primera_carga(pagina, _ajustes.destino());
    paso.siguiente("pestana: canal del puente");
    _canal->_canal_puente(pagina);
    paso.siguiente("pestana: guion de arranque");
    _canal->_arranque_en_pagina(pagina);
    paso.terminar();
    _tema->vestir(pagina);
    connect(pagina, &QWebEnginePage::windowCloseRequested, this, [this, vista, pagina] {
        // Asked by the window's close, the page agrees; its tab stays until
        // every page has.
        if (_preguntando_cierre && pagina == _preguntada)
            return;
        _pestanas->quitar(vista);
    });
    return pagina;
}

QWebEnginePage *Navegador::_renovar_pagina(QWebEngineView *vista)
{
    auto *vieja = qobject_cast<PaginaTalvora *>(vista->page());
    // A page whose code waits in a dialog of its own, or one the engine is
    // printing, is not taken away under it: it reloads in place.
    if (!vieja || vieja->parent() != vista || vieja->_en_dialogo() || vieja->_preparando() || _impresion->imprime(vista))
        return nullptr;
    PaginaTalvora *nueva = _pagina_nueva(vista);
    // Out of the view first, so that it goes from the event loop, not with
    // the view's change of page.
    vieja->setParent(nullptr);
    vista->setPage(nueva);
    _pantalla_completa->vigilar(vista);
    _conexion->vigilar(nueva);
    vieja->deleteLater();
    return nueva;
}

void Navegador::_cambio_pestana()
{
    setWindowTitle(TITULO);
    _barra_menu->aplicar_visibilidad();
}

void Navegador::_descarga(QWebEngineDownloadRequest *descarga)
{
    // A download that a page of another origin asks for is the user's to
    // allow: the engine cancels an unanswered request as the signal returns,
    // so the question is asked here, inside it. The server's own downloads
    // go on as always: no dialog, no folder, no name of our own.
    if (!_ajustes.es_origen_servidor(_origen_descarga(descarga))
        && !_caja_descarga(this, _origen_descarga(descarga), descarga->downloadFileName())) {
        qCWarning(registro_cat).noquote() << "Descarga rechazada por el usuario:"
                                          << _direccion_para_registro(descarga->url());
        descarga->cancel();
        return;
    }
    descarga->accept();
    _avisos_descarga->seguir(descarga);
}

void Navegador::_avisar(const QString &texto, int duracion_ms)
{
    if (texto.isEmpty()) {
        if (_aviso)
            _aviso->hide();
        return;
    }
    if (!_aviso)
        _aviso = new Aviso(this, Aviso::Lugar::Abajo, true);
    _aviso->mostrar(texto, QString(), duracion_ms);
}

} // namespace lanzador
