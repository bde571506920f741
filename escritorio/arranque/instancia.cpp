#include "arranque/instancia.h"

#include "arranque/globales.h"
#include "arranque/pausa.h"
#include "plataforma/plataforma.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

namespace lanzador {

namespace {

constexpr int PAUSA_REINTENTO_MS = 50;
constexpr qint64 LARGO_MAXIMO_PETICION = 64;

QString _motivo(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("el nombre ya esta en uso");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("sin permiso");
    default:
        return QStringLiteral("fallo del sistema");
    }
}

} // namespace

QString _nombre_instancia(const QString &almacen)
{
    QString clave = QDir::cleanPath(QDir::fromNativeSeparators(almacen));
#ifdef Q_OS_WIN
    clave = clave.toLower();   // paths are case-insensitive there
#endif
    const QByteArray resumen = QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("lanzador-") + QString::fromLatin1(resumen.left(24));
}

QString _ruta_cerrojo_instancia(const QString &almacen)
{
    return QDir(almacen).filePath(CERROJO_INSTANCIA);
}

QString _direccion_instancia(const QString &almacen)
{
    return plataforma::direccion_local(almacen, SOCKET_INSTANCIA, _nombre_instancia(almacen));
}

InstanciaUnica::InstanciaUnica(const QString &almacen, QObject *parent)
    : QObject(parent)
    , _almacen(QDir::cleanPath(almacen))
    , _nombre(_direccion_instancia(almacen))
    , _cerrojo(std::make_unique<QLockFile>(_ruta_cerrojo_instancia(almacen)))
{
    // Only a lock whose process is gone is stale; a launcher runs for days.
    _cerrojo->setStaleLockTime(0);
}

InstanciaUnica::~InstanciaUnica()
{
    // The socket file and the lock go first, so that the folders are empty.
    if (_servidor)
        _servidor->close();
    _cerrojo->unlock();
    if (_conservar)
        return;
    for (const QString &carpeta : std::as_const(_creadas)) {
        if (!QDir().rmdir(carpeta))
            break;
    }
}

void InstanciaUnica::conservar_almacen()
{
    _conservar = true;
}

InstanciaUnica::Reclamo InstanciaUnica::reclamar()
{
    // What is missing of the storage folder is made for the lock, and
    // remembered so that a start that goes no further can take it away.
    for (QString carpeta = _almacen; !carpeta.isEmpty() && !QFileInfo::exists(carpeta);) {
        _creadas << carpeta;
        const QString padre = QFileInfo(carpeta).path();
        if (padre == carpeta)
            break;
        carpeta = padre;
    }
    QDir().mkpath(_almacen);

    // The holder is about to be asked to take the foreground; the system
    // lets a background process do that only when the foreground one says so.
    bool cedido = false;
    bool rehecha = false;
    QElapsedTimer reloj;
    reloj.start();
    for (;;) {
        if (_cerrojo->tryLock(0)) {
            // A lock with nobody listening behind it would turn every later
            // start away without a word: without the server, no lock.
            if (!_escuchar())
                _cerrojo->unlock();
            return Reclamo::Propia;
        }
        if (_cerrojo->error() != QLockFile::LockFailedError) {
            // A start that failed may have just taken away the folder it
            // had made for its own lock.
            if (!rehecha && !QFileInfo::exists(_almacen) && QDir().mkpath(_almacen)) {
                rehecha = true;
                continue;
            }
            // No folder to lock in: run unguarded rather than not at all.
            return Reclamo::Propia;
        }
        if (!cedido) {
            plataforma::ceder_primer_plano();
            cedido = true;
        }
        if (_entregar())
            return Reclamo::Entregada;
        // The holder is alive but does not answer: still never a second
        // launcher on the same folder. Should it have died meanwhile, the
        // next pass takes its lock.
        if (reloj.elapsed() >= LIMITE_ENTREGA_MS)
            return Reclamo::SinRespuesta;
        pausa_con_eventos(PAUSA_REINTENTO_MS);
    }
}

bool InstanciaUnica::_escuchar()
{
    // A server left behind by a killed launcher would refuse the name.
    QLocalServer::removeServer(_nombre);
    _servidor = new QLocalServer(this);
    // Only this user's processes may ask this launcher for anything.
    _servidor->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_servidor, &QLocalServer::newConnection, this, &InstanciaUnica::_atender);
    if (_servidor->listen(_nombre))
        return true;
    _consola(QStringLiteral("Sin instancia unica: no se puede escuchar en %1 (%2)")
                 .arg(_nombre, _motivo(_servidor->serverError())));
    delete _servidor;
    _servidor = nullptr;
    return false;
}

bool InstanciaUnica::_entregar()
{
    QLocalSocket socket;
    socket.connectToServer(_nombre);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(PETICION);
    if (!socket.waitForBytesWritten(1000))
        return false;
    const qint64 largo = qint64(qstrlen(RESPUESTA));
    while (socket.bytesAvailable() < largo && socket.waitForReadyRead(2000)) {
    }
    return socket.read(largo) == RESPUESTA;
}

void InstanciaUnica::_atender()
{
    while (QLocalSocket *socket = _servidor->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > LARGO_MAXIMO_PETICION)
                    socket->abort();
                return;
            }
            const QByteArray linea = socket->readLine(LARGO_MAXIMO_PETICION);
            if (linea != PETICION) {
                socket->abort();
                return;
            }
            socket->write(RESPUESTA);
            socket->disconnectFromServer();
            _traer_al_frente();
            emit activacion_pedida();
        });
    }
}

void _traer_al_frente()
{
    const QWidgetList ventanas = QApplication::topLevelWidgets();
    for (QWidget *ventana : ventanas) {
        if (!ventana->isVisible() || ventana->windowType() == Qt::Popup || ventana->windowType() == Qt::ToolTip)
            continue;
        ventana->setWindowState((ventana->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        ventana->raise();
        ventana->activateWindow();
    }
}

} // namespace lanzador
