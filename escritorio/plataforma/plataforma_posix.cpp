#include "plataforma/plataforma.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QFile>
#include <QFileInfo>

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

QString mostrar_en_carpeta(const QString &ruta)
{
    // No desktop service here selects a file: its folder is opened.
    const QFileInfo fichero(ruta);
    if (!fichero.exists())
        return QStringLiteral("El fichero ya no esta en su carpeta");
    return abrir_con_programa_asociado(fichero.absolutePath());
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

// ---- crash report ----

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <climits>
#include <ctime>

namespace lanzador::plataforma {

namespace {

// Written by the signal handler beside the log: the next start learns from
// it that the session before it crashed.
const QString MARCA_FALLO = QStringLiteral("informe_pendiente");

constexpr int SENALES_DE_FALLO[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int NUMERO_SENALES = int(sizeof SENALES_DE_FALLO / sizeof SENALES_DE_FALLO[0]);

// What the handler needs, made at install time. Two of them, so that an
// install that comes again never rewrites the one a crashing thread reads.
struct DatosFallo {
    char registro[PATH_MAX];
    char marca[PATH_MAX];
    long desfase_s = 0;   // local time from UTC, for the line's date
};
DatosFallo datos_fallo[2];
std::atomic<DatosFallo *> datos_vigentes{nullptr};
struct sigaction acciones_anteriores[NUMERO_SENALES];
std::atomic_flag fallo_en_curso = ATOMIC_FLAG_INIT;
// A stack overflow leaves no stack to run the handler on.
alignas(16) char pila_alternativa[64 * 1024];

// Everything below runs inside the handler: only async-signal-safe calls,
// no allocation, no locks, no stdio, no Qt.

const char *nombre_senal(int senal)
{
    switch (senal) {
    case SIGSEGV:
        return "SIGSEGV (acceso a memoria no valido)";
    case SIGBUS:
        return "SIGBUS (error de bus)";
    case SIGILL:
        return "SIGILL (instruccion no valida)";
    case SIGFPE:
        return "SIGFPE (error aritmetico)";
    case SIGABRT:
        return "SIGABRT (abortado)";
    }
    return "desconocida";
}

char *poner(char *p, const char *fin, const char *texto)
{
    while (*texto && p < fin)
        *p++ = *texto++;
    return p;
}

char *poner_numero(char *p, const char *fin, long valor, int cifras)
{
    char cifra[20];
    int n = 0;
    do {
        cifra[n++] = char('0' + valor % 10);
        valor /= 10;
    } while (valor > 0 && n < 20);
    while (n < cifras && n < 20)
        cifra[n++] = '0';
    while (n > 0 && p < fin)
        *p++ = cifra[--n];
    return p;
}

// The date and time as the log writes them, "yyyy-MM-dd HH:mm:ss.zzz".
char *poner_fecha(char *p, const char *fin, long desfase_s)
{
    timespec ahora{};
    ::clock_gettime(CLOCK_REALTIME, &ahora);
    const long long segundos = static_cast<long long>(ahora.tv_sec) + desfase_s;
    long long dias = segundos / 86400;
    long long resto = segundos % 86400;
    if (resto < 0) {
        resto += 86400;
        --dias;
    }
    // Days since 1970-01-01 to a civil date (H. Hinnant's algorithm).
    const long long z = dias + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long dia = doy - (153 * mp + 2) / 5 + 1;
    const long long mes = mp < 10 ? mp + 3 : mp - 9;
    const long long anio = yoe + era * 400 + (mes <= 2 ? 1 : 0);
    p = poner_numero(p, fin, long(anio), 4);
    p = poner(p, fin, "-");
    p = poner_numero(p, fin, long(mes), 2);
    p = poner(p, fin, "-");
    p = poner_numero(p, fin, long(dia), 2);
    p = poner(p, fin, " ");
    p = poner_numero(p, fin, long(resto / 3600), 2);
    p = poner(p, fin, ":");
    p = poner_numero(p, fin, long(resto / 60 % 60), 2);
    p = poner(p, fin, ":");
    p = poner_numero(p, fin, long(resto % 60), 2);
    p = poner(p, fin, ".");
    return poner_numero(p, fin, long(ahora.tv_nsec / 1000000), 3);
}

void escribir_en(const char *ruta, int banderas, mode_t modo, const char *texto, size_t largo)
{
    const int fd = ::open(ruta, banderas | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, modo);
    if (fd < 0)
        return;
    while (largo > 0) {
        const ssize_t escritos = ::write(fd, texto, largo);
        if (escritos < 0 && errno == EINTR)
            continue;
        if (escritos <= 0)
            break;
        texto += escritos;
        largo -= size_t(escritos);
    }
    ::close(fd);
}

void manejador_de_fallo(int senal, siginfo_t *, void *)
{
    const int error_antes = errno;
    // One line, from the first thread that gets here.
    const DatosFallo *datos = datos_vigentes.load();
    if (datos && !fallo_en_curso.test_and_set()) {
        char linea[256];
        const char *fin = linea + sizeof linea - 1;
        char *p = poner_fecha(linea, fin, datos->desfase_s);
        p = poner(p, fin, " ERROR lanzador.registro: Cierre inesperado por la senal ");
        p = poner(p, fin, nombre_senal(senal));
        *p++ = '\n';
        const size_t largo = size_t(p - linea);
        escribir_en(datos->registro, O_APPEND, 0666, linea, largo);
        escribir_en(datos->marca, O_TRUNC, 0600, linea, largo);
    }
    // What was there before takes over: the system's default in the
    // launcher (the engine installs no handler of its own in this process),
    // a sanitizer's or a debugger's where one came first. The signal,
    // raised again, reaches it once this handler returns, so the process
    // still ends by it (core dump, exit status).
    for (int i = 0; i < NUMERO_SENALES; ++i) {
        if (SENALES_DE_FALLO[i] != senal)
            continue;
        struct sigaction anterior = acciones_anteriores[i];
        if (!(anterior.sa_flags & SA_SIGINFO) && anterior.sa_handler == SIG_IGN)
            anterior.sa_handler = SIG_DFL;
        ::sigaction(senal, &anterior, nullptr);
    }
    errno = error_antes;
    ::raise(senal);
}

bool copiar_ruta(char (&destino)[PATH_MAX], const QString &ruta)
{
    const QByteArray bytes = QFile::encodeName(ruta);
    if (bytes.isEmpty() || bytes.size() >= PATH_MAX)
        return false;
    std::memcpy(destino, bytes.constData(), size_t(bytes.size()));
    destino[bytes.size()] = '\0';
    return true;
}

} // namespace

void instalar_informe_de_fallo(const QString &carpeta, const QString &registro)
{
    DatosFallo *libres = datos_vigentes.load() == &datos_fallo[0] ? &datos_fallo[1] : &datos_fallo[0];
    if (!copiar_ruta(libres->registro, registro)
        || !copiar_ruta(libres->marca, QDir(carpeta).filePath(MARCA_FALLO)))
        return;
    libres->desfase_s = QDateTime::currentDateTime().offsetFromUtc();
    datos_vigentes.store(libres);

    stack_t pila{};
    if (::sigaltstack(nullptr, &pila) == 0 && (pila.ss_flags & SS_DISABLE)) {
        pila.ss_sp = pila_alternativa;
        pila.ss_size = sizeof pila_alternativa;
        pila.ss_flags = 0;
        ::sigaltstack(&pila, nullptr);
    }

    struct sigaction propia {};
    propia.sa_sigaction = manejador_de_fallo;
    propia.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&propia.sa_mask);
    for (int i = 0; i < NUMERO_SENALES; ++i) {
        struct sigaction actual {};
        if (::sigaction(SENALES_DE_FALLO[i], nullptr, &actual) != 0)
            continue;
        if ((actual.sa_flags & SA_SIGINFO) && actual.sa_sigaction == manejador_de_fallo)
            continue;
        acciones_anteriores[i] = actual;
        ::sigaction(SENALES_DE_FALLO[i], &propia, nullptr);
    }
}

QString recoger_informe_de_fallo(const QString &carpeta, const QString &registro)
{
    // Removed first: a mark that cannot go would otherwise be told at every
    // start.
    const QString marca = QDir(carpeta).filePath(MARCA_FALLO);
    if (!QFileInfo(marca).isFile() || !QFile::remove(marca))
        return QString();
    return QDir::toNativeSeparators(registro);
}

} // namespace lanzador::plataforma
