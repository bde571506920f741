/*
 * Notices when a tab loses the server, puts the launcher's own page in its place and loads the
 * failed address again once the server answers. A failed load goes from _carga to _mostrar, which
 * starts a wait shared by the tabs; _programar and _sondear then alternate until _sondeo_hecho
 * hears an answer and _recuperar reloads the pages. What belongs to one page is kept in its
 * Estado, while _esperando, _sondeando, _intento and the single timer are common to them. The
 * state is touched on the GUI thread, and just the probe itself runs on another.
 */
#include "ventana/conexion.h"

#include "arranque/registro.h"
#include "arranque/servidor.h"
#include "ventana/barra_pestanas.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace lanzador {

namespace {

// The engine's network error numbers (Chromium's net::Error), negative.
constexpr int ERR_TIMED_OUT = -7;
constexpr int ERR_NETWORK_CHANGED = -21;
constexpr int ERR_CONNECTION_CLOSED = -100;
constexpr int ERR_CONNECTION_RESET = -101;
constexpr int ERR_CONNECTION_REFUSED = -102;
constexpr int ERR_CONNECTION_ABORTED = -103;
constexpr int ERR_CONNECTION_FAILED = -104;
constexpr int ERR_NAME_NOT_RESOLVED = -105;
constexpr int ERR_INTERNET_DISCONNECTED = -106;
constexpr int ERR_ADDRESS_UNREACHABLE = -109;
constexpr int ERR_CONNECTION_TIMED_OUT = -118;
constexpr int ERR_NAME_RESOLUTION_FAILED = -137;
constexpr int ERR_EMPTY_RESPONSE = -324;

// Where the page's button goes: nowhere (.invalid never resolves), for the
// launcher to stop it there. A page may not reload a data address itself.
const char *const DIRECCION_REINTENTAR = "http://reintentar.lanzador.invalid/";
// What only the launcher's page holds.
const char *const MARCA_PAGINA_PROPIA = "__lanzador_proximo_intento";
// The argument is the milliseconds to the next probe, or -1 while one is under way. The check
// before the call makes it harmless in a document without the function. Its name is also the mark
// that tells the launcher's page, so the two strings and the HTML must change together.
const char *const FUNCION_PROXIMO = "window.__lanzador_proximo_intento && window.__lanzador_proximo_intento(%1);";

// Counts from its first call and never goes back when the system clock is changed. Its values are
// zero or more, which leaves -1 free to mean that a page has not been reloaded yet.
qint64 ahora_sistema()
{
    static QElapsedTimer reloj = [] {
        QElapsedTimer r;
        r.start();
        return r;
    }();
    return reloj.elapsed();
}

} // namespace

bool _es_pagina_propia(const QUrl &url)
{
    // The whole document is the address's path; the mark needs no decoding.
    return url.scheme() == QLatin1String("data") && url.path().contains(QLatin1String(MARCA_PAGINA_PROPIA));
}

