#include "plataforma/nucleo_win.h"

#include <shellapi.h>
#include <dbghelp.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <utility>
#include <vector>

namespace lanzador::plataforma::nucleo {

bool iniciar_proceso_independiente(const std::wstring &programa,
                                   const std::wstring &carpeta_trabajo)
{
    if (programa.empty() || carpeta_trabajo.empty())
        return false;

    // The quoted path is the whole command line, so the program sees no
    // arguments. CreateProcessW may write into it: it needs its own buffer.
    const std::wstring texto = L"\"" + programa + L"\"";
    std::vector<wchar_t> linea(texto.begin(), texto.end());
    linea.push_back(L'\0');

    STARTUPINFOW inicio{};
    inicio.cb = static_cast<DWORD>(sizeof inicio);
    PROCESS_INFORMATION proceso{};
    // No inherited handles and no creation flags: the system decides about
    // its console and window, as if it had been opened from Explorer.
    const BOOL creado = ::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr,
                                         FALSE, 0, nullptr, carpeta_trabajo.c_str(),
                                         &inicio, &proceso);
    if (!creado)
        return false;
    // Nothing waits for the server or stops it.
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return true;
}

int fijar_titlebar_oscuro(FijarAtributoVentana fijar, HWND ventana, bool oscuro)
{
    const INT32 valor = oscuro ? 1 : 0;
    if (fijar(ventana, 20, &valor, sizeof valor) == S_OK)
        return 1;
    fijar(ventana, 19, &valor, sizeof valor);
    return 2;
}

