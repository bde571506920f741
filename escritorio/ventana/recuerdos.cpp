/*
 * Keeps page zooms by host and one screen in memory, loads them from a JSON file on construction
 * and writes the whole state back after changes. Setters update memory first and then start a
 * one-shot timer, whose timeout leads to guardar; the destructor calls guardar too, so a waiting
 * change is not lost. The free functions at the end tie this store to the widgets: views take
 * their zoom from it by the key _host_de_zoom builds, and windows are placed on a screen chosen
 * from it and report moves to it. Those connections end with the view or the store, whichever
 * serves as their context.
 */
#include "ventana/recuerdos.h"

#include "arranque/escritura.h"
#include "arranque/registro.h"
#include "ventana/barra_pestanas.h"
#include "ventana/teclado.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace lanzador {

namespace {

// A file this size is no file of ours: MAXIMO_HOSTS_RECORDADOS entries take
// a few kilobytes.
constexpr qint64 TAMANO_MAXIMO_RECUERDOS = 1024 * 1024;

// The first step serves as the lower limit of std::clamp, so it must not be greater than the last
// one returned by zoom_mayor.
double zoom_menor()
{
    return PASOS_ZOOM[0];
}

double zoom_mayor()
{
    return PASOS_ZOOM[std::size(PASOS_ZOOM) - 1];
}

// The tolerance absorbs rounding: 1.0004 counts as normal and is not stored, while 1.1 is a zoom
// of its own.
bool es_normal(double factor)
{
    return std::abs(factor - 1.0) < 0.001;
}

// Rejects the entry as a whole if one field is missing or of the wrong type.
std::optional<IdentidadPantalla> pantalla_de_json(const QJsonValue &valor)
{
    if (!valor.isObject())
        return std::nullopt;
    const QJsonObject o = valor.toObject();
    const QJsonValue nombre = o.value(QLatin1String("nombre"));
    const QJsonValue x = o.value(QLatin1String("x"));
    const QJsonValue y = o.value(QLatin1String("y"));
    const QJsonValue ancho = o.value(QLatin1String("ancho"));
    const QJsonValue alto = o.value(QLatin1String("alto"));
    if (!nombre.isString() || !x.isDouble() || !y.isDouble() || !ancho.isDouble() || !alto.isDouble())
        return std::nullopt;
    // toInt gives 0 for a number that is not a whole int, so a width of 1920.5 becomes 0 and the
    // size check below rejects it.
    const QRect geometria(x.toInt(), y.toInt(), ancho.toInt(), alto.toInt());
    if (geometria.width() <= 0 || geometria.height() <= 0)
        return std::nullopt;
    return IdentidadPantalla{nombre.toString(), geometria};
}

} // namespace

// The pointer is used unchecked, so callers must pass a real screen.
IdentidadPantalla _identidad_de(const QScreen *pantalla)
{
    return IdentidadPantalla{pantalla->name(), pantalla->geometry()};
}

// The result is an index into the list as given, so the caller's own list of screens must be in
// the same order. The fallback is returned unchecked, even if it is -1.
int _elegir_pantalla(const std::optional<IdentidadPantalla> &recordada, const QList<IdentidadPantalla> &pantallas,
                     int primaria)
{
    if (recordada) {
        for (qsizetype i = 0; i < pantallas.size(); ++i)
            if (pantallas.at(i) == *recordada)
                return int(i);
    }
    return primaria;
}

QString _host_de_zoom(const QUrl &url)
{
    const QString esquema = url.scheme().toLower();
    if (esquema != QLatin1String("http") && esquema != QLatin1String("https"))
        return QString();
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return QString();
    // port() is -1 when the address names none.
    return url.port() >= 0 ? host + QLatin1Char(':') + QString::number(url.port()) : host;
}

