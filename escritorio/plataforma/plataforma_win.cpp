#include "plataforma/plataforma.h"

#include <QDir>

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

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

void aplicar_titlebar_oscuro(quintptr hwnd, bool oscuro)
{
    if (hwnd == 0)
        return;
    // Loaded at run time so the program still starts where dwmapi is missing.
    HMODULE dwm = ::LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return;
    using Funcion = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    auto *fijar = reinterpret_cast<Funcion>(reinterpret_cast<void *>(::GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (fijar) {
        const HWND ventana = reinterpret_cast<HWND>(hwnd);
        const INT32 valor = oscuro ? 1 : 0;
        // 20 from Windows 10 2004 on; 19 on the builds before it.
        if (fijar(ventana, 20, &valor, sizeof valor) != 0)
            fijar(ventana, 19, &valor, sizeof valor);
    }
    ::FreeLibrary(dwm);
}

QString abrir_con_programa_asociado(const QString &ruta)
{
    const std::wstring archivo = QDir::toNativeSeparators(ruta).toStdWString();
    const auto resultado = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, nullptr, archivo.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (resultado > 32)
        return QString();
    wchar_t *texto = nullptr;
    const DWORD largo = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(resultado), 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
    QString descripcion = largo ? QString::fromWCharArray(texto, static_cast<int>(largo)).simplified()
                                : QStringLiteral("Error %1 al abrir el fichero").arg(resultado);
    if (texto)
        ::LocalFree(texto);
    return descripcion;
}

void ceder_primer_plano()
{
    ::AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace lanzador::plataforma

namespace lanzador::plataforma {

namespace {

QString _texto_del_sistema(DWORD codigo)
{
    wchar_t *texto = nullptr;
    const DWORD largo = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&texto), 0, nullptr);
    QString descripcion = largo ? QString::fromWCharArray(texto, static_cast<int>(largo)).simplified()
                                : QStringLiteral("Error %1 del sistema").arg(codigo);
    if (texto)
        ::LocalFree(texto);
    return descripcion;
}

} // namespace

QString leer_fichero_regular(const QString &ruta, QByteArray *contenido)
{
    contenido->clear();
    const std::wstring archivo = QDir::toNativeSeparators(ruta).toStdWString();
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself instead
    // of what it points to, so it can be recognised and refused.
    const HANDLE h = ::CreateFileW(archivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return _texto_del_sistema(::GetLastError());

    BY_HANDLE_FILE_INFORMATION datos{};
    if (!::GetFileInformationByHandle(h, &datos)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(h);
        return _texto_del_sistema(error);
    }
    if (datos.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::CloseHandle(h);
        return QStringLiteral("La ruta es un enlace, no un fichero");
    }
    if ((datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return QStringLiteral("La ruta no es un fichero normal");
    }

    const quint64 tamano = (quint64(datos.nFileSizeHigh) << 32) | datos.nFileSizeLow;
    QByteArray leido;
    leido.reserve(qsizetype(tamano));
    char trozo[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, trozo, DWORD(sizeof trozo), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(h);
            return _texto_del_sistema(error);
        }
        if (n == 0)
            break;
        leido.append(trozo, qsizetype(n));
    }
    ::CloseHandle(h);
    *contenido = std::move(leido);
    return QString();
}

} // namespace lanzador::plataforma
