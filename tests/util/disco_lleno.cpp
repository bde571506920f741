#include "util/disco_lleno.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace lanzador::pruebas {

namespace {

const QString RELLENO = QStringLiteral("relleno");

#if defined(Q_OS_LINUX)

QString _error(const char *que)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(que), QString::fromLocal8Bit(std::strerror(errno)));
}

// Entered before main(), while the process has one thread: a mount
// namespace taken later would be the calling thread's alone. Mounts do not
// propagate back to where the process came from.
const QString _SIN_NAMESPACE = [] {
    if (::geteuid() != 0)
        return QStringLiteral("montar un disco lleno de prueba necesita root");
    if (::unshare(CLONE_NEWNS) != 0)
        return _error("unshare(CLONE_NEWNS)");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return QString();
    // Inside a chroot "/" may be no mount point; then nothing may be shared.
    QFile montajes(QStringLiteral("/proc/self/mountinfo"));
    if (!montajes.open(QIODevice::ReadOnly))
        return _error("mount --make-rprivate /");
    if (montajes.readAll().contains(" shared:"))
        return QStringLiteral("no se puede hacer privado el espacio de montajes de la prueba");
    return QString();
}();

#endif

} // namespace

DiscoLleno::DiscoLleno()
{
#if defined(Q_OS_LINUX)
    m_razon = _SIN_NAMESPACE;
    if (!m_razon.isEmpty())
        return;
    if (!m_punto.isValid()) {
        m_razon = QStringLiteral("sin carpeta temporal para montar");
        return;
    }
    const QByteArray punto = QFile::encodeName(m_punto.path());
    if (::mount("lanzador-lleno", punto.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0) {
        m_razon = _error("mount -t tmpfs");
        return;
    }
    m_montado = true;
#else
    m_razon = QStringLiteral("el disco lleno de prueba solo se monta en Linux");
#endif
}

DiscoLleno::~DiscoLleno()
{
#if defined(Q_OS_LINUX)
    if (m_montado)
        ::umount2(QFile::encodeName(m_punto.path()).constData(), MNT_DETACH);
#endif
}

bool DiscoLleno::llenar()
{
#if defined(Q_OS_LINUX)
    if (!m_montado)
        return false;
    const QByteArray fichero = QFile::encodeName(QDir(ruta()).filePath(RELLENO));
    const int fd = ::open(fichero.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray bloque(4096, 'x');
    // Blocks while they fit, then single bytes for the last partial page.
    while (::write(fd, bloque.constData(), bloque.size()) > 0) {
    }
    while (::write(fd, bloque.constData(), 1) > 0) {
    }
    const bool lleno = errno == ENOSPC;
    ::close(fd);
    return lleno;
#else
    return false;
#endif
}

void DiscoLleno::vaciar()
{
    QFile::remove(QDir(ruta()).filePath(RELLENO));
}

} // namespace lanzador::pruebas
