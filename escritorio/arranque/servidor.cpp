#include "arranque/servidor.h"

#include "arranque/pausa.h"
#include "plataforma/plataforma.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace lanzador {

namespace {

// The probe must not carry a session into the server, nor keep one that a
// redirect hands out for the next hop.
class TarroSinGalletas : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// One manager for every probe of the run, owned by the application. Proxy
// and TLS settings are Qt's defaults (application proxy, system CAs), the
// ones the web engine uses for the pages later. Not one per probe: deleting
// a manager waits up to 5 s for its network thread, which may still be busy
// with what a misbehaving server sent, and the probe's limit would then
// mean nothing (clearing its caches waits in the same way). Its cookie jar
// keeps nothing, and no credentials ever reach its authentication cache:
// the probe strips them from every address and answers no challenge.
QNetworkAccessManager &red_de_sondeo()
{
    static QPointer<QNetworkAccessManager> red;
    if (!red) {
        red = new QNetworkAccessManager(QCoreApplication::instance());
        red->setCookieJar(new TarroSinGalletas);
    }
    return *red;
}

int a_milisegundos(double segundos)
{
    return static_cast<int>(std::clamp(segundos, 0.0, 86400.0) * 1000.0);
}

enum class Paso { Alcanzable, Inalcanzable, Redirigir };

bool es_redireccion(int codigo)
{
    return codigo == 301 || codigo == 302 || codigo == 303 || codigo == 307 || codigo == 308;
}

// One GET of destino, given up when `limite` expires. The status decides as
// soon as the headers arrive, and the reply is then given up: the body is
// never waited for. On a redirect, *siguiente gets the target.
Paso pedir(QNetworkAccessManager &red, const QUrl &destino, const QDeadlineTimer &limite,
           const QSslConfiguration *tls, QUrl *siguiente)
{
    if (limite.hasExpired())
        return Paso::Inalcanzable;
    QNetworkRequest peticion(destino);
    peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
    if (tls)
        peticion.setSslConfiguration(*tls);

    QNetworkReply *respuesta = red.get(peticion);
    std::optional<Paso> paso;
    QEventLoop bucle;
    auto decidir = [&] {
        if (paso)
            return;
        const QVariant estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!estado.isValid())
            return;
        const int codigo = estado.toInt();
        const QUrl objetivo = respuesta->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (es_redireccion(codigo) && !objetivo.isEmpty()) {
            *siguiente = destino.resolved(objetivo);
            paso = Paso::Redirigir;
        } else {
            paso = codigo >= 200 && codigo <= 299 ? Paso::Alcanzable : Paso::Inalcanzable;
        }
        bucle.quit();
    };
    QObject::connect(respuesta, &QNetworkReply::metaDataChanged, &bucle, decidir);
    QObject::connect(respuesta, &QNetworkReply::finished, &bucle, [&] {
        decidir();
        bucle.quit();
    });
    // One limit for connecting, the headers and every redirect together: a
    // server that trickles its answer cannot stretch it.
    QTimer tope;
    tope.setSingleShot(true);
    tope.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tope, &QTimer::timeout, &bucle, &QEventLoop::quit);
    tope.start(std::chrono::milliseconds(std::max<qint64>(limite.remainingTime(), 0)));
    if (!respuesta->isFinished())
        bucle.exec();
    else
        decidir();
    // A reply for which Qt has already reported an error of its own (4xx and
    // 5xx statuses) is ending by itself; aborting it would report a second one.
    if (respuesta->isRunning() && respuesta->error() == QNetworkReply::NoError)
        respuesta->abort();
    delete respuesta;
    return paso.value_or(Paso::Inalcanzable);
}

// Only to web addresses. From https down to http too: the probe carries no
// cookie and no credential and reads no body, so following it exposes
// nothing, and the engine would load such a server's pages.
bool redireccion_aceptable(const QUrl &hacia)
{
    if (!hacia.isValid() || hacia.host().isEmpty())
        return false;
    const QString esquema = hacia.scheme();
    return esquema == QLatin1String("https") || esquema == QLatin1String("http");
}

} // namespace

