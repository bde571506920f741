#include "ventana/pagina.h"

#include "arranque/registro.h"
#include "plataforma/plataforma.h"
#include "ventana/cajas.h"

#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QWebEngineNavigationRequest>
#include <QDialog>
#include <QWebEngineNewWindowRequest>
#include <QString>
#include <QWebEngineProfile>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

namespace lanzador {

namespace {

// A hold on a tab, let go once, by whichever end comes first.
class Retencion
{
public:
    Retencion(QWebEngineView *vista, std::function<void(QWebEngineView *)> soltar)
        : _vista(vista)
        , _soltar(std::move(soltar))
    {
    }
    void soltar()
    {
        if (_soltar && _vista)
            _soltar(_vista);
        _soltar = nullptr;
    }

private:
    QPointer<QWebEngineView> _vista;
    std::function<void(QWebEngineView *)> _soltar;
};

// A window opened without an address, or on about:blank.
bool _en_blanco(const QUrl &url)
{
    return url.isEmpty() || (url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"));
}

// Two addresses of one request, a fragment or user name aside.
bool _misma_peticion(const QUrl &a, const QUrl &b)
{
    const auto forma = QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::NormalizePathSegments;
    return !a.isEmpty() && a.adjusted(forma) == b.adjusted(forma);
}

} // namespace

void _comprobar_renderizador(PaginaTalvora *pagina, const VentanaDePagina &ventana, bool cerrando)
{
    const qint64 pid = pagina->renderProcessPid();
    if (pid <= 0)
        return;
    const QString direccion = _direccion_para_registro(pagina->url());
    const QPointer<PaginaTalvora> propia(pagina);
    // From the event loop: the box has ended and the page's script runs on.
    QTimer::singleShot(0, qApp, [propia, ventana, cerrando, pid, direccion] {
        // The window's other pages on the same renderer.
        QWebEnginePage *sonda = nullptr;
        for (PaginaTalvora *otra : ventana.paginas ? ventana.paginas() : QList<PaginaTalvora *>()) {
            if (otra != propia && otra->renderProcessPid() == pid) {
                sonda = otra;
                break;
            }
        }
        if (!sonda && propia && !cerrando)
            sonda = propia.data();
        if (!sonda)
            return;
        // Once a page that shared the renderer has gone, the engine tells
        // the others nothing of the renderer's end: the tab being closed is
        // held until the renderer has answered or been ended, and at the
        // latest while the page asked lives.
        std::shared_ptr<Retencion> retenida;
        QWebEngineView *cerrada = propia ? QWebEngineView::forPage(propia) : nullptr;
        if (cerrando && cerrada && propia.data() != sonda && ventana.retener && ventana.soltar) {
            ventana.retener(cerrada);
            retenida = std::make_shared<Retencion>(cerrada, ventana.soltar);
            QObject::connect(propia, &QWebEnginePage::renderProcessTerminated, cerrada,
                             [retenida] { retenida->soltar(); });
            QObject::connect(sonda, &QObject::destroyed, cerrada, [retenida] { retenida->soltar(); });
        }
        // A child of the page asked: should it go, nothing is decided.
        auto *limite = new QTimer(sonda);
        limite->setSingleShot(true);
        QObject::connect(limite, &QTimer::timeout, sonda, [sonda, limite, pid, direccion, retenida] {
            limite->deleteLater();
            // The renderer died or was replaced meanwhile.
            if (sonda->renderProcessPid() != pid) {
                if (retenida)
                    retenida->soltar();
                return;
            }
            if (plataforma::terminar_proceso(pid))
                qCWarning(registro_cat).noquote() << "Renderizador colgado terminado:" << direccion;
        });
        const QPointer<QTimer> respuesta(limite);
        sonda->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                             [respuesta, retenida](const QVariant &) {
                                 if (respuesta) {
                                     respuesta->stop();
                                     respuesta->deleteLater();
                                 }
                                 if (retenida)
                                     retenida->soltar();
                             });
        limite->start(ESPERA_RENDERIZADOR_MS);
    });
}

PaginaTalvora::PaginaTalvora(QWebEngineProfile *perfil, const Ajustes &ajustes, VentanaDePagina ventana,
                             QObject *parent)
    : QWebEnginePage(perfil, parent)
    , _ajustes(ajustes)
    , _ventana(std::move(ventana))
{
    _traducir_acciones();
    _reloj.start();
    // A page silenced by the user may show boxes again once it loads anew.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { _silenciada = false; });
    connect(this, &QWebEnginePage::newWindowRequested, this, &PaginaTalvora::_ventana_pedida);
    connect(this, &QWebEnginePage::authenticationRequired, this, &PaginaTalvora::_credenciales);
    connect(this, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest &peticion) {
        if (!peticion.isMainFrame())
            return;
        _navegacion_principal = peticion.url();
        // Whatever comes next is not the document its opener wrote.
        _abierta_por.clear();
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { _navegacion_principal.clear(); });
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!_en_blanco(url))
            _abierta_por.clear();
    });
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this, &PaginaTalvora::_conceder_permiso);
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &PaginaTalvora::_conceder_permiso);
#endif
}

