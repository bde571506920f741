#pragma once

// The names of the launcher's Group Policy settings, in one place: the
// Windows core reads them, the start-up interprets them, and the test of the
// administrative templates (windows/politicas/) checks the templates write
// them. Free of Qt and of <windows.h>, so every one of those can include it.

namespace lanzador::politicas {

// Under HKEY_LOCAL_MACHINE first, then HKEY_CURRENT_USER: a machine value wins.
inline constexpr const wchar_t *CLAVE = L"SOFTWARE\\Policies\\NOVARRA\\KELDOR";

// REG_SZ: the server's address, in place of servidor.txt.
inline constexpr const wchar_t *SERVIDOR = L"Servidor";
// REG_DWORD 0 or 1: the engine's developer tools.
inline constexpr const wchar_t *HERRAMIENTAS_DESARROLLO = L"HerramientasDesarrollo";
// REG_DWORD 0 never, 1 always, 2 inside a remote session.
inline constexpr const wchar_t *RENDERIZADO_SOFTWARE = L"RenderizadoSoftware";
// REG_DWORD 0 or 1: whether the user may clear the stored web data.
inline constexpr const wchar_t *BORRAR_DATOS_PERMITIDO = L"BorrarDatosPermitido";

} // namespace lanzador::politicas