bool _es_localhost(const QString &direccion)
{
    if (direccion.isEmpty())
        return false;
    const QString minusculas = direccion.toLower();
    return std::any_of(MARCAS_LOCALHOST.cbegin(), MARCAS_LOCALHOST.cend(),
                       [&](const QString &marca) { return minusculas.contains(marca); });
}

bool _ping_servidor(const QString &url, const QSslConfiguration *tls)
{
    QUrl destino(url, QUrl::TolerantMode);
    if (!destino.isValid() || destino.host().isEmpty())
        return false;
    if (destino.scheme() != QLatin1String("http") && destino.scheme() != QLatin1String("https"))
        return false;
    // Qt would answer a 401 with the "user:pass@" of an address.
    destino.setUserInfo(QString());

    // A TLS configuration of its own gets a manager of its own: a connection
    // made under it must not serve a later probe.
    QNetworkAccessManager propia;
    if (tls)
        propia.setCookieJar(new TarroSinGalletas);
    QNetworkAccessManager &red = tls ? propia : red_de_sondeo();

    // Redirects are followed here rather than by Qt, whose own following
    // sometimes sends the first request twice.
    const QDeadlineTimer limite(LIMITE_PING_MS, Qt::PreciseTimer);
    for (int saltos = 0;; ++saltos) {
        QUrl siguiente;
        switch (pedir(red, destino, limite, tls, &siguiente)) {
        case Paso::Alcanzable:
            return true;
        case Paso::Inalcanzable:
            return false;
        case Paso::Redirigir:
            break;
        }
        if (saltos == MAX_REDIRECCIONES || !redireccion_aceptable(siguiente))
            return false;
        siguiente.setUserInfo(QString());
        destino = siguiente;
    }
}

std::optional<QString> _localizar_servidor(const Ubicacion &u)
{
    QStringList candidatos;
    if (u.empaquetado) {
        const QString raiz_propia = _carpeta_padre(u.carpeta_propia);
        candidatos << _unir_ruta(u.carpeta_ejecutable, {PROGRAMA_SERVIDOR})
                   << _unir_ruta(_carpeta_padre(u.carpeta_ejecutable), {PROGRAMA_SERVIDOR})
                   << _unir_ruta(raiz_propia, {CARPETA_PROGRAMA_SERVIDOR, PROGRAMA_SERVIDOR})
                   << _unir_ruta(raiz_propia, {PROGRAMA_SERVIDOR});
    } else {
        const QString raiz = _carpeta_padre(u.carpeta_propia);
        candidatos << _unir_ruta(raiz, {CARPETA_PROGRAMA_SERVIDOR, PROGRAMA_SERVIDOR})
                   << _unir_ruta(raiz, {PROGRAMA_SERVIDOR});
    }
    // A folder of that name cannot be started; the next candidate may be.
    for (const QString &candidato : candidatos) {
        if (QFileInfo(candidato).isFile())
            return candidato;
    }
    return std::nullopt;
}

bool _arrancar_servidor(const Ubicacion &u)
{
    const auto programa = _localizar_servidor(u);
    if (!programa)
        return false;
    return plataforma::iniciar_proceso_independiente(*programa, QFileInfo(*programa).absolutePath());
}

bool _esperar_servidor(double timeout_total, double pausa, const QString &url, const Ubicacion &u)
{
    if (_ping_servidor(url))
        return true;

    if (_es_localhost(url) && _arrancar_servidor(u))
        _consola(TEXTO_ARRANCANDO);

    const int limite_ms = a_milisegundos(timeout_total);
    const int pausa_ms = a_milisegundos(pausa);
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < limite_ms) {
        if (_ping_servidor(url))
            return true;
        // No pause past the deadline: the wait ends with its last probe.
        const qint64 resto = limite_ms - reloj.elapsed();
        if (resto <= 0)
            break;
        pausa_con_eventos(static_cast<int>(std::min<qint64>(pausa_ms, resto)));
    }
    return false;
}

} // namespace lanzador
