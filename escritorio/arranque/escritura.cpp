#include "arranque/escritura.h"

#include "plataforma/plataforma.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace lanzador {

bool _escribir_sin_seguir_enlaces(const QString &ruta, const QByteArray &datos, QString *error)
{
    const QFileInfo destino(ruta);
    // Created with a fresh random name (O_EXCL), so nothing planted can stand
    // there; a name made from ruta's would be longer than the longest one
    // the file system takes while ruta's still fits.
    QTemporaryFile temporal(destino.absolutePath() + QStringLiteral("/talvora_XXXXXX.tmp"));
    if (!temporal.open()) {
        *error = QStringLiteral("No se ha podido crear un archivo en %1: %2.")
                     .arg(QDir::toNativeSeparators(destino.absolutePath()), temporal.errorString());
        return false;
    }
    if (temporal.write(datos) != datos.size() || !temporal.flush()) {
        *error = QStringLiteral("No se ha podido escribir %1: %2.")
                     .arg(QDir::toNativeSeparators(ruta), temporal.errorString());
        return false;
    }
    temporal.close();

    // A rename replaces whatever entry has the name, a link included,
    // instead of writing into what the link points at.
    std::error_code codigo;
    std::filesystem::rename(plataforma::ruta_del_sistema(temporal.fileName()),
                            plataforma::ruta_del_sistema(destino.absoluteFilePath()), codigo);
    if (codigo) {
        *error = QStringLiteral("No se ha podido escribir %1: %2.")
                     .arg(QDir::toNativeSeparators(ruta), QString::fromLocal8Bit(codigo.message()).simplified());
        return false;
    }
    temporal.setAutoRemove(false);
    return true;
}

} // namespace lanzador
