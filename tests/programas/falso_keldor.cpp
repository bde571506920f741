// Stands in for the server program in tests, copied under the name
// KELDOR.exe into a temporary tree.
//
// At start it writes falso_keldor.registro.json beside itself: its working
// folder, its arguments, the descriptors it found open, its pid, process
// group and session. Then, as falso_keldor.json beside it says
// ({"puerto": N, "retraso_ms": N, "vida_ms": N}), it waits retraso_ms,
// listens on 127.0.0.1:puerto and answers every request with 200, and exits
// after vida_ms (so a test that fails midway leaves nothing running long).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

struct Estado {
    QString carpeta;
    QJsonArray argumentos;
    QJsonArray descriptores;
    qint64 pid = 0;
    qint64 grupo = 0;
    qint64 sesion = 0;
};

// Taken before Qt opens anything of its own.
Estado estado_inicial(int argc, char **argv)
{
    Estado e;
    for (int i = 0; i < argc; ++i)
        e.argumentos.append(QString::fromLocal8Bit(argv[i]));
#ifdef Q_OS_UNIX
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd))
        e.carpeta = QString::fromLocal8Bit(cwd);
    // Probing with fcntl opens nothing, unlike listing /proc/self/fd.
    for (int fd = 0; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1)
            continue;
        QJsonObject d{{QStringLiteral("fd"), fd}};
        char destino[PATH_MAX];
        const QByteArray enlace = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(enlace.constData(), destino, sizeof destino - 1);
        if (n > 0)
            d.insert(QStringLiteral("destino"), QString::fromLocal8Bit(destino, int(n)));
        e.descriptores.append(d);
    }
    e.pid = ::getpid();
    e.grupo = ::getpgrp();
    e.sesion = ::getsid(0);
#else
    e.carpeta = QDir::currentPath();
#endif
    return e;
}

void escribir_registro(const QString &ruta, const Estado &e)
{
    const QJsonObject registro{
        {QStringLiteral("carpeta"), e.carpeta},
        {QStringLiteral("argumentos"), e.argumentos},
        {QStringLiteral("descriptores"), e.descriptores},
        {QStringLiteral("pid"), e.pid},
        {QStringLiteral("grupo"), e.grupo},
        {QStringLiteral("sesion"), e.sesion},
    };
    // Written whole or not at all: the test polls for the file.
    QSaveFile fichero(ruta);
    if (fichero.open(QIODevice::WriteOnly)) {
        fichero.write(QJsonDocument(registro).toJson());
        fichero.commit();
    }
}

void responder(QTcpSocket *conexion)
{
    QObject::connect(conexion, &QTcpSocket::readyRead, conexion, [conexion] {
        if (!conexion->peek(conexion->bytesAvailable()).contains("\r\n\r\n"))
            return;
        conexion->readAll();
        conexion->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                        "Connection: close\r\n\r\nok");
        conexion->disconnectFromHost();
    });
    QObject::connect(conexion, &QTcpSocket::disconnected, conexion, &QObject::deleteLater);
}

} // namespace

int main(int argc, char **argv)
{
    const Estado inicial = estado_inicial(argc, argv);

    QCoreApplication app(argc, argv);
    const QDir carpeta(QCoreApplication::applicationDirPath());
    escribir_registro(carpeta.filePath(QStringLiteral("falso_keldor.registro.json")), inicial);

    QJsonObject ajustes;
    QFile fichero(carpeta.filePath(QStringLiteral("falso_keldor.json")));
    if (fichero.open(QIODevice::ReadOnly))
        ajustes = QJsonDocument::fromJson(fichero.readAll()).object();
    const int puerto = ajustes.value(QStringLiteral("puerto")).toInt(0);
    const int retraso_ms = ajustes.value(QStringLiteral("retraso_ms")).toInt(0);
    const int vida_ms = ajustes.value(QStringLiteral("vida_ms")).toInt(60000);

    QTcpServer servidor;
    QObject::connect(&servidor, &QTcpServer::newConnection, &servidor, [&servidor] {
        while (QTcpSocket *conexion = servidor.nextPendingConnection())
            responder(conexion);
    });
    if (puerto > 0) {
        QTimer::singleShot(retraso_ms, &servidor, [&servidor, puerto] {
            if (!servidor.listen(QHostAddress::LocalHost, quint16(puerto)))
                QCoreApplication::exit(3);
        });
    }
    QTimer::singleShot(vida_ms, &app, &QCoreApplication::quit);
    return app.exec();
}
