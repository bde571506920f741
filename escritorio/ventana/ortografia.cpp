/*
 * Sets a profile's spell-check language, then its switch, once a dictionary folder is found.
 */
#include "ventana/ortografia.h"

#include <QWebEngineProfile>

namespace lanzador {

bool _activar_ortografia(QWebEngineProfile *perfil)
{
    // A null profile also answers false, before any folder lookup.
    if (!perfil || _carpeta_diccionarios().isEmpty())
        return false;
    perfil->setSpellCheckLanguages({IDIOMA_ORTOGRAFIA});
    perfil->setSpellCheckEnabled(true);
    return true;
}

} // namespace lanzador