Recuerdos::Recuerdos(const QString &ruta, Escritor escritor, Reloj reloj, QObject *padre)
    : QObject(padre)
    , _ruta(ruta)
    , _escritor(escritor ? std::move(escritor) : Escritor(&_escribir_sin_seguir_enlaces))
    , _reloj(reloj ? std::move(reloj) : Reloj([] { return QDateTime::currentDateTimeUtc(); }))
{
    _espera = new QTimer(this);
    _espera->setSingleShot(true);
    _espera->setInterval(ESPERA_ESCRITURA_RECUERDOS_MS);
    connect(_espera, &QTimer::timeout, this, &Recuerdos::guardar);
    // Loading sets neither the pending flag nor the timer, so a start without changes writes
    // nothing, even when entries were dropped.
    _leer();
}

Recuerdos::~Recuerdos()
{
    // The timer is a child, deleted only after this body, so guardar can still stop it.
    guardar();
}

// Problems with the file as a whole leave the store empty; a bad entry is only counted and
// skipped, and the others are kept.
void Recuerdos::_leer()
{
    QFile fichero(_ruta);
    if (!fichero.exists())
        return;
    const auto descartado = [this](const QString &por_que) {
        qCWarning(registro_cat).noquote() << "Recuerdos ignorados (" + por_que + "):" << QDir::toNativeSeparators(_ruta);
    };
    if (!fichero.open(QIODevice::ReadOnly)) {
        descartado(fichero.errorString());
        return;
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (fichero.size() > TAMANO_MAXIMO_RECUERDOS) {
        descartado(QStringLiteral("demasiado grande"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(fichero.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        descartado(error.errorString());
        return;
    }
    if (!doc.isObject()) {
        descartado(QStringLiteral("no es un objeto"));
        return;
    }
    const QJsonObject raiz = doc.object();
    const QJsonValue version = raiz.value(QLatin1String("version"));
    // Compared as a double, so 1.5 does not pass as version 1.
    if (!version.isDouble() || version.toDouble() != VERSION_RECUERDOS) {
        descartado(QStringLiteral("version desconocida"));
        return;
    }

    int descartadas = 0;
    const QJsonValue zooms = raiz.value(QLatin1String("zoom"));
    if (zooms.isObject()) {
        const QJsonObject o = zooms.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString host = it.key();
            // A value that is not an object becomes an empty one, whose missing factor fails the
            // check below.
            const QJsonObject entrada = it.value().toObject();
            const QJsonValue factor = entrada.value(QLatin1String("factor"));
            // The key must be a host as _host_de_zoom writes it.
            const bool host_valido = !host.isEmpty() && _host_de_zoom(QUrl(QStringLiteral("http://") + host)) == host;
            // The round trip drops keys such as "Intranet" or "intranet/a", which no lookup could
            // ever match.
            if (!host_valido || !factor.isDouble() || !std::isfinite(factor.toDouble()) || factor.toDouble() <= 0) {
                ++descartadas;
                continue;
            }
            const double acotado = std::clamp(factor.toDouble(), zoom_menor(), zoom_mayor());
            // Not counted as invalid: a normal zoom is simply represented by having no entry.
            if (es_normal(acotado))
                continue;
            // An entry without a time of use counts as the oldest.
            _zooms.insert(host, Zoom{acotado, qint64(entrada.value(QLatin1String("usado")).toDouble(0))});
        }
    } else if (!zooms.isUndefined()) {
        ++descartadas;
    }
    const QJsonValue pantalla = raiz.value(QLatin1String("pantalla"));
    _pantalla = pantalla_de_json(pantalla);
    // A null screen is accepted as none, whereas a null "zoom" counts as a discarded entry.
    if (!_pantalla && !pantalla.isUndefined() && !pantalla.isNull())
        ++descartadas;
    if (descartadas > 0)
        qCWarning(registro_cat).noquote() << "Recuerdos: entradas no validas descartadas:" << descartadas
                                          << QDir::toNativeSeparators(_ruta);
    _recortar();
}

// Removes the least recently used hosts: with 203 entries and a limit of 200, the three with the
// oldest times go.
void Recuerdos::_recortar()
{
    if (_zooms.size() <= MAXIMO_HOSTS_RECORDADOS)
        return;
    QList<std::pair<qint64, QString>> por_uso;
    for (auto it = _zooms.cbegin(); it != _zooms.cend(); ++it)
        por_uso.append({it->usado_ms, it.key()});
    // Pairs sort by time and then by host, so equal times still give a definite order.
    std::sort(por_uso.begin(), por_uso.end());
    for (qsizetype i = 0; i < por_uso.size() - MAXIMO_HOSTS_RECORDADOS; ++i)
        _zooms.remove(por_uso.at(i).second);
}

// The field names and types must match what _leer expects, or the next start discards the entries.
QByteArray Recuerdos::_documento() const
{
    QJsonObject zooms;
    for (auto it = _zooms.cbegin(); it != _zooms.cend(); ++it) {
        QJsonObject entrada;
        entrada.insert(QLatin1String("factor"), it->factor);
        // JSON numbers are doubles, which hold present-day millisecond times exactly.
        entrada.insert(QLatin1String("usado"), double(it->usado_ms));
        zooms.insert(it.key(), entrada);
    }
    QJsonObject raiz;
    raiz.insert(QLatin1String("version"), VERSION_RECUERDOS);
    raiz.insert(QLatin1String("zoom"), zooms);
    if (_pantalla) {
        QJsonObject p;
        p.insert(QLatin1String("nombre"), _pantalla->nombre);
        p.insert(QLatin1String("x"), _pantalla->geometria.x());
        p.insert(QLatin1String("y"), _pantalla->geometria.y());
        p.insert(QLatin1String("ancho"), _pantalla->geometria.width());
        p.insert(QLatin1String("alto"), _pantalla->geometria.height());
        raiz.insert(QLatin1String("pantalla"), p);
    }
    return QJsonDocument(raiz).toJson(QJsonDocument::Indented);
}

std::optional<double> Recuerdos::zoom(const QUrl &url) const
{
    const auto it = _zooms.constFind(_host_de_zoom(url));
    if (it == _zooms.cend())
        return std::nullopt;
    return it->factor;
}

// A call that changes nothing returns before the signal and the write, and does not refresh the
// time of use either.
void Recuerdos::fijar_zoom(const QUrl &url, std::optional<double> factor)
{
    const QString host = _host_de_zoom(url);
    if (host.isEmpty())
        return;
    const double acotado = factor ? std::clamp(*factor, zoom_menor(), zoom_mayor()) : 1.0;
    if (es_normal(acotado)) {
        if (!_zooms.remove(host))
            return;
    } else {
        const auto it = _zooms.constFind(host);
        if (it != _zooms.cend() && it->factor == acotado)
            return;
        _zooms.insert(host, Zoom{acotado, _reloj().toMSecsSinceEpoch()});
        _recortar();
    }
    // The map is already updated here, so a slot that calls zoom() gets the new value.
    Q_EMIT zoom_cambiado(host, acotado);
    _cambiado();
}

// Refreshes known hosts only, which moves them back in the order _recortar removes by.
void Recuerdos::usar(const QUrl &url)
{
    const auto it = _zooms.find(_host_de_zoom(url));
    if (it == _zooms.end())
        return;
    // Kept for the next write, whenever that comes: a page's load alone is
    // not worth one.
    it->usado_ms = _reloj().toMSecsSinceEpoch();
    _pendiente = true;
}

void Recuerdos::fijar_pantalla(const IdentidadPantalla &pantalla)
{
    // An empty optional differs from any screen, so the first one is always stored.
    if (_pantalla == pantalla)
        return;
    _pantalla = pantalla;
    _cambiado();
}

// Changes at 0, 300 and 900 ms share one write at about 1000 ms, holding the latest state; a
// change at 1200 ms starts a new wait.
void Recuerdos::_cambiado()
{
    _pendiente = true;
    // Not restarted: a long burst still writes once a second.
    if (!_espera->isActive())
        _espera->start();
}

void Recuerdos::guardar()
{
    _espera->stop();
    if (!_pendiente)
        return;
    // Cleared before the write, so a change made by a slot of escrito marks the state anew. A
    // failed write is not retried by itself: the data stay in memory and go out with the next
    // write.
    _pendiente = false;
    QString error;
    const bool ok = _escritor(_ruta, _documento(), &error);
    if (!ok)
        qCWarning(registro_cat).noquote() << "No se han podido guardar los recuerdos:" << error;
    Q_EMIT escrito(ok);
}

void _seguir_zoom(QWebEngineView *vista, Recuerdos *recuerdos)
{
    // The view may outlive the store; the lambdas then do nothing.
    QPointer<Recuerdos> vivos(recuerdos);
    const auto aplicar = [vista, vivos](const QUrl &url) {
        if (!vivos || _host_de_zoom(url).isEmpty())
            return;
        // Set even when the view reports it already: the factor it reports
        // can be the engine's for the host while the page's own, which the
        // engine puts back after each navigation, is another.
        vista->setZoomFactor(vivos->zoom(url).value_or(1.0));
    };
    // At the address's change, so the page is drawn at its zoom from the
    // start; and again at the load's end, since an engine that takes the
    // address before the navigation commits puts the zoom back meanwhile.
    QObject::connect(vista, &QWebEngineView::urlChanged, vista, [aplicar, vivos](const QUrl &url) {
        // Pages without a key return early and keep their zoom, while a host without an entry is
        // set to 1.0.
        aplicar(url);
        if (vivos)
            vivos->usar(url);
    });
    // Does not call usar, since the address change has already counted the use.
    QObject::connect(vista, &QWebEngineView::loadFinished, vista, [vista, aplicar] { aplicar(vista->url()); });
}

void _zoom_en_pestanas(Pestanas *pestanas, const QString &host, double factor)
{
    // Includes the tab where the zoom was changed, which just receives the same factor again.
    for (int i = 0; i < pestanas->count(); ++i) {
        QWebEngineView *vista = pestanas->vista(i);
        if (vista && _host_de_zoom(vista->url()) == host)
            vista->setZoomFactor(factor);
    }
}

void _colocar_en_pantalla(QWidget *ventana, const std::optional<IdentidadPantalla> &recordada)
{
    const QList<QScreen *> pantallas = QGuiApplication::screens();
    QScreen *primaria = QGuiApplication::primaryScreen();
    if (pantallas.isEmpty() || !primaria)
        return;
    QList<IdentidadPantalla> identidades;
    for (const QScreen *p : pantallas)
        identidades.append(_identidad_de(p));
    const int elegida = _elegir_pantalla(recordada, identidades, int(pantallas.indexOf(primaria)));
    // If the primary screen is not in the list its index is -1, and value() then falls back to the
    // primary itself.
    QScreen *pantalla = pantallas.value(elegida, primaria);
    ventana->setScreen(pantalla);
    // Windows maximises a window on the screen its normal place lies on.
    const QRect area = pantalla->availableGeometry();
    // The size is cut to the area without taskbars: a 1600x1200 window on a 1920x1040 area at x
    // 1920 becomes 1600x1040 and starts at x 2080.
    QRect normal(QPoint(), ventana->size().boundedTo(area.size()));
    normal.moveCenter(area.center());
    ventana->setGeometry(normal);
}

void _recordar_pantalla(QWidget *ventana, Recuerdos *recuerdos)
{
    QWindow *ventana_nativa = ventana->windowHandle();
    // The handle exists only once the native window has been created; called earlier, this
    // connects nothing. The screen the window is on at the call is not stored, only later moves.
    if (!ventana_nativa)
        return;
    QObject::connect(ventana_nativa, &QWindow::screenChanged, recuerdos, [recuerdos](QScreen *pantalla) {
        if (pantalla)
            recuerdos->fijar_pantalla(_identidad_de(pantalla));
    });
}

} // namespace lanzador
