#pragma once

// Where the engine finds the spelling dictionary. Only files and the
// environment: the start-up settles it before the engine is loaded.

#include "arranque/configuracion.h"

#include <QString>

#include <optional>

namespace lanzador {

// The language of the fields' spelling; the engine loads the dictionary of
// the same name, IDIOMA_ORTOGRAFIA + ".bdic".
inline const QString IDIOMA_ORTOGRAFIA = QStringLiteral("es-ES");

// The folder in which the engine will find that dictionary, looked for as
// upstream Qt's engine does: QTWEBENGINE_DICTIONARIES_PATH alone when it is
// set (the launcher sets it to its own folder, see below); otherwise
// qtwebengine_dictionaries beside the executable, then in Qt's data folder.
// Empty when none holds it.
QString _carpeta_diccionarios();

// The dictionaries this copy of the launcher carries: the folder
// qtwebengine_dictionaries beside its executable (in both layouts), when it
// holds the dictionary.
std::optional<QString> _diccionarios_propios(const Ubicacion &u);

// Points the engine at the launcher's own dictionaries through
// QTWEBENGINE_DICTIONARIES_PATH, unless the variable already names a folder
// that holds the dictionary, or the launcher carries none. Must run before
// the engine starts: it reads the variable once. Answers whether it set it.
bool _fijar_diccionarios_motor(const Ubicacion &u);

} // namespace lanzador
