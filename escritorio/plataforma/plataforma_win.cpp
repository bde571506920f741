#include "plataforma/plataforma.h"

#include <QDir>

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace lanzador::plataforma {

bool iniciar_proceso_independiente(const QString &programa, const QString &carpeta_trabajo)
{
    const std::wstring ruta = QDir::toNativeSeparators(programa).toStdWString();
    const std::wstring carpeta = QDir::toNativeSeparators(carpeta_trabajo).toStdWString();
    if (ruta.empty() || carpeta.empty())
        return false;

    // The quoted path is the whole command line, so the program sees no
    // arguments. CreateProcessW may write into it: it needs its own buffer.
    const std::wstring texto = L"\"" + ruta + L"\"";
    std::vector<wchar_t> linea(texto.begin(), texto.end());
    linea.push_back(L'\0');

    STARTUPINFOW inicio{};
    inicio.cb = static_cast<DWORD>(sizeof inicio);
    PROCESS_INFORMATION proceso{};
    // No inherited handles and no creation flags: the system decides about
    // its console and window, as if it had been opened from Explorer.
    const BOOL creado = ::CreateProcessW(ruta.c_str(), linea.data(), nullptr, nullptr,
                                         FALSE, 0, nullptr, carpeta.c_str(), &inicio, &proceso);
    if (!creado)
        return false;
    // Nothing waits for the server or stops it.
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return true;
}

} // namespace lanzador::plataforma