void PaginaTalvora::_traducir_acciones()
{
    // An action the engine does not have comes back null and is skipped;
    // the others still get their text.
    for (const TextoAccion &fila : _TEXTOS_ACCIONES_ES) {
        if (QAction *accion = action(fila.accion))
            accion->setText(QString::fromLatin1(fila.texto));
    }
}

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void PaginaTalvora::_conceder_permiso(QWebEnginePermission permiso)
{
    using Tipo = QWebEnginePermission::PermissionType;
    const Tipo tipo = permiso.permissionType();
    const bool concedible = tipo == Tipo::Geolocation || tipo == Tipo::MediaAudioCapture
                            || tipo == Tipo::MediaVideoCapture || tipo == Tipo::MediaAudioVideoCapture;
    if (concedible && _ajustes.es_origen_servidor(permiso.origin()))
        permiso.grant();
    else
        permiso.deny();
}

#else

void PaginaTalvora::_conceder_permiso(const QUrl &origen, QWebEnginePage::Feature feature)
{
    const bool concedible = feature == Geolocation || feature == MediaAudioCapture
                            || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
    setFeaturePermission(origen, feature,
                         concedible && _ajustes.es_origen_servidor(origen) ? PermissionGrantedByUser
                                                                           : PermissionDeniedByUser);
}

#endif

void PaginaTalvora::_ventana_pedida(QWebEngineNewWindowRequest &peticion)
{
    // Every kind of window, a background tab included, becomes the current
    // tab; the engine puts the new document into that tab's page, which
    // keeps window.opener working. Unanswered, the request is refused.
    if (!_ventana.nueva_pestana)
        return;
    // A page of another origin opens a window only in answer to the user (a
    // click, a key), as every browser's pop-up rule has it; the server's own
    // pages open theirs as they always did.
    const QUrl documento = _direccion_del_documento();
    if (!peticion.isUserInitiated() && !_ajustes.es_origen_servidor(documento)) {
        qCWarning(registro_cat).noquote() << "Ventana rechazada: la pidio sin accion del usuario"
                                          << _direccion_para_registro(documento);
        return;
    }
    PaginaTalvora *nueva = _ventana.nueva_pestana();
    if (!nueva)
        return;
    peticion.openIn(nueva);
    // A blank window's document is its opener's, which writes into it.
    if (_en_blanco(peticion.requestedUrl()))
        nueva->_abierta_por = documento;
#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // Before 6.8 a window that a script opens blank, to write into it, has no
    // web preferences in the engine until it navigates: the first paint of
    // what is written reports the page's colour scheme, the engine reads the
    // missing preferences and the whole launcher dies. Asking for a PDF of
    // the page builds them; the page has just been adopted, and the renderer
    // has not painted it yet.
    // The engine names the blank window "about:blank#blocked".
    if (_en_blanco(peticion.requestedUrl()))
        nueva->_preparar_ventana_en_blanco();
#endif
}

#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 8, 0)
void PaginaTalvora::_preparar_ventana_en_blanco()
{
    // The opener may close the window at once (the usual check for blocked
    // pop-ups): the tab goes, but the page waits for this answer.
    _preparacion_pendiente = true;
    printToPdf([viva = QPointer<PaginaTalvora>(this)](const QByteArray &) {
        if (!viva)
            return;
        viva->_preparacion_pendiente = false;
        if (!viva->_preparando())
            emit viva->_preparada();
    });
}
#endif

void PaginaTalvora::_pdf(std::function<void(const QByteArray &)> respuesta, const QPageLayout &disposicion)
{
    ++_pdfs_pendientes;
    _poner_papel();
    printToPdf(
        [viva = QPointer<PaginaTalvora>(this), respuesta = std::move(respuesta)](const QByteArray &datos) {
            if (viva)
                viva->_quitar_papel();
            respuesta(datos);
            if (viva && --viva->_pdfs_pendientes == 0 && !viva->_preparando())
                emit viva->_preparada();
        },
        disposicion);
}

void PaginaTalvora::_fijar_fondo(const QColor &fondo)
{
    _fondo = fondo;
    if (_en_papel == 0)
        setBackgroundColor(fondo);
}

void PaginaTalvora::_poner_papel()
{
    if (_en_papel++ == 0)
        setBackgroundColor(Qt::white);
}

void PaginaTalvora::_quitar_papel()
{
    if (_en_papel > 0 && --_en_papel == 0 && _fondo.isValid())
        setBackgroundColor(_fondo);
}

