#include "plataforma/plataforma.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <csignal>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lanzador::plataforma {

namespace {

// Between fork and exec only async-signal-safe calls: the launcher has
// threads, and the child of a threaded process must not allocate or lock.

void enviar_error(int tubo, int error)
{
    const char *p = reinterpret_cast<const char *>(&error);
    size_t quedan = sizeof error;
    while (quedan > 0) {
        const ssize_t escritos = ::write(tubo, p, quedan);
        if (escritos < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += escritos;
        quedan -= static_cast<size_t>(escritos);
    }
}

[[noreturn]] void fallar(int tubo)
{
    enviar_error(tubo, errno);
    ::_exit(127);
}

// Closes the descriptors desde..hasta, both included (hasta < 0: to the end).
void cerrar_rango(int desde, int hasta, int limite)
{
    if (hasta >= 0 && desde > hasta)
        return;
#if defined(SYS_close_range)
    if (::syscall(SYS_close_range, static_cast<unsigned>(desde),
                  hasta < 0 ? ~0U : static_cast<unsigned>(hasta), 0U) == 0)
        return;
#endif
    const int fin = hasta < 0 ? limite - 1 : hasta;
    for (int fd = desde; fd <= fin; ++fd)
        ::close(fd);
}

int limite_descriptores()
{
    rlimit limite{};
    if (::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY)
        return static_cast<int>(limite.rlim_cur);
    const long abiertos = ::sysconf(_SC_OPEN_MAX);
    return abiertos > 0 ? static_cast<int>(abiertos) : 65536;
}

bool crear_tubo(int tubo[2])
{
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    return ::pipe2(tubo, O_CLOEXEC) == 0;
#else
    if (::pipe(tubo) != 0)
        return false;
    ::fcntl(tubo[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(tubo[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

// Runs in the grandchild: leaves only the standard streams and the error
// pipe (closed by exec, which is how the parent learns that exec worked),
// starts the program with the signal state of a fresh process.
[[noreturn]] void ejecutar(const char *ruta, const char *carpeta, int tubo, int limite)
{
    if (tubo > 2) {
        cerrar_rango(3, tubo - 1, limite);
        cerrar_rango(tubo + 1, -1, limite);
    } else {
        cerrar_rango(3, -1, limite);
    }

    if (::chdir(carpeta) != 0)
        fallar(tubo);

    struct sigaction por_defecto {};
    por_defecto.sa_handler = SIG_DFL;
    for (int senal = 1; senal < NSIG; ++senal)
        ::sigaction(senal, &por_defecto, nullptr);
    sigset_t ninguna;
    sigemptyset(&ninguna);
    ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);

    char *const argumentos[] = {const_cast<char *>(ruta), nullptr};
    ::execv(ruta, argumentos);
    fallar(tubo);
}

} // namespace

bool iniciar_proceso_independiente(const QString &programa, const QString &carpeta_trabajo)
{
    const QByteArray ruta = QFile::encodeName(programa);
    const QByteArray carpeta = QFile::encodeName(carpeta_trabajo);
    if (ruta.isEmpty() || carpeta.isEmpty())
        return false;
    const int limite = limite_descriptores();

    int tubo[2];
    if (!crear_tubo(tubo))
        return false;

    const pid_t hijo = ::fork();
    if (hijo < 0) {
        ::close(tubo[0]);
        ::close(tubo[1]);
        return false;
    }
    if (hijo == 0) {
        // A session of its own takes the program out of the launcher's
        // process group and terminal; the second fork, whose parent exits at
        // once, hands it to init, so nothing waits for it or signals it.
        ::close(tubo[0]);
        if (::setsid() < 0)
            fallar(tubo[1]);
        const pid_t nieto = ::fork();
        if (nieto < 0)
            fallar(tubo[1]);
        if (nieto > 0)
            ::_exit(0);
        ejecutar(ruta.constData(), carpeta.constData(), tubo[1], limite);
    }

    ::close(tubo[1]);
    int estado = 0;
    while (::waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }

    // End of file without an error code: exec closed the pipe, the program
    // runs.
    int error = 0;
    ssize_t leidos;
    do {
        leidos = ::read(tubo[0], &error, sizeof error);
    } while (leidos < 0 && errno == EINTR);
    ::close(tubo[0]);
    return leidos == 0;
}

void aplicar_titlebar_oscuro(quintptr, bool)
{
    // The window manager draws the title bar here; nothing to colour.
}

void usar_consola_del_padre()
{
    // Standard output is already the terminal's or a redirection.
}

QString abrir_con_programa_asociado(const QString &ruta)
{
    // The desktop service (xdg-open on Linux) is started detached: it either
    // takes the request or cannot be started at all.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(ruta)))
        return QString();
    return QStringLiteral("No hay ningun programa del escritorio que abra este fichero");
}

QString direccion_local(const QString &carpeta, const QString &fichero, const QString &nombre)
{
    // A name with a "/" is the socket's whole path for Qt; the address holds
    // sizeof(sun_path) bytes, the final zero included.
    const QString ruta = QDir(QDir::cleanPath(carpeta)).absoluteFilePath(fichero);
    if (QFile::encodeName(ruta).size() < qsizetype(sizeof(sockaddr_un{}.sun_path)))
        return ruta;
    return nombre;
}

void ceder_primer_plano()
{
}

} // namespace lanzador::plataforma

namespace lanzador::plataforma {

QString leer_fichero_regular(const QString &ruta, QByteArray *contenido)
{
    contenido->clear();
    const QByteArray nombre = QFile::encodeName(ruta);
    // O_NOFOLLOW refuses a link at the path itself; O_NONBLOCK keeps a pipe
    // planted there from blocking the open.
    const int fd = ::open(nombre.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            return QStringLiteral("La ruta es un enlace, no un fichero");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    struct stat datos {};
    if (::fstat(fd, &datos) != 0) {
        const int error = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (!S_ISREG(datos.st_mode)) {
        ::close(fd);
        return QStringLiteral("La ruta no es un fichero normal");
    }

    QByteArray leido;
    leido.reserve(qsizetype(datos.st_size));
    char trozo[1 << 16];
    for (;;) {
        // Read straight into the reserved room while the file is as large as
        // it said; a file that grew meanwhile goes on through the buffer.
        const qsizetype libre = leido.capacity() - leido.size();
        ssize_t n;
        if (libre > 0) {
            const qsizetype antes = leido.size();
            leido.resize(antes + libre);
            n = ::read(fd, leido.data() + antes, size_t(libre));
            leido.resize(antes + (n > 0 ? n : 0));
        } else {
            n = ::read(fd, trozo, sizeof trozo);
            if (n > 0)
                leido.append(trozo, n);
        }
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return QString::fromLocal8Bit(std::strerror(error));
        }
    }
    ::close(fd);
    *contenido = std::move(leido);
    return QString();
}

bool terminar_proceso(qint64 pid)
{
    // 0 and negative numbers name process groups, never one process.
    if (pid <= 0 || pid != static_cast<qint64>(static_cast<pid_t>(pid)))
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

void devolver_memoria_libre()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

std::filesystem::path ruta_del_sistema(const QString &ruta)
{
    return std::filesystem::path(QFile::encodeName(ruta).toStdString());
}

ValorPolitica leer_politica(ColmenaPolitica, const QString &)
{
    return ValorPolitica{};
}

bool sesion_remota()
{
    return false;
}

} // namespace lanzador::plataforma
