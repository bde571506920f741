#pragma once

#include <QString>

class QWebEngineProfile;

namespace lanzador {

// The language of the fields' spelling; the engine loads the dictionary of
// the same name, IDIOMA_ORTOGRAFIA + ".bdic".
inline const QString IDIOMA_ORTOGRAFIA = QStringLiteral("es-ES");

// The folder in which the engine will find that dictionary, looked for as
// the engine does: QTWEBENGINE_DICTIONARIES_PATH alone when it is set;
// otherwise qtwebengine_dictionaries beside the executable, then in Qt's
// data folder. Empty when none holds it.
QString _carpeta_diccionarios();

// Spanish spell checking for every page of perfil, when the dictionary is
// there; without it the profile is left as it is (the engine would only
// complain). Answers whether it was turned on.
bool _activar_ortografia(QWebEngineProfile *perfil);

} // namespace lanzador