// Decides whether a failed load means a lost server. The domain is looked at first because it
// gives the code its meaning: as an HTTP status, 503 is Pasarela and 404 is Ninguna. Ninguna
// leaves the engine's own result in the tab.
CausaPerdida _causa_perdida(QWebEngineLoadingInfo::ErrorDomain dominio, int codigo)
{
    using Info = QWebEngineLoadingInfo;
    switch (dominio) {
    case Info::HttpStatusCodeDomain:
        // A proxy in front of a server that is gone; 500 and the rest are
        // the server's own answer.
        return codigo == 502 || codigo == 503 || codigo == 504 ? CausaPerdida::Pasarela : CausaPerdida::Ninguna;
    case Info::DnsErrorDomain:
        return CausaPerdida::Nombre;
    // The engine groups its errors by number, and those above -100 come under this domain, so this
    // timeout and the network change are looked for here rather than among the connection errors.
    case Info::InternalErrorDomain:
        if (codigo == ERR_TIMED_OUT)
            return CausaPerdida::Tiempo;
        return codigo == ERR_NETWORK_CHANGED ? CausaPerdida::Cortada : CausaPerdida::Ninguna;
    case Info::HttpErrorDomain:
        return codigo == ERR_EMPTY_RESPONSE ? CausaPerdida::Cortada : CausaPerdida::Ninguna;
    case Info::ConnectionErrorDomain:
        switch (codigo) {
        case ERR_CONNECTION_REFUSED:
        case ERR_CONNECTION_FAILED:
            return CausaPerdida::Rechazada;
        case ERR_CONNECTION_CLOSED:
        case ERR_CONNECTION_RESET:
        case ERR_CONNECTION_ABORTED:
        case ERR_EMPTY_RESPONSE:
            return CausaPerdida::Cortada;
        case ERR_CONNECTION_TIMED_OUT:
            return CausaPerdida::Tiempo;
        case ERR_NAME_NOT_RESOLVED:
        case ERR_NAME_RESOLUTION_FAILED:
            return CausaPerdida::Nombre;
        case ERR_INTERNET_DISCONNECTED:
        case ERR_ADDRESS_UNREACHABLE:
            return CausaPerdida::Ruta;
        default:
            return CausaPerdida::Ninguna;
        }
    default:
        return CausaPerdida::Ninguna;
    }
}

// Ninguna gives an empty text, which leaves the place of the cause blank in the page.
QString _texto_causa(CausaPerdida causa)
{
    switch (causa) {
    case CausaPerdida::Rechazada:
        return QStringLiteral("El servidor no acepta conexiones.");
    case CausaPerdida::Cortada:
        return QStringLiteral("El servidor ha cortado la conexion.");
    case CausaPerdida::Tiempo:
        return QStringLiteral("El servidor no ha contestado a tiempo.");
    case CausaPerdida::Nombre:
        return QStringLiteral("No se encuentra el nombre del servidor.");
    case CausaPerdida::Ruta:
        return QStringLiteral("No hay conexion de red con el servidor.");
    case CausaPerdida::Pasarela:
        return QStringLiteral("El servidor no esta disponible en este momento.");
    case CausaPerdida::Ninguna:
        break;
    }
    return QString();
}

// The attempt is an index into the table of pauses, held within its ends: with a table of three,
// attempts 2, 3 and 50 all take the third pause, and a negative one takes the first. A minimized
// window has a fixed pause whatever the attempt.
int _pausa_sondeo_ms(int intento, bool minimizada)
{
    if (minimizada)
        return PAUSA_SONDEO_MINIMIZADA_MS;
    constexpr int cuantas = int(std::size(PAUSAS_SONDEO_MS));
    return PAUSAS_SONDEO_MS[std::clamp(intento, 0, cuantas - 1)];
}

// What is left of the least time between two reloads. Last at 10000 with a minimum of 5000, it
// gives 3000 at 12000 and 0 at 16000. A negative last time means no earlier reload, so there is no
// wait.
qint64 _espera_para_recargar(qint64 ultima_ms, qint64 ahora_ms, qint64 minimo_ms)
{
    if (ultima_ms < 0)
        return 0;
    return std::max<qint64>(0, ultima_ms + minimo_ms - ahora_ms);
}

