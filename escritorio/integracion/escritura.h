#pragma once

#include <QByteArray>
#include <QString>

namespace lanzador {

// Writes datos to ruta, creating it or replacing what stands there, without
// ever writing through a link at ruta: the bytes go to a new file beside it,
// which then takes its name. On failure answers false with *error set to
// what went wrong, in Spanish, naming the file.
bool _escribir_sin_seguir_enlaces(const QString &ruta, const QByteArray &datos, QString *error);

} // namespace lanzador
