#pragma once

#include "arranque/diccionarios.h"

#include <QString>

class QWebEngineProfile;

namespace lanzador {

// Spanish spell checking for every page of perfil, when the dictionary is
// there; without it the profile is left as it is (the engine would only
// complain). Answers whether it was turned on.
bool _activar_ortografia(QWebEngineProfile *perfil);

} // namespace lanzador
