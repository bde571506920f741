#include "arranque/servidor.h"

#include "arranque/pausa.h"
#include "plataforma/plataforma.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace lanzador {

namespace {

int a_milisegundos(double segundos)
{
    return static_cast<int>(std::clamp(segundos, 0.0, 86400.0) * 1000.0);
}

enum class Paso { Alcanzable, Inalcanzable, Redirigir };

bool es_redireccion(int codigo)
{
    return codigo == 301 || codigo == 302 || codigo == 303 || codigo == 307 || codigo == 308;
}

// What the probe reads of an answer: its status (0 when the block is not an
// HTTP answer's head) and its Location header.
struct Cabeza {
    int codigo = 0;
    QByteArray destino;
};

Cabeza leer_cabeza(const QByteArray &bloque)
{
    Cabeza cabeza;
    const QList<QByteArray> lineas = bloque.split('\n');
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> estado = lineas.first().simplified().split(' ');
    if (estado.size() < 2 || !estado.at(0).startsWith("HTTP/1.") || estado.at(1).size() != 3)
        return cabeza;
    bool numero = false;
    const int codigo = estado.at(1).toInt(&numero);
    if (!numero || codigo < 100)
        return cabeza;
    cabeza.codigo = codigo;
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QByteArray &linea = lineas.at(i);
        const qsizetype dos_puntos = linea.indexOf(':');
        if (dos_puntos > 0 && linea.left(dos_puntos).trimmed().compare("location", Qt::CaseInsensitive) == 0) {
            cabeza.destino = linea.mid(dos_puntos + 1).trimmed();
            break;
        }
    }
    return cabeza;
}

// Where the head of an answer ends (after its empty line), or -1 while it
// has not all arrived. Bare line feeds are taken too, as Qt's client did.
qsizetype fin_de_cabeza(const QByteArray &recibido)
{
    const qsizetype crlf = recibido.indexOf("\r\n\r\n");
    const qsizetype lf = recibido.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 1 <= lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

// One GET of destino over a connection of its own, within the limits of
// each phase and the probe's `limite`. The status decides as soon as the
// answer's head has arrived, and the connection is then dropped: the body
// is never waited for. On a redirect, *siguiente gets the target. Written on
// a plain socket rather than Qt's HTTP client, which says nothing until the
// whole head is in and so cannot count each wait for data on its own.
Paso pedir(const QUrl &destino, const QDeadlineTimer &limite, const QSslConfiguration *tls, QUrl *siguiente)
{
    if (limite.hasExpired())
        return Paso::Inalcanzable;
    const bool cifrado = destino.scheme() == QLatin1String("https");
    if (cifrado && !QSslSocket::supportsSsl())
        return Paso::Inalcanzable;
    std::unique_ptr<QTcpSocket> socket;
    QSslSocket *ssl = nullptr;
    if (cifrado) {
        ssl = new QSslSocket;
        socket.reset(ssl);
        if (tls)
            ssl->setSslConfiguration(*tls);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }

    QByteArray ruta = destino.path(QUrl::FullyEncoded).toLatin1();
    if (ruta.isEmpty())
        ruta = "/";
    if (destino.hasQuery())
        ruta += '?' + destino.query(QUrl::FullyEncoded).toLatin1();
    // The caller has taken the user-info away: the authority is host and port.
    const QByteArray peticion = "GET " + ruta + " HTTP/1.1\r\nHost: " + destino.authority(QUrl::FullyEncoded).toLatin1()
                                + "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\nConnection: close\r\n\r\n";

    std::optional<Paso> paso;
    QByteArray recibido;
    QEventLoop bucle;
    const auto decidir = [&](Paso p) {
        if (!paso)
            paso = p;
        bucle.quit();
    };
    QTimer fase;
    fase.setSingleShot(true);
    fase.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fase, &QTimer::timeout, &bucle, [&] { decidir(Paso::Inalcanzable); });
    QTimer tope;
    tope.setSingleShot(true);
    tope.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tope, &QTimer::timeout, &bucle, [&] { decidir(Paso::Inalcanzable); });

    const auto leer = [&] {
        recibido += socket->readAll();
        for (;;) {
            const qsizetype fin = fin_de_cabeza(recibido);
            if (fin < 0 || fin > MAXIMO_CABECERAS) {
                if (recibido.size() > MAXIMO_CABECERAS)
                    decidir(Paso::Inalcanzable);
                return;
            }
            const Cabeza cabeza = leer_cabeza(recibido.left(fin));
            if (cabeza.codigo == 0) {
                decidir(Paso::Inalcanzable);
                return;
            }
            // An interim answer (100 Continue, 103 Early Hints): the final
            // one follows it.
            if (cabeza.codigo < 200) {
                recibido.remove(0, fin);
                continue;
            }
            if (es_redireccion(cabeza.codigo) && !cabeza.destino.isEmpty()) {
                *siguiente = destino.resolved(QUrl::fromEncoded(cabeza.destino));
                decidir(Paso::Redirigir);
            } else {
                decidir(cabeza.codigo <= 299 ? Paso::Alcanzable : Paso::Inalcanzable);
            }
            return;
        }
    };
    QObject::connect(socket.get(), &QAbstractSocket::stateChanged, &bucle, [&](QAbstractSocket::SocketState estado) {
        // The name is known: from here the connection has its own limit.
        if (estado == QAbstractSocket::ConnectingState)
            fase.start(LIMITE_CONEXION_MS);
    });
    const auto enviar = [&] {
        socket->write(peticion);
        fase.start(LIMITE_DATOS_MS);
    };
    if (cifrado) {
        // The handshake is the first wait for the server's data.
        QObject::connect(socket.get(), &QAbstractSocket::connected, &bucle, [&] { fase.start(LIMITE_DATOS_MS); });
        QObject::connect(ssl, &QSslSocket::encrypted, &bucle, enviar);
    } else {
        QObject::connect(socket.get(), &QAbstractSocket::connected, &bucle, enviar);
    }
    QObject::connect(socket.get(), &QIODevice::readyRead, &bucle, [&] {
        fase.start(LIMITE_DATOS_MS);
        leer();
    });
    // A refused connection, a failed lookup or handshake, or the server
    // closing: what had arrived decides, and an answer cut short is none.
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &bucle, [&] {
        leer();
        decidir(Paso::Inalcanzable);
    });

    tope.start(std::chrono::milliseconds(std::max<qint64>(limite.remainingTime(), 0)));
    const QString servidor = destino.host(QUrl::EncodeUnicode);
    const quint16 puerto = quint16(destino.port(cifrado ? 443 : 80));
    if (ssl)
        ssl->connectToHostEncrypted(servidor, puerto);
    else
        socket->connectToHost(servidor, puerto);
    if (!paso)
        bucle.exec();
    socket->disconnect(&bucle);
    socket->abort();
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
    // Credentials never leave with a probe.
    destino.setUserInfo(QString());

    const QDeadlineTimer limite(LIMITE_SONDEO_MS, Qt::PreciseTimer);
    for (int saltos = 0;; ++saltos) {
        QUrl siguiente;
        switch (pedir(destino, limite, tls, &siguiente)) {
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