// Fills the page template from the resources; when the resource cannot be opened the result is an
// empty string.
QString _html_sin_conexion(const QString &direccion, CausaPerdida causa, bool oscuro)
{
    QFile fichero(QStringLiteral(":/conexion/sin_conexion.html"));
    if (!fichero.open(QIODevice::ReadOnly))
        return QString();
    QString html = QString::fromUtf8(fichero.readAll());
    const Paleta &paleta = oscuro ? _PALETA_OSCURA : _PALETA_CLARA;
    // The address and the cause are escaped because they land inside HTML; the colours and the
    // class come from the launcher itself.
    const QList<QPair<QString, QString>> valores = {
        {QStringLiteral("fondo"), paleta.value(QStringLiteral("bg"))},
        {QStringLiteral("texto"), paleta.value(QStringLiteral("menu_fg"))},
        {QStringLiteral("tenue"), paleta.value(QStringLiteral("tab_fg"))},
        {QStringLiteral("acento"), ACENTO},
        {QStringLiteral("clase"), oscuro ? QStringLiteral("dark-mode") : QString()},
        {QStringLiteral("direccion"), direccion.toHtmlEscaped()},
        {QStringLiteral("causa"), _texto_causa(causa).toHtmlEscaped()},
    };
    // Each name stands in the template as {{name}} and is replaced wherever it appears. A
    // placeholder without an entry in the list would stay visible in the page.
    for (const auto &[clave, valor] : valores)
        html.replace(QLatin1String("{{") + clave + QLatin1String("}}"), valor);
    return html;
}

VigilanteConexion::VigilanteConexion(Pestanas *pestanas, const Ajustes &ajustes, const Tema *tema, SondeoServidor sondeo,
                                     RelojConexion reloj, QObject *parent)
    : QObject(parent)
    , _pestanas(pestanas)
    , _ajustes(ajustes)
    , _tema(tema)
    , _sondeo(std::move(sondeo))
    , _reloj(std::move(reloj))
{
    // An empty probe or clock is replaced by the real one, so both can be called later without a
    // check.
    if (!_sondeo)
        _sondeo = [](const QString &direccion) { return _ping_servidor(direccion); };
    if (!_reloj.ahora_ms)
        _reloj.ahora_ms = ahora_sistema;
    _temporizador = new QTimer(this);
    _temporizador->setSingleShot(true);
    connect(_temporizador, &QTimer::timeout, this, &VigilanteConexion::_sondear);
    connect(_pestanas, &Pestanas::pestana_anadida, this, [this](QWebEngineView *vista) { vigilar(vista->page()); });
    // A tab that goes takes its wait with it.
    connect(_pestanas, &Pestanas::pestana_quitada, this, [this] { QTimer::singleShot(0, this, [this] { _revisar_fin(); }); });
    // Tabs opened before the watcher existed have sent it no signal, so they are taken up here.
    for (int i = 0; i < _pestanas->count(); ++i)
        if (QWebEngineView *vista = _pestanas->vista(i))
            vigilar(vista->page());
    // The filter goes on the window that holds the tabs at this moment, so the tab widget should
    // already be in its place when the watcher is made.
    if (QWidget *ventana = _pestanas->window())
        ventana->installEventFilter(this);
}

bool VigilanteConexion::eventFilter(QObject *objeto, QEvent *evento)
{
    // Minimizing or restoring changes the length of the pause, so a running one starts again from
    // zero with the same attempt. During a probe nothing is needed: its answer schedules the next
    // pause with the state of that moment. The event is passed on.
    if (evento->type() == QEvent::WindowStateChange && objeto == _pestanas->window() && _esperando && !_sondeando
        && _temporizador->isActive())
        _programar();
    return QObject::eventFilter(objeto, evento);
}

VigilanteConexion::~VigilanteConexion() = default;

// Multiplies a time by the clock's scale, dropping the fraction: 5000 at 0.01 becomes 50. A
// negative product is taken as 0.
int VigilanteConexion::_escalado(qint64 ms) const
{
    return int(std::max<double>(0.0, double(ms) * _reloj.escala));
}

