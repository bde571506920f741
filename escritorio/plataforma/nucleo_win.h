#pragma once

// The launcher's Windows calls, free of Qt so that they can be cross-compiled
// with mingw and run under Wine where no Qt for Windows exists. Wide strings
// in and out; plataforma_win.cpp converts from Qt types at the boundary.

#include <cstdint>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace lanzador::plataforma::nucleo {

// Starts `programa` (a full path) with the quoted path as its whole command
// line, so it sees no arguments, in `carpeta_trabajo`, inheriting no handles
// and with no creation flags. No handle is kept. True when the process was
// created.
bool iniciar_proceso_independiente(const std::wstring &programa,
                                   const std::wstring &carpeta_trabajo);

// Ends the process `pid` at once (TerminateProcess). True when it was
// opened for that and the system took the order; false when no such process
// exists or it may not be ended.
bool terminar_proceso(DWORD pid);

// The signature of DwmSetWindowAttribute.
using FijarAtributoVentana = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// Sets the title bar of `ventana` dark or light through `fijar`: attribute 20
// (Windows 10 2004 on), then 19 (the builds before) when 20 is refused.
// Returns how many calls it made: 1 when 20 was taken, 2 otherwise.
int fijar_titlebar_oscuro(FijarAtributoVentana fijar, HWND ventana, bool oscuro);

// The same with DwmSetWindowAttribute loaded from dwmapi.dll at run time, so
// the program starts where it is missing. Returns the calls made; 0 when the
// handle is 0 or the library or the function is missing.
int aplicar_titlebar_oscuro(std::uintptr_t hwnd, bool oscuro);

// Win32 error code for a failure value of ShellExecuteW (0 to 32), whose
// SE_ERR_ codes are not all Win32 codes.
DWORD error_de_shellexecute(INT_PTR resultado);

// The system's one-line text for a Win32 error code.
std::wstring texto_de_error(DWORD codigo);

// Opens `ruta` (native separators) with the program associated with its type
// (the shell's default verb), without waiting for it. Empty text when the
// shell took the request; otherwise the system's text for the failure.
std::wstring abrir_con_programa_asociado(const std::wstring &ruta);

// The command line that has Explorer (`explorador`, a full path) show `ruta`
// selected in its folder: both quoted, the path after "/select,". Empty when
// the path holds a quote, which no Windows name may and which would end the
// quoting early.
std::wstring linea_mostrar_en_carpeta(const std::wstring &explorador, const std::wstring &ruta);

// Starts `explorador` with that command line for the full path of `ruta`,
// without a shell and without waiting for it. Empty text when it started;
// otherwise the system's text for the failure (a file that is not there is
// not passed on, since Explorer would open some other folder instead).
std::wstring mostrar_en_carpeta_con(const std::wstring &explorador, const std::wstring &ruta);

// The same with the system's Explorer, in the Windows folder.
std::wstring mostrar_en_carpeta(const std::wstring &ruta);

// Reads the whole file at `ruta` into `contenido`, only when the path itself
// names a regular file: a symbolic link, junction or other reparse point is
// refused, never followed, and so is a folder, pipe or device. Empty text on
// success; otherwise a one-line description, and `contenido` is left empty.
std::wstring leer_fichero_regular(const std::wstring &ruta, std::string &contenido);

// Lets any process take the foreground next (the running launcher, when a
// second start hands over to it). True when the system agreed.
bool ceder_primer_plano();

// The launcher is a GUI program: started from a console its lines go nowhere.
// When standard output is not redirected (no valid handle) and the parent
// process has a console, attaches to that console and points stdout and
// stderr at it. Otherwise changes nothing. True when it attached.
bool usar_consola_del_padre();

// One value of a policy key, as the registry holds it.
struct ValorPolitica {
    enum class Tipo {
        Ausente,   // no key or no value of that name
        Texto,     // REG_SZ, in `texto` (without its terminating nulls)
        Numero,    // REG_DWORD, in `numero`
        OtroTipo,  // any other type, named in `tipo_registro`
        Ilegible,  // the registry refused the read: `error` holds the code
    };
    Tipo tipo = Tipo::Ausente;
    std::wstring texto;
    DWORD numero = 0;
    DWORD tipo_registro = REG_NONE;
    LONG error = ERROR_SUCCESS;
};

// Reads the value `nombre` of the key `clave` under `raiz` (RegGetValueW),
// never expanding anything and never failing for a value that changes
// between asking its size and reading it.
ValorPolitica leer_valor_politica(HKEY raiz, const std::wstring &clave, const std::wstring &nombre);

// Whether this process runs in a Remote Desktop (terminal server) session.
bool sesion_remota();

// ---- crash report ----

// A crash writes its minidump under this name in the report folder; the
// next start gives it its final name, lanzador-<local date and time>.dmp.
inline const wchar_t *const INFORME_PENDIENTE = L"informe_pendiente.dmp";
// Minidumps kept in the folder, this session's included.
inline constexpr int INFORMES_MAXIMOS = 5;

// From now on an exception that nothing handles writes a minidump of this
// process to `carpeta`\INFORME_PENDIENTE (when the folder exists by then),
// then goes on to the filter that was in place, or to the system's own
// handling. Everything the filter needs is made here: dbghelp.dll is loaded
// now, from the system folder only, and the path is built now. True when the
// filter is in place.
bool instalar_informe_de_fallo(const std::wstring &carpeta);

// The minidump that a crash of an earlier session left in `carpeta`, under
// its final name; empty when there is none (or it could not be renamed, and
// then it waits for the next start). Afterwards the oldest lanzador-*.dmp are
// removed so that, with room for one more, at most INFORMES_MAXIMOS remain.
std::wstring recoger_informe_de_fallo(const std::wstring &carpeta);

} // namespace lanzador::plataforma::nucleo
