// The menu document the dashboard leaves in the page, as any text, turned
// into the model the menu bar is built from.
#include "ventana/menu.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace lanzador;

namespace {

void exigir(bool condicion)
{
    if (!condicion)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    const QByteArray json(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const ModeloMenu modelo = _modelo_menu(json);
    // Only a document that is a menu gives areas.
    if (modelo.lectura != ModeloMenu::Menu)
        exigir(modelo.areas.isEmpty());
    for (const AreaMenu &area : modelo.areas) {
        for (const EntradaMenu &entrada : area.entradas) {
            if (entrada.tipo != EntradaMenu::Submenu)
                exigir(entrada.opciones.isEmpty());
            (void)entrada.item.texto();
            (void)_peticion_icono(entrada.item.icon);
            (void)_color_hex(entrada.item.color);
        }
    }
    return 0;
}
