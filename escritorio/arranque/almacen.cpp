#include "arranque/almacen.h"

#include "arranque/escritura.h"
#include "arranque/globales.h"
#include "arranque/registro.h"
#include "plataforma/plataforma.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace lanzador {

namespace {

namespace fs = std::filesystem;

void eliminar(const fs::path &ruta)
{
    std::error_code error;
    // symlink_status: a link is never taken for the folder it points to.
    if (fs::symlink_status(ruta, error).type() == fs::file_type::directory) {
        for (fs::directory_iterator it(ruta, error), fin; !error && it != fin; it.increment(error))
            eliminar(it->path());
    }
    fs::remove(ruta, error);
}

// The marker's text, trimmed; empty when it is missing, unreadable or not
// UTF-8 (an empty marker never equals an epoch either).
QString leer_marca(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return QString();
    // A byte-order mark is read as the character it is, so "\uFEFF1" is not "1".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString texto = utf8.decode(bytes);
    if (utf8.hasError())
        return QString();
    return texto.trimmed();
}

} // namespace

void _eliminar_sin_seguir_enlaces(const QString &ruta)
{
    if (!ruta.isEmpty())
        eliminar(plataforma::ruta_del_sistema(QDir(ruta).absolutePath()));
}

void _purgar_cache_si_toca(const QString &almacen)
{
    const QDir dir(almacen);
    const QString epoch = QString::number(CACHE_EPOCH);
    if (leer_marca(dir.filePath(MARCA_EPOCH)) == epoch)
        return;

    _eliminar_sin_seguir_enlaces(dir.filePath(CARPETA_DATOS));
    _eliminar_sin_seguir_enlaces(dir.filePath(CARPETA_CACHE));
    _consola(QStringLiteral("Cache purgada (epoch %1)").arg(epoch));

    // Whole or not at all, so a full disk leaves no empty marker behind;
    // without a marker the next start purges again, and the log says why.
    QString fallo;
    if (!QDir().mkpath(almacen))
        fallo = QStringLiteral("No se ha podido crear la carpeta %1.").arg(QDir::toNativeSeparators(almacen));
    else if (_escribir_sin_seguir_enlaces(dir.filePath(MARCA_EPOCH), epoch.toUtf8(), &fallo))
        return;
    qCWarning(registro_cat).noquote() << "Marca de la cache sin guardar, el proximo arranque purgara otra vez:" << fallo;
}

} // namespace lanzador