int aplicar_titlebar_oscuro(std::uintptr_t hwnd, bool oscuro)
{
    if (hwnd == 0)
        return 0;
    HMODULE dwm = ::LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return 0;
    int llamadas = 0;
    // GetProcAddress gives a generic function pointer; the detour through
    // void * keeps the cast to the real signature free of warnings.
    auto *fijar = reinterpret_cast<FijarAtributoVentana>(
        reinterpret_cast<void *>(::GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (fijar)
        llamadas = fijar_titlebar_oscuro(fijar, reinterpret_cast<HWND>(hwnd), oscuro);
    ::FreeLibrary(dwm);
    return llamadas;
}

DWORD error_de_shellexecute(INT_PTR resultado)
{
    // Below 32 ShellExecuteW answers with its own SE_ERR_ codes; most are the
    // Win32 code of the same number, these are not (31 read as a Win32 code
    // would say that a device is not working).
    switch (resultado) {
    case 0:
        return ERROR_OUTOFMEMORY;
    case SE_ERR_SHARE:
        return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
        return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
        return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
        return ERROR_DLL_NOT_FOUND;
    default:
        return static_cast<DWORD>(resultado);
    }
}

std::wstring texto_de_error(DWORD codigo)
{
    wchar_t *texto = nullptr;
    const DWORD largo = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
    std::wstring linea;
    if (largo && texto) {
        // One line: every run of white space (the text ends in CR LF and may
        // hold more of them) becomes one blank.
        bool blanco = false;
        for (DWORD i = 0; i < largo; ++i) {
            const wchar_t c = texto[i];
            if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
                blanco = !linea.empty();
            } else {
                if (blanco)
                    linea += L' ';
                blanco = false;
                linea += c;
            }
        }
    }
    if (texto)
        ::LocalFree(texto);
    if (linea.empty())
        linea = L"Error " + std::to_wstring(codigo) + L" del sistema";
    return linea;
}

std::wstring abrir_con_programa_asociado(const std::wstring &ruta)
{
    const auto resultado = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, nullptr, ruta.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (resultado > 32)
        return std::wstring();
    return texto_de_error(error_de_shellexecute(resultado));
}

std::wstring linea_mostrar_en_carpeta(const std::wstring &explorador, const std::wstring &ruta)
{
    if (explorador.find(L'"') != std::wstring::npos || ruta.find(L'"') != std::wstring::npos)
        return std::wstring();
    return L"\"" + explorador + L"\" /select,\"" + ruta + L"\"";
}

std::wstring mostrar_en_carpeta_con(const std::wstring &explorador, const std::wstring &ruta)
{
    const DWORD largo = ::GetFullPathNameW(ruta.c_str(), 0, nullptr, nullptr);
    if (largo == 0)
        return texto_de_error(::GetLastError());
    std::vector<wchar_t> completa(largo);
    if (::GetFullPathNameW(ruta.c_str(), largo, completa.data(), nullptr) == 0)
        return texto_de_error(::GetLastError());
    const std::wstring fichero(completa.data());
    if (::GetFileAttributesW(fichero.c_str()) == INVALID_FILE_ATTRIBUTES)
        return texto_de_error(::GetLastError());
    const std::wstring texto = linea_mostrar_en_carpeta(explorador, fichero);
    if (texto.empty())
        return texto_de_error(ERROR_INVALID_NAME);
    // CreateProcessW may write into the command line: it needs its own buffer.
    std::vector<wchar_t> linea(texto.begin(), texto.end());
    linea.push_back(L'\0');
    STARTUPINFOW inicio{};
    inicio.cb = static_cast<DWORD>(sizeof inicio);
    PROCESS_INFORMATION proceso{};
    if (!::CreateProcessW(explorador.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &inicio, &proceso))
        return texto_de_error(::GetLastError());
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return std::wstring();
}

std::wstring mostrar_en_carpeta(const std::wstring &ruta)
{
    wchar_t windows[MAX_PATH + 1];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return texto_de_error(::GetLastError());
    return mostrar_en_carpeta_con(std::wstring(windows, n) + L"\\explorer.exe", ruta);
}

std::wstring leer_fichero_regular(const std::wstring &ruta, std::string &contenido)
{
    contenido.clear();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself instead
    // of what it points to, so it can be recognised and refused.
    const HANDLE h = ::CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return texto_de_error(::GetLastError());

    BY_HANDLE_FILE_INFORMATION datos{};
    if (!::GetFileInformationByHandle(h, &datos)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        return texto_de_error(error);
    }
    if (datos.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(h);
        return L"La ruta es un enlace, no un fichero";
    }
    if ((datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return L"La ruta no es un fichero normal";
    }

    const std::uint64_t tamano = (std::uint64_t(datos.nFileSizeHigh) << 32) | datos.nFileSizeLow;
    std::string leido;
    leido.reserve(static_cast<size_t>(tamano));
    std::vector<char> trozo(1 << 16);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, trozo.data(), static_cast<DWORD>(trozo.size()), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(h);
            return texto_de_error(error);
        }
        if (n == 0)
            break;
        leido.append(trozo.data(), n);
    }
    ::CloseHandle(h);
    contenido = std::move(leido);
    return std::wstring();
}

bool terminar_proceso(DWORD pid)
{
    const HANDLE proceso = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (proceso == nullptr)
        return false;
    const bool terminado = ::TerminateProcess(proceso, 1) != FALSE;
    ::CloseHandle(proceso);
    return terminado;
}

bool ceder_primer_plano()
{
    return ::AllowSetForegroundWindow(ASFW_ANY) != FALSE;
}