// Can be called again for the same page: the second call does nothing, so its signals are not
// connected twice.
void VigilanteConexion::vigilar(QWebEnginePage *pagina)
{
    if (!pagina || _estados.contains(pagina))
        return;
    _estados.insert(pagina, Estado());
    // The page is already being destroyed here, so its pointer serves as a key and nothing more.
    // The timer belongs to the watcher, not to the page, and has to be deleted by hand.
    connect(pagina, &QObject::destroyed, this, [this, pagina] {
        delete _estados.value(pagina).callada;
        _estados.remove(pagina);
        _revisar_fin();
    });
    connect(pagina, &QWebEnginePage::loadingChanged, this,
            [this, pagina](const QWebEngineLoadingInfo &info) { _carga(pagina, info); });
    connect(pagina, &QWebEnginePage::navigationRequested, this, [this, pagina](QWebEngineNavigationRequest &peticion) {
        if (!peticion.isMainFrame())
            return;
        auto it = _estados.find(pagina);
        if (it == _estados.end())
            return;
        // The launcher's page reloaded (F5) or its button pressed: a probe
        // now, and the failed address once the server answers.
        const bool recarga = peticion.navigationType() == QWebEngineNavigationRequest::ReloadNavigation
                             && _es_pagina_propia(peticion.url());
        // While the launcher's page is being put in place its own navigation must go through,
        // hence the check of poniendo. After that, a reload of it or its button is stopped here
        // and becomes a probe.
        if (it->mostrando && !it->poniendo && (recarga || peticion.url() == QUrl(QLatin1String(DIRECCION_REINTENTAR)))) {
            peticion.reject();
            // The user's own retry: the least time between reloads is for
            // the launcher's.
            it->ultima_recarga = -1;
            reintentar_ahora();
            return;
        }
        if (it->poniendo)
            return;
        // Back or forward onto the launcher's page of an earlier loss: its
        // entry is passed over, it would say what is no longer so.
        if (peticion.navigationType() == QWebEngineNavigationRequest::BackForwardNavigation
            && _es_pagina_propia(peticion.url())) {
            // Steps over the launcher's entry in the direction of travel. With A, launcher's page,
            // B and the tab on B at 2, going back gives 0, which is A; from A, going forward gives
            // 2.
            QWebEngineHistory *historia = pagina->history();
            const int actual = historia->currentItemIndex();
            int destino = -1;
            if (historia->canGoBack() && historia->backItem().url() == peticion.url())
                destino = actual - 2;
            else if (historia->canGoForward() && historia->forwardItem().url() == peticion.url())
                destino = actual + 2;
            peticion.reject();
            // With nothing beyond the launcher's entry the target falls outside the history, and
            // the tab stays where it is.
            if (destino >= 0 && destino < historia->count()) {
                const QWebEngineHistoryItem item = historia->itemAt(destino);
                // Queued, so the new navigation starts after the rejected one has been dealt with.
                // With the page as context, the call is dropped if the page goes first.
                QTimer::singleShot(0, pagina, [historia, item] { historia->goToItem(item); });
            }
            return;
        }
        // Remembers how the load began, for _recargar: a form must not be repeated as a plain load
        // of its address.
        it->formulario = peticion.navigationType() == QWebEngineNavigationRequest::FormSubmittedNavigation;
    });
}

bool VigilanteConexion::sin_conexion(const QWebEnginePage *pagina) const
{
    // The cast only fits the type of the key; the page is not modified.
    const auto it = _estados.constFind(const_cast<QWebEnginePage *>(pagina));
    return it != _estados.cend() && it->mostrando;
}

