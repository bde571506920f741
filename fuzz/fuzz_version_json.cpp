// version.json as any bytes: the reader and the text the splash shows.
#include "arranque/configuracion.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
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
    carpeta = QDir(QStringLiteral("/dev/shm")).exists()
                  ? new QTemporaryDir(QStringLiteral("/dev/shm/fuzz_version_XXXXXX"))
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
        QFile f(carpeta->filePath(QStringLiteral("version.json")));
        exigir(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(datos), qint64(largo));
    }

    const QJsonObject objeto = _leer_version_json(u);
    // Whatever the file holds, the reader answers an object with a version.
    exigir(objeto.contains(QStringLiteral("version")));
    const QString version = _texto_version(objeto);
    const QJsonValue valor = objeto.value(QStringLiteral("version"));
    if (!valor.isString() && !valor.isDouble())
        exigir(version == QLatin1String("dev"));
    return 0;
}
