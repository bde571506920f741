#pragma once

#include <QByteArray>
#include <QString>

namespace lanzador {

// Writes datos to ruta, creating it or replacing what stands there, without
// ever writing through a link at ruta: the bytes go to a new file beside it,
// which then takes its name. That file's name is short whatever ruta's is,
// so every name the folder takes can be written. Whole or not at all: when
// anything fails (a full disk included) what stood at ruta stays as it was,
// no file is left beside it, and the answer is false with *error set to
// what went wrong, in Spanish, naming the file.
bool _escribir_sin_seguir_enlaces(const QString &ruta, const QByteArray &datos, QString *error);

} // namespace lanzador
