// Stands in for the launcher in the distribution folder and in the MSI
// tests: an executable that imports a Qt DLL (the stand-in Qt6Core.dll), so
// it starts only when Windows finds that DLL where the folder puts it.
//
// Built as lanzador.exe: prints one line per fact, as the launcher's start-up
// sees it: whether _internal lies beside it (the packaged layout), the
// address line of the servidor.txt beside it, and the exit code of the
// engine's helper (QtWebEngineProcess.exe beside it) when that exists, and
// what the entry of the window's library beside it answers, loaded by its
// full path as the launcher loads it.
// Built as QtWebEngineProcess.exe (AYUDANTE): imports the DLL too, exits 7.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

extern "C" __declspec(dllimport) int sustituto_qt_version();

#ifdef AYUDANTE

int main()
{
    return sustituto_qt_version() == 6 ? 7 : 1;
}

#else

namespace {

std::wstring carpeta_propia()
{
    wchar_t ruta[MAX_PATH];
    const DWORD largo = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH);
    std::wstring r(ruta, largo);
    return r.substr(0, r.find_last_of(L"\\/"));
}

bool es_carpeta(const std::wstring &ruta)
{
    const DWORD a = ::GetFileAttributesW(ruta.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string recortar(const std::string &s)
{
    const char *blancos = " \t\r\n";
    const auto i = s.find_first_not_of(blancos);
    if (i == std::string::npos)
        return std::string();
    return s.substr(i, s.find_last_not_of(blancos) - i + 1);
}

// The first line that is neither blank nor a comment, as the launcher reads it.
std::string direccion(const std::wstring &fichero)
{
    std::ifstream f(fichero.c_str());
    std::string linea;
    while (std::getline(f, linea)) {
        linea = recortar(linea);
        if (!linea.empty() && linea[0] != '#')
            return linea;
    }
    return "(ninguna)";
}

int ayudante(const std::wstring &carpeta)
{
    std::wstring exe = carpeta + L"\\QtWebEngineProcess.exe";
    if (::GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
        return -1;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring linea = L"\"" + exe + L"\"";
    if (!::CreateProcessW(exe.c_str(), &linea[0], nullptr, nullptr, FALSE, 0, nullptr,
                          carpeta.c_str(), &si, &pi))
        return -2;
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD codigo = 0;
    ::GetExitCodeProcess(pi.hProcess, &codigo);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return static_cast<int>(codigo);
}

// LoadLibraryW with the full path, as QLibrary calls it: the library's own
// imports are then looked for beside the executable, where Qt's DLLs are.
int motor(const std::wstring &carpeta)
{
    const std::wstring ruta = carpeta + L"\\lanzador_motor.dll";
    HMODULE modulo = ::LoadLibraryW(ruta.c_str());
    if (!modulo)
        return -1;
    const auto entrada = reinterpret_cast<int (*)()>(
        reinterpret_cast<void (*)()>(::GetProcAddress(modulo, "lanzador_abrir_ventana_1")));
    return entrada ? entrada() : -2;
}

} // namespace

int main()
{
    const std::wstring carpeta = carpeta_propia();
    std::printf("qt: %d\n", sustituto_qt_version());
    std::printf("disposicion: %s\n", es_carpeta(carpeta + L"\\_internal") ? "empaquetada" : "sin _internal");
    std::printf("servidor: %s\n", direccion(carpeta + L"\\servidor.txt").c_str());
    const int codigo = ayudante(carpeta);
    if (codigo >= 0)
        std::printf("ayudante: %d\n", codigo);
    else
        std::printf("ayudante: no arranca (%d)\n", codigo);
    const int de_motor = motor(carpeta);
    if (de_motor >= 0)
        std::printf("motor: %d\n", de_motor);
    else
        std::printf("motor: no carga (%d)\n", de_motor);
    std::fflush(stdout);
    return 0;
}

#endif
