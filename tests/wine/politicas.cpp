// The Windows core reading the launcher's policy key (RegGetValueW), built
// with mingw and run under Wine by politicas.sh, which writes the values
// with `reg add`. "politicas.exe vacia": before the key exists;
// "politicas.exe valores LENGTH": after. Exit code 0 when every check passed.

#include "plataforma/nombres_politicas.h"
#include "plataforma/nucleo_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nucleo = lanzador::plataforma::nucleo;
namespace politicas = lanzador::politicas;
using Tipo = nucleo::ValorPolitica::Tipo;

namespace {

// Shared tally of failed checks: a failure adds one and the run goes on, so a single run reports
// every mismatch before main turns the count into the exit code.
int fallos = 0;

void comprobar(bool condicion, const char *que)
{
    std::printf("%s: %s\n", condicion ? "ok" : "FALLO", que);
    // Redirected stdout may be fully buffered; flushing here keeps the results already printed if
    // a later registry call crashes the process.
    std::fflush(stdout);
    if (!condicion)
        ++fallos;
}

nucleo::ValorPolitica maquina(const wchar_t *nombre)
{
    return nucleo::leer_valor_politica(HKEY_LOCAL_MACHINE, politicas::CLAVE, nombre);
}

nucleo::ValorPolitica usuario(const wchar_t *nombre)
{
    return nucleo::leer_valor_politica(HKEY_CURRENT_USER, politicas::CLAVE, nombre);
}

// Needs a registry where none of the four names has a value in either root: one leftover value
// makes its check fail.
void sin_clave()
{
    for (const wchar_t *nombre : {politicas::SERVIDOR, politicas::HERRAMIENTAS_DESARROLLO,
                                  politicas::RENDERIZADO_SOFTWARE, politicas::BORRAR_DATOS_PERMITIDO}) {
        comprobar(maquina(nombre).tipo == Tipo::Ausente, "sin clave en HKLM: ausente");
        comprobar(usuario(nombre).tipo == Tipo::Ausente, "sin clave en HKCU: ausente");
    }
    comprobar(!nucleo::sesion_remota(), "Wine no es una sesion remota");
}

// Needs the values written beforehand. largo is the expected length of "Larga" in wchar_t units,
// without the terminator.
void con_valores(size_t largo)
{
    const nucleo::ValorPolitica servidor_m = maquina(politicas::SERVIDOR);
    // The comparison counts length too: the URL has 20 characters, so a terminator kept inside the
    // string would make 21 and fail.
    comprobar(servidor_m.tipo == Tipo::Texto && servidor_m.texto == L"http://10.0.0.5:5000",
              "REG_SZ de HKLM, sin su nulo final");
    const nucleo::ValorPolitica servidor_u = usuario(politicas::SERVIDOR);
    comprobar(servidor_u.tipo == Tipo::Texto && servidor_u.texto == L"http://usuario.local:5000",
              "el mismo nombre en HKCU se lee aparte, con su propio valor");

    const nucleo::ValorPolitica render_m = maquina(politicas::RENDERIZADO_SOFTWARE);
    comprobar(render_m.tipo == Tipo::Numero && render_m.numero == 1, "REG_DWORD de HKLM");
    const nucleo::ValorPolitica render_u = usuario(politicas::RENDERIZADO_SOFTWARE);
    // All 32 bits set, 4294967295: a read that clamped to the signed maximum or dropped high bits
    // would not match.
    comprobar(render_u.tipo == Tipo::Numero && render_u.numero == 0xFFFFFFFFu,
              "REG_DWORD de HKCU, entero y sin signo");

    const nucleo::ValorPolitica texto_por_numero = maquina(politicas::HERRAMIENTAS_DESARROLLO);
    // The stored registry type decides the result, not the content, so digits in a string are not
    // converted.
    comprobar(texto_por_numero.tipo == Tipo::Texto && texto_por_numero.texto == L"1",
              "un \"1\" REG_SZ sigue siendo texto, no un numero");
    const nucleo::ValorPolitica binario = maquina(politicas::BORRAR_DATOS_PERMITIDO);
    comprobar(binario.tipo == Tipo::OtroTipo && binario.tipo_registro == REG_BINARY, "REG_BINARY: otro tipo");
    const nucleo::ValorPolitica expandible = usuario(politicas::HERRAMIENTAS_DESARROLLO);
    // RegGetValueW expands these strings and reports REG_SZ unless told not to, so seeing the
    // original type here shows that no expansion took place.
    comprobar(expandible.tipo == Tipo::OtroTipo && expandible.tipo_registro == REG_EXPAND_SZ,
              "REG_EXPAND_SZ: otro tipo, sin expandir");
    const nucleo::ValorPolitica multiple = usuario(politicas::BORRAR_DATOS_PERMITIDO);
    comprobar(multiple.tipo == Tipo::OtroTipo && multiple.tipo_registro == REG_MULTI_SZ,
              "REG_MULTI_SZ: otro tipo");

    const nucleo::ValorPolitica vacia = maquina(L"Vacia");
    // A value that exists but is empty must stay distinct from Ausente.
    comprobar(vacia.tipo == Tipo::Texto && vacia.texto.empty(), "REG_SZ vacio: texto vacio");
    const nucleo::ValorPolitica larga = maquina(L"Larga");
    // A read cut off at a fixed buffer size would fail the length comparison.
    comprobar(larga.tipo == Tipo::Texto && larga.texto.size() == largo
                  && larga.texto.compare(0, 7, L"http://") == 0,
              "REG_SZ largo, entero");

    // A missing value inside an existing key and a missing key both give Ausente, so callers need
    // not tell them apart.
    comprobar(maquina(L"NoExiste").tipo == Tipo::Ausente, "valor que falta en la clave: ausente");
    comprobar(nucleo::leer_valor_politica(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\NOVARRA\\NOEXISTE",
                                          politicas::SERVIDOR)
                      .tipo
                  == Tipo::Ausente,
              "clave que falta: ausente");
}

} // namespace

int main(int argc, char **argv)
{
    // argc is tested before argv is read. Wrong usage counts as a failed check, so a run that
    // tested nothing exits with 1. A non-numeric length parses as 0, which "Larga" cannot satisfy
    // along with its prefix.
    if (argc >= 2 && std::strcmp(argv[1], "vacia") == 0)
        sin_clave();
    else if (argc >= 3 && std::strcmp(argv[1], "valores") == 0)
        con_valores(static_cast<size_t>(std::strtoul(argv[2], nullptr, 10)));
    else
        comprobar(false, "uso: politicas.exe vacia | valores LARGO");
    return fallos == 0 ? 0 : 1;
}