template <typename Dialogo>
auto PaginaTalvora::_en_dialogo_propio(Dialogo &&dialogo)
{
    ++_dialogos_abiertos;
    ++_dialogos_vistos;
    struct Fin {
        PaginaTalvora *pagina;
        ~Fin()
        {
            if (--pagina->_dialogos_abiertos == 0)
                emit pagina->_dialogo_terminado();
        }
    } fin{this};
    return dialogo();
}

template <typename Caja>
auto PaginaTalvora::_caja_de_script(Caja &&caja)
{
    const bool seguida = _fin_ultima_caja_ms >= 0 && _reloj.elapsed() - _fin_ultima_caja_ms < CAJAS_SEGUIDAS_MS;
    bool silenciar = false;
    ++_cajas_de_script_abiertas;
    struct Fin {
        PaginaTalvora *pagina;
        const bool &silenciar;
        ~Fin()
        {
            --pagina->_cajas_de_script_abiertas;
            pagina->_fin_ultima_caja_ms = pagina->_reloj.elapsed();
            if (silenciar && !pagina->_silenciada) {
                pagina->_silenciada = true;
                _comprobar_renderizador(pagina, pagina->_ventana, false);
            }
        }
    } fin{this, silenciar};
    return _en_dialogo_propio([&] { return caja(seguida ? &silenciar : nullptr); });
}

void PaginaTalvora::_cerrar_cajas()
{
    if (!_silenciada)
        _comprobar_renderizador(this, _ventana, true);
    _silenciada = true;
    if (QWidget *vista = _padre_de_caja()) {
        const QList<QDialog *> cajas = vista->findChildren<QDialog *>(Qt::FindDirectChildrenOnly);
        for (QDialog *caja : cajas)
            caja->reject();
    }
}

// The boxes belong to the view, as the engine's own would.
QWidget *PaginaTalvora::_padre_de_caja() const
{
    return QWebEngineView::forPage(this);
}

void PaginaTalvora::javaScriptAlert(const QUrl &origen, const QString &mensaje)
{
    Q_UNUSED(origen);
    if (_silenciada)
        return;
    _caja_de_script([&](bool *silenciar) { _caja_aviso(_padre_de_caja(), mensaje, silenciar); });
}

bool PaginaTalvora::javaScriptConfirm(const QUrl &origen, const QString &mensaje)
{
    Q_UNUSED(origen);
    // The engine asks its leave-this-page question through here, in its own
    // words; the launcher asks it in its own.
    if (_es_pregunta_de_salida(mensaje)) {
        const bool salir = _en_dialogo_propio([&] { return _caja_salir(_padre_de_caja()); });
        if (!salir)
            emit _salida_rechazada();
        return salir;
    }
    if (_silenciada)
        return false;
    return _caja_de_script([&](bool *silenciar) { return _caja_confirmar(_padre_de_caja(), mensaje, silenciar); });
}

bool PaginaTalvora::javaScriptPrompt(const QUrl &origen, const QString &mensaje, const QString &por_defecto,
                                     QString *resultado)
{
    Q_UNUSED(origen);
    if (_silenciada)
        return false;
    return _caja_de_script(
        [&](bool *silenciar) { return _caja_texto(_padre_de_caja(), mensaje, por_defecto, resultado, silenciar); });
}

QStringList PaginaTalvora::chooseFiles(FileSelectionMode modo, const QStringList &anteriores,
                                       const QStringList &tipos)
{
    return _en_dialogo_propio([&] { return _caja_archivos(_padre_de_caja(), modo, anteriores, tipos); });
}

QUrl PaginaTalvora::_direccion_del_documento() const
{
    return _en_blanco(url()) && !_abierta_por.isEmpty() ? _abierta_por : url();
}

void PaginaTalvora::_credenciales(const QUrl &direccion, QAuthenticator *autenticador)
{
    // The page's own origin may ask, and so may the address the page itself
    // is going to (a link, a redirect, the dashboard's own load). A part of
    // the page from another origin (an image, a script, a frame) may not: a
    // page of one site must not raise a box asking for another site's
    // password. Its request then fails as if cancelled.
    const QUrl documento = _direccion_del_documento();
    if (!_misma_peticion(_navegacion_principal, direccion) && !_mismo_origen(documento, direccion)) {
        qCWarning(registro_cat).noquote() << "Peticion de usuario y contrasena rechazada:"
                                          << _direccion_para_registro(direccion) << "la pidio una parte de"
                                          << _direccion_para_registro(documento);
        *autenticador = QAuthenticator();
        return;
    }
    // The engine waits for the answer inside its signal.
    _en_dialogo_propio([&] { _caja_credenciales(_padre_de_caja(), direccion, autenticador); });
}

} // namespace lanzador
