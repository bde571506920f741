#include "lanzador/motor.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace lanzador {

AbrirVentana _cargar_motor(const QString &carpeta, QString *motivo)
{
    const QString ruta = QDir(carpeta).absoluteFilePath(FICHERO_MOTOR);
    // Without the file QLibrary would try other names and say something vaguer.
    if (!QFileInfo(ruta).isFile()) {
        if (motivo)
            *motivo = QStringLiteral("No existe el fichero %1").arg(QDir::toNativeSeparators(ruta));
        return nullptr;
    }
    QLibrary biblioteca(ruta);
    if (!biblioteca.load()) {
        if (motivo)
            *motivo = biblioteca.errorString();
        return nullptr;
    }
    // Not unloaded when `biblioteca` goes: QLibrary keeps it for the process.
    const auto abrir = reinterpret_cast<AbrirVentana>(biblioteca.resolve(ENTRADA_MOTOR));
    if (!abrir && motivo)
        *motivo = QStringLiteral("%1 no es de esta version del programa (le falta %2)")
                      .arg(QDir::toNativeSeparators(ruta), QLatin1String(ENTRADA_MOTOR));
    return abrir;
}

QString _texto_motor_no_cargado(const QString &motivo)
{
    return QStringList{
        QStringLiteral("No se puede cargar %1, que el programa necesita para abrir su ventana.").arg(FICHERO_MOTOR),
        QString(),
        motivo,
        QString(),
        QStringLiteral("Vuelva a instalar KELDOR."),
    }.join(QLatin1Char('\n'));
}

} // namespace lanzador
