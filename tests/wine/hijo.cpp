// Started by the Wine test of the Windows core. It takes no arguments (the
// start under test passes none): what it needs lies beside it.
//
// Built as hijo_informe.exe: reads "destino.txt" in its own folder (line 1:
// the report's path, line 2: the number of a handle the parent holds open
// as inheritable, line 3: the path of the file that handle is open on) and
// writes into the report, one per line, as UTF-8: its working folder, its
// command line, its argument count, and "heredada" or "no heredada".
//
// Built as hijo_consola.exe (HIJO_CONSOLA): the launcher's start-up, a
// console attach and one line on standard output; its exit code says
// whether its output went to the parent's console (1), it attached but its
// output could not follow (2), or nothing changed (0).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#ifdef HIJO_CONSOLA
#include "plataforma/nucleo_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const HANDLE salida = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const bool unido = lanzador::plataforma::nucleo::usar_consola_del_padre();
    const char linea[] = "[lanzador] linea de prueba en la consola\n";
    std::fwrite(linea, 1, sizeof linea - 1, stdout);
    std::fflush(stdout);
    if (unido)
        return 1;
    // Attached, but standard output could not be pointed at the console.
    if (salida == nullptr && ::GetConsoleWindow() != nullptr)
        return 2;
    return 0;
}

#else

namespace {

std::string utf8(const std::wstring &texto)
{
    if (texto.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string salida(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                          n, nullptr, nullptr);
    return salida;
}

std::wstring ancho(const std::string &texto)
{
    if (texto.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                        nullptr, 0);
    std::wstring salida(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), n);
    return salida;
}

std::wstring carpeta_propia()
{
    wchar_t ruta[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH * 4);
    std::wstring texto(ruta, n);
    return texto.substr(0, texto.find_last_of(L'\\'));
}

std::string leer(const std::wstring &ruta)
{
    const HANDLE f = ::CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return std::string();
    char bufer[8192];
    DWORD leidos = 0;
    ::ReadFile(f, bufer, sizeof bufer, &leidos, nullptr);
    ::CloseHandle(f);
    return std::string(bufer, leidos);
}

// The handle number names some object in this process only when it was
// inherited, or by chance: it counts as inherited only when it is open on
// the very file the parent opened.
bool heredada(HANDLE asa, const std::wstring &fichero)
{
    BY_HANDLE_FILE_INFORMATION suya{};
    if (!::GetFileInformationByHandle(asa, &suya))
        return false;
    const HANDLE propia = ::CreateFileW(fichero.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (propia == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION mia{};
    const bool ok = ::GetFileInformationByHandle(propia, &mia);
    ::CloseHandle(propia);
    return ok && suya.dwVolumeSerialNumber == mia.dwVolumeSerialNumber
        && suya.nFileIndexHigh == mia.nFileIndexHigh && suya.nFileIndexLow == mia.nFileIndexLow;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::string destino = leer(carpeta_propia() + L"\\destino.txt");
    size_t a = destino.find('\n');
    size_t b = a == std::string::npos ? a : destino.find('\n', a + 1);
    if (b == std::string::npos)
        return 2;
    const std::wstring informe = ancho(destino.substr(0, a));
    const auto numero = std::strtoull(destino.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
    std::string resto = destino.substr(b + 1);
    while (!resto.empty() && (resto.back() == '\n' || resto.back() == '\r'))
        resto.pop_back();
    const HANDLE asa = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(numero));

    wchar_t carpeta[MAX_PATH * 4];
    const DWORD largo = ::GetCurrentDirectoryW(MAX_PATH * 4, carpeta);
    int argumentos = 0;
    HLOCAL lista = reinterpret_cast<HLOCAL>(::CommandLineToArgvW(::GetCommandLineW(), &argumentos));
    ::LocalFree(lista);

    const std::string texto = utf8(std::wstring(carpeta, largo)) + "\n" + utf8(::GetCommandLineW())
        + "\n" + std::to_string(argumentos) + "\n"
        + (heredada(asa, ancho(resto)) ? "heredada" : "no heredada") + "\n";

    // Written under another name and renamed, so the parent never reads half.
    const std::wstring parcial = informe + L".parcial";
    const HANDLE f = ::CreateFileW(parcial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                   nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 3;
    DWORD escritos = 0;
    ::WriteFile(f, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    ::CloseHandle(f);
    return ::MoveFileExW(parcial.c_str(), informe.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}

#endif
