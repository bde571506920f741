// The engine's library exports this alone; the executable finds it by name.
#include "ventana/entrada.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT QObject *lanzador_abrir_ventana_1(const lanzador::Ajustes &ajustes, QWidget **ventana)
{
    return lanzador::_abrir_ventana(ajustes, ventana);
}

static_assert(std::is_same_v<decltype(&lanzador_abrir_ventana_1), lanzador::AbrirVentana>,
              "la entrada exportada y la que busca el ejecutable deben coincidir");
