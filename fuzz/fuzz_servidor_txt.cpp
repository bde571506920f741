// servidor.txt as any bytes a user or an editor may leave in it: the reader,
// then the check and normalisation that start-up applies to its line.
#include "arranque/configuracion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lanzador;

namespace {

QTemporaryDir *carpeta = nullptr;

void exigir(bool condicion)
{
    if (!condicion)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed when possible: the file is written at every run.
    carpeta = QDir(QStringLiteral("/dev/shm")).exists()
                  ? new QTemporaryDir(QStringLiteral("/dev/shm/fuzz_servidor_XXXXXX"))
                  : new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    Ubicacion u;
    u.empaquetado = true;
    u.carpeta_ejecutable = carpeta->path();
    u.carpeta_propia = carpeta->path() + QStringLiteral("/_internal");
    {
        QFile f(carpeta->filePath(QStringLiteral("servidor.txt")));
        exigir(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(datos), qint64(largo));
    }

    const auto linea = _leer_servidor_txt(u);
    if (!linea)
        return 0;
    // The line handed on is trimmed, not blank and not a comment.
    exigir(!linea->isEmpty() && *linea == linea->trimmed() && !linea->startsWith(QLatin1Char('#')));
    if (!_validar_url(*linea))
        return 0;
    // What becomes the server address: http(s)://, a host, never a trailing slash, and
    // still an address the check accepts.
    const QString servidor = _normalizar_url(*linea);
    exigir(servidor.startsWith(QLatin1String("http://")) || servidor.startsWith(QLatin1String("https://")));
    exigir(!servidor.endsWith(QLatin1Char('/')));
    exigir(_validar_url(servidor));
    return 0;
}