void VigilanteConexion::_carga(QWebEnginePage *pagina, const QWebEngineLoadingInfo &info)
{
    auto it = _estados.find(pagina);
    if (it == _estados.end())
        return;
    Estado &estado = *it;
    // Between setHtml and the end of that load, events of other loads are ignored. Otherwise the
    // late end of the failed load would be taken for news about the launcher's page.
    if (estado.poniendo) {
        // The launcher's own page, loading or loaded; the end of the load
        // it took the place of says nothing more.
        if (_es_pagina_propia(info.url()) && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            estado.poniendo = false;
        return;
    }
    const bool del_servidor = _ajustes.es_origen_servidor(info.url());
    // A load from the server may hang without ever failing, so each start winds a timer of its
    // page, made on first use. If the load has not ended when it runs out, _carga_callada asks the
    // server.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && del_servidor) {
        estado.cargando = info.url();
        if (!estado.callada) {
            estado.callada = new QTimer(this);
            estado.callada->setSingleShot(true);
            connect(estado.callada, &QTimer::timeout, this, [this, pagina] { _carga_callada(pagina); });
        }
        estado.callada->start(_escalado(CARGA_CALLADA_MS));
    } else if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
        // However the load ended, the page is no longer waiting on a silent server.
        estado.cargando.clear();
        estado.por_callada = false;
        if (estado.callada)
            estado.callada->stop();
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return;
    // The end of the launcher's page was taken above, so a success here is a real page and this
    // tab's loss is over.
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        estado.mostrando = false;
        estado.de_recuperacion = false;
        _revisar_fin();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    // Taken and cleared at once: the mark speaks for the one load that _recargar started, not for
    // later ones.
    const bool de_recuperacion = estado.de_recuperacion;
    estado.de_recuperacion = false;
    const CausaPerdida causa = _causa_perdida(info.errorDomain(), info.errorCode());
    // A proxy's answer right after the server answered the probe is the
    // server's answer now: it stays, rather than a reload after every probe.
    if (causa == CausaPerdida::Ninguna || !del_servidor
        || (causa == CausaPerdida::Pasarela && de_recuperacion)) {
        estado.mostrando = false;
        _revisar_fin();
        return;
    }
    // Kept for _recargar, since the launcher's page takes the place of the failed address in the
    // tab.
    estado.fallida = info.url();
    estado.causa = causa;
    _mostrar(pagina, estado);
}

// Both a failed load and one given up for silence end here. The caller has already set the cause
// and the address to return to.
void VigilanteConexion::_mostrar(QWebEnginePage *pagina, Estado &estado)
{
    const bool oscuro = _tema ? _tema->oscuro() : true;
    // Both flags must be set before setHtml: the navigation and load events it causes look at
    // them, and without poniendo the request could be handled as a retry.
    estado.mostrando = true;
    estado.poniendo = true;
    // From a data address: an origin of its own, which gets no bridge.
    pagina->setHtml(_html_sin_conexion(_direccion_para_registro(QUrl(_ajustes.servidor())), estado.causa, oscuro),
                    QUrl());
    Q_EMIT pagina_mostrada(pagina);
    _empezar_espera();
    // The page learns when the next probe comes once it has loaded.
    const int resto = _temporizador->isActive() ? _temporizador->remainingTime() : -1;
    QPointer<QWebEnginePage> viva(pagina);
    // _avisar_cuando skips a page that is still being put in place, so this one is told at the end
    // of its load. The connection serves once, or each later load of the tab would run it again.
    connect(pagina, &QWebEnginePage::loadFinished, this, [this, viva, resto] {
        if (viva && sin_conexion(viva))
            viva->runJavaScript(QString::fromLatin1(FUNCION_PROXIMO)
                                    .arg(_temporizador->isActive() ? _temporizador->remainingTime() : resto));
    }, Qt::SingleShotConnection);
}

// Called for each page lost, but the first one starts the wait. Those that follow join it with the
// attempt count and the timer as they are, so a new loss does not bring the probes back to the
// first pause.
void VigilanteConexion::_empezar_espera()
{
    if (!_aviso_puesto) {
        _aviso_puesto = true;
        Q_EMIT aviso(TEXTO_SIN_CONEXION, 0);
    }
    if (_esperando)
        return;
    _esperando = true;
    _intento = 0;
    _programar();
}

// A page with its reload already scheduled needs no further probe, so it does not count.
bool VigilanteConexion::_alguna_espera() const
{
    return std::any_of(_estados.cbegin(), _estados.cend(),
                       [](const Estado &e) { return e.mostrando && !e.pendiente; });
}