namespace {

bool redirigida(DWORD cual)
{
    const HANDLE asa = ::GetStdHandle(cual);
    return asa != nullptr && asa != INVALID_HANDLE_VALUE
        && ::GetFileType(asa) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool usar_consola_del_padre()
{
    // Output that already goes somewhere (a file, a pipe) stays there.
    if (redirigida(STD_OUTPUT_HANDLE))
        return false;
    // Asked before attaching, which may hand out console handles.
    const bool error_redirigido = redirigida(STD_ERROR_HANDLE);
    // Access denied means a console is already attached (Wine hands the
    // parent's to a GUI child): use it all the same.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    std::FILE *salida = std::freopen("CONOUT$", "w", stdout);
    if (salida)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!error_redirigido) {
        if (std::freopen("CONOUT$", "w", stderr))
            std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    return salida != nullptr;
}

ValorPolitica leer_valor_politica(HKEY raiz, const std::wstring &clave, const std::wstring &nombre)
{
    ValorPolitica valor;
    // The value may be rewritten (Group Policy refreshing) between the size
    // and the read: ask again, a few times.
    for (int intento = 0; intento < 4; ++intento) {
        DWORD tipo = REG_NONE;
        DWORD bytes = 0;
        LONG r = ::RegGetValueW(raiz, clave.c_str(), nombre.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &tipo,
                                nullptr, &bytes);
        if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND)
            return ValorPolitica{};
        if (r != ERROR_SUCCESS) {
            valor.tipo = ValorPolitica::Tipo::Ilegible;
            valor.error = r;
            return valor;
        }
        if (tipo == REG_DWORD) {
            DWORD numero = 0;
            DWORD largo = sizeof numero;
            r = ::RegGetValueW(raiz, clave.c_str(), nombre.c_str(), RRF_RT_REG_DWORD, nullptr, &numero, &largo);
            if (r == ERROR_SUCCESS) {
                valor.tipo = ValorPolitica::Tipo::Numero;
                valor.numero = numero;
                valor.tipo_registro = REG_DWORD;
                return valor;
            }
        } else if (tipo == REG_SZ) {
            // RegGetValueW adds a terminating null when the data has none.
            std::vector<wchar_t> bufer(bytes / sizeof(wchar_t) + 2, L'\0');
            DWORD largo = static_cast<DWORD>(bufer.size() * sizeof(wchar_t));
            r = ::RegGetValueW(raiz, clave.c_str(), nombre.c_str(), RRF_RT_REG_SZ, nullptr, bufer.data(), &largo);
            if (r == ERROR_SUCCESS) {
                std::wstring texto(bufer.data(), std::min<size_t>(largo / sizeof(wchar_t), bufer.size()));
                while (!texto.empty() && texto.back() == L'\0')
                    texto.pop_back();
                valor.tipo = ValorPolitica::Tipo::Texto;
                valor.texto = std::move(texto);
                valor.tipo_registro = REG_SZ;
                return valor;
            }
        } else {
            valor.tipo = ValorPolitica::Tipo::OtroTipo;
            valor.tipo_registro = tipo;
            return valor;
        }
        if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND)
            return ValorPolitica{};
        // Grown or changed type since the size was asked: once more.
        if (r != ERROR_MORE_DATA && r != ERROR_UNSUPPORTED_TYPE) {
            valor.tipo = ValorPolitica::Tipo::Ilegible;
            valor.error = r;
            return valor;
        }
    }
    valor.tipo = ValorPolitica::Tipo::Ilegible;
    valor.error = ERROR_MORE_DATA;
    return valor;
}

bool sesion_remota()
{
    return ::GetSystemMetrics(SM_REMOTESESSION) != 0;
}

// ---- crash report ----

namespace {

using EscribirMinidump = BOOL(WINAPI *)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                        PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION,
                                        PMINIDUMP_CALLBACK_INFORMATION);

// Made at install time; the filter only reads them. The heap may be what the
// crash broke, so the filter allocates nothing and loads nothing.
std::wstring ruta_minidump;
EscribirMinidump escribir_minidump = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER filtro_anterior = nullptr;
volatile LONG escribiendo = 0;

LONG WINAPI filtro_de_fallos(EXCEPTION_POINTERS *excepcion)
{
    // One dump, from the first thread that gets here.
    if (::InterlockedExchange(&escribiendo, 1) == 0) {
        const HANDLE fichero = ::CreateFileW(ruta_minidump.c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fichero != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION datos{};
            datos.ThreadId = ::GetCurrentThreadId();
            datos.ExceptionPointers = excepcion;
            datos.ClientPointers = FALSE;
            // Stacks, threads and modules: enough for support to read the
            // crash, small enough to send.
            escribir_minidump(::GetCurrentProcess(), ::GetCurrentProcessId(), fichero,
                              static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo
                                                         | MiniDumpWithUnloadedModules),
                              &datos, nullptr, nullptr);
            ::CloseHandle(fichero);
        }
    }
    return filtro_anterior ? filtro_anterior(excepcion) : EXCEPTION_CONTINUE_SEARCH;
}

