#pragma once

#include "arranque/ajustes.h"

#include <memory>

class QWebEngineProfile;

namespace lanzador {

// The one web profile of a run, on the storage folder of the settings: a
// session that starts empty at every start, permissions asked afresh every
// time, PDFs shown in the engine's viewer, windows that scripts may open, and
// Spanish spell checking where the dictionary is installed.
// Made before the main window and destroyed after it: every page of the
// window is made on it and must be gone before it goes.
std::unique_ptr<QWebEngineProfile> _crear_perfil(const Ajustes &ajustes);

} // namespace lanzador