void VigilanteConexion::_programar()
{
    // With a probe in flight its answer will schedule the next one; a timer started now would run
    // beside it.
    if (_sondeando)
        return;
    const QWidget *ventana = _pestanas->window();
    const bool minimizada = ventana && ventana->isMinimized();
    const int pausa = _escalado(_pausa_sondeo_ms(_intento, minimizada));
    _temporizador->start(pausa);
    _avisar_cuando(pausa);
    Q_EMIT sondeo_programado(pausa);
}

void VigilanteConexion::_avisar_cuando(int ms)
{
    // A page still being put in place may not have the function yet; _mostrar tells it later.
    for (auto it = _estados.cbegin(); it != _estados.cend(); ++it)
        if (it->mostrando && !it->poniendo)
            it.key()->runJavaScript(QString::fromLatin1(FUNCION_PROXIMO).arg(ms));
}

// Replaces what is left of the pause with a probe at once. It does nothing when no page waits, or
// when a probe is under way, whose answer will serve. The attempt count is kept.
void VigilanteConexion::reintentar_ahora()
{
    if (!_esperando || _sondeando)
        return;
    _temporizador->stop();
    _sondear();
}

void VigilanteConexion::_sondear()
{
    // One probe at a time: the flag is set here and cleared in _sondeo_hecho, on the GUI thread,
    // so it needs no lock.
    if (_sondeando)
        return;
    _sondeando = true;
    ++_sondeos;
    _avisar_cuando(-1);
    // Off the GUI thread: a probe can take its whole limit, and the window
    // goes on meanwhile. The thread keeps its own copies, and answers only
    // while the watcher lives.
    QPointer<VigilanteConexion> yo(this);
    const SondeoServidor sondeo = _sondeo;
    const QString direccion = _ajustes.servidor();
    QThread *hilo = QThread::create([yo, sondeo, direccion] {
        const bool contesta = sondeo(direccion);
        // The answer is posted to the application object, which outlives the watcher's tabs, and
        // the pointer is checked on the GUI thread rather than in the worker.
        QMetaObject::invokeMethod(
            qApp, [yo, contesta] {
                if (yo)
                    yo->_sondeo_hecho(contesta);
            },
            Qt::QueuedConnection);
    });
    // The thread object has no parent, so it deletes itself when its work ends.
    connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    hilo->start();
}

void VigilanteConexion::_carga_callada(QWebEnginePage *pagina)
{
    auto it = _estados.find(pagina);
    if (it == _estados.end() || it->cargando.isEmpty())
        return;
    // The mark makes _sondeo_hecho decide about this load. A probe already in flight serves for it
    // too, and one is sent even when no page is in a wait.
    it->por_callada = true;
    if (!_sondeando)
        _sondear();
}

void VigilanteConexion::_sondeo_hecho(bool contesta)
{
    // Cleared first, because _programar refuses to start the timer while it is set and is reached
    // from the branches below.
    _sondeando = false;
    Q_EMIT sondeo_terminado(contesta);
    if (_esperando) {
        if (contesta) {
            _recuperar();
        } else {
            // The next pause is chosen by this count. If the lost pages went away meanwhile, the
            // wait ends instead of probing on.
            ++_intento;
            if (_alguna_espera())
                _programar();
            else
                _esperando = false;
        }
    }
    // The loads that waited for this word: given up when the server is
    // silent, waited for again when it answers.
    const QList<QWebEnginePage *> paginas = _estados.keys();
    // Goes over a copy of the keys, since _mostrar emits signals and the table should not be
    // iterated while their receivers run.
    for (QWebEnginePage *pagina : paginas) {
        Estado &estado = _estados[pagina];
        if (!estado.por_callada)
            continue;
        estado.por_callada = false;
        if (estado.cargando.isEmpty())
            continue;
        // The server is alive and this load is merely slow, so it is left running and gets another
        // full period before the next question.
        if (contesta) {
            estado.callada->start(_escalado(CARGA_CALLADA_MS));
            continue;
        }
        // From here the load is treated like one that failed by timeout: its address becomes the
        // one to return to, and the recovery mark is cleared as _carga does.
        estado.fallida = estado.cargando;
        estado.cargando.clear();
        estado.causa = CausaPerdida::Tiempo;
        estado.de_recuperacion = false;
        _mostrar(pagina, estado);
    }
}