std::wstring sin_barra(std::wstring carpeta)
{
    while (!carpeta.empty() && (carpeta.back() == L'\\' || carpeta.back() == L'/'))
        carpeta.pop_back();
    return carpeta;
}

bool es_informe(const wchar_t *nombre)
{
    const size_t largo = std::wcslen(nombre);
    return largo > 13 && ::_wcsnicmp(nombre, L"lanzador-", 9) == 0
        && ::_wcsicmp(nombre + largo - 4, L".dmp") == 0;
}

struct Informe {
    std::wstring nombre;
    FILETIME escrito;
};

} // namespace

bool instalar_informe_de_fallo(const std::wstring &carpeta)
{
    if (carpeta.empty())
        return false;
    // From System32 only: a dbghelp.dll beside the executable or in the
    // working folder is never the one loaded. Loaded now, because the loader
    // must not run inside the filter (the crash may hold its lock).
    const HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dbghelp)
        return false;
    auto *escribir = reinterpret_cast<EscribirMinidump>(
        reinterpret_cast<void *>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (!escribir)
        return false;
    escribir_minidump = escribir;
    ruta_minidump = sin_barra(carpeta) + L"\\" + INFORME_PENDIENTE;
    const LPTOP_LEVEL_EXCEPTION_FILTER anterior = ::SetUnhandledExceptionFilter(filtro_de_fallos);
    if (anterior != filtro_de_fallos)
        filtro_anterior = anterior;
    return true;
}

std::wstring recoger_informe_de_fallo(const std::wstring &carpeta)
{
    const std::wstring base = sin_barra(carpeta);
    std::wstring recogido;

    const std::wstring pendiente = base + L"\\" + INFORME_PENDIENTE;
    WIN32_FILE_ATTRIBUTE_DATA atributos{};
    if (::GetFileAttributesExW(pendiente.c_str(), GetFileExInfoStandard, &atributos)
        && !(atributos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Named after the moment of the crash, in the user's local time.
        FILETIME local{};
        SYSTEMTIME cuando{};
        ::FileTimeToLocalFileTime(&atributos.ftLastWriteTime, &local);
        ::FileTimeToSystemTime(&local, &cuando);
        wchar_t sello[32];
        std::swprintf(sello, 32, L"%04u%02u%02u-%02u%02u%02u", cuando.wYear, cuando.wMonth,
                      cuando.wDay, cuando.wHour, cuando.wMinute, cuando.wSecond);
        for (int n = 1; n <= 9 && recogido.empty(); ++n) {
            const std::wstring destino = base + L"\\lanzador-" + sello
                + (n == 1 ? std::wstring() : L"-" + std::to_wstring(n)) + L".dmp";
            if (::MoveFileExW(pendiente.c_str(), destino.c_str(), 0))
                recogido = destino;
            else if (::GetLastError() != ERROR_ALREADY_EXISTS && ::GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
    }

    std::vector<Informe> informes;
    WIN32_FIND_DATAW datos{};
    const HANDLE busqueda = ::FindFirstFileExW((base + L"\\lanzador-*.dmp").c_str(), FindExInfoBasic,
                                               &datos, FindExSearchNameMatch, nullptr, 0);
    if (busqueda != INVALID_HANDLE_VALUE) {
        do {
            // The pattern also matches short names; only real ones count.
            if (!(datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && es_informe(datos.cFileName))
                informes.push_back({datos.cFileName, datos.ftLastWriteTime});
        } while (::FindNextFileW(busqueda, &datos));
        ::FindClose(busqueda);
    }
    // Newest first; the name, which holds the time, breaks a tie.
    std::sort(informes.begin(), informes.end(), [](const Informe &a, const Informe &b) {
        const LONG orden = ::CompareFileTime(&a.escrito, &b.escrito);
        return orden != 0 ? orden > 0 : a.nombre > b.nombre;
    });
    for (size_t i = static_cast<size_t>(INFORMES_MAXIMOS - 1); i < informes.size(); ++i) {
        const std::wstring ruta = base + L"\\" + informes[i].nombre;
        if (ruta != recogido)
            ::DeleteFileW(ruta.c_str());
    }
    return recogido;
}

} // namespace lanzador::plataforma::nucleo