void VigilanteConexion::_recuperar()
{
    // The wait is closed before any reload starts, so a page that fails again opens a new one with
    // the attempts back at zero.
    _esperando = false;
    _temporizador->stop();
    _aviso_puesto = false;
    Q_EMIT aviso(TEXTO_CONEXION_RECUPERADA, DURACION_RECUPERADA_MS);
    const qint64 ahora = _reloj.ahora_ms();
    const QList<QWebEnginePage *> paginas = _estados.keys();
    for (QWebEnginePage *pagina : paginas) {
        Estado &estado = _estados[pagina];
        // Leaves out tabs with a real page and those whose delayed reload is already scheduled,
        // which would otherwise be reloaded twice.
        if (!estado.mostrando || estado.pendiente)
            continue;
        const qint64 espera = _espera_para_recargar(estado.ultima_recarga, ahora, _escalado(RECARGA_MINIMA_MS));
        if (espera == 0) {
            _recargar(pagina);
            continue;
        }
        // Reloaded a moment ago, and failed again: once the least time has
        // passed.
        estado.pendiente = true;
        QPointer<QWebEnginePage> viva(pagina);
        // Things may have changed by then: the page may be gone, or the user may have moved to an
        // address that loaded. It is reloaded just if it still shows the launcher's page.
        QTimer::singleShot(int(espera), this, [this, viva] {
            if (!viva || !_estados.contains(viva))
                return;
            Estado &e = _estados[viva];
            e.pendiente = false;
            if (e.mostrando)
                _recargar(viva);
        });
    }
    Q_EMIT recuperada();
}

// The page keeps counting as lost until the new load ends, and _carga clears that on success. The
// time noted here is what _espera_para_recargar measures from.
void VigilanteConexion::_recargar(QWebEnginePage *pagina)
{
    Estado &estado = _estados[pagina];
    estado.ultima_recarga = _reloj.ahora_ms();
    estado.de_recuperacion = true;
    QWebEngineHistory *historia = pagina->history();
    if (!estado.formulario) {
        // A fresh load: going back to the failed entry could be answered
        // from the engine's cache (a proxy's 503 kept there).
        pagina->load(estado.fallida);
    } else if (historia->canGoBack() && historia->backItem().url() == estado.fallida) {
        // The form's own entry, just before the launcher's page: the engine
        // asks before it sends anything a second time.
        historia->back();
    } else {
        // The form cannot be repeated from the history, so nothing is loaded and the launcher's
        // page stays. The mark is taken back so it does not pass to the next load of the tab.
        estado.de_recuperacion = false;
    }
    Q_EMIT recargada(pagina);
}

// Called when a page may have stopped being lost: it loaded, failed for another reason, or went
// away. While one still shows the launcher's page nothing changes. A probe in flight is not
// stopped, but its answer finds _esperando false and schedules nothing.
void VigilanteConexion::_revisar_fin()
{
    if (_alguna_espera() || std::any_of(_estados.cbegin(), _estados.cend(), [](const Estado &e) { return e.mostrando; }))
        return;
    if (_esperando) {
        _esperando = false;
        _temporizador->stop();
    }
    // After a recovery the flag is already down, so the first page to load does not wipe the
    // notice that the connection is back.
    if (_aviso_puesto) {
        _aviso_puesto = false;
        Q_EMIT aviso(QString(), 0);
    }
}

} // namespace lanzador
