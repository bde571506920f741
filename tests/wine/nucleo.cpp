// Test of the Windows core (escritorio/plataforma/nucleo_win.cpp), built with
// mingw and run under Wine: no Qt for Windows exists here. hijo_informe.exe and
// hijo_consola.exe lie beside this program. Exit code 0 when every check
// passed.

#include "plataforma/nucleo_win.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace nucleo = lanzador::plataforma::nucleo;

namespace {

// Number of failed checks so far. The tests add to it through comprobar alone, and main turns it
// into the exit code, so a test that reports a failure in some other way would not make the run
// fail.
int fallos = 0;

// Prints the result of one check and counts it when it failed. It does not stop the test, so a
// caller that goes on to index a report must first test its size itself.
void comprobar(bool condicion, const char *que, const std::string &detalle = std::string())
{
    std::printf("%s: %s%s%s\n", condicion ? "ok" : "FALLO", que, detalle.empty() ? "" : " -- ",
                detalle.c_str());
    // When standard output is a pipe the C runtime buffers it in blocks; flushing here keeps the
    // lines already printed if a later check ends or hangs the process.
    std::fflush(stdout);
    if (!condicion)
        ++fallos;
}

// Converts in two calls: the first measures, the second fills a string of exactly that size. The
// length is passed explicitly, so the count has no terminating NUL in it; one UTF-16 unit such as
// ñ gives n = 2.
std::string utf8(const std::wstring &texto)
{
    // WideCharToMultiByte treats a source length of 0 as an error, so empty text is answered
    // before the call.
    if (texto.empty())
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string salida(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                          n, nullptr, nullptr);
    return salida;
}

// Folder of the running program, without the final backslash: "C:\t\nucleo.exe" gives "C:\t".
// Callers therefore put a backslash before the name they append.
std::wstring carpeta_propia()
{
    wchar_t ruta[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, ruta, MAX_PATH * 4);
    std::wstring texto(ruta, n);
    return texto.substr(0, texto.find_last_of(L'\\'));
}

// Replaces the file with exactly these bytes and closes it before returning, so a child started
// next can open it. True means that the whole text was written, not just part of it.
bool escribir(const std::wstring &ruta, const std::string &texto)
{
    const HANDLE f = ::CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD escritos = 0;
    const BOOL ok = ::WriteFile(f, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    ::CloseHandle(f);
    return ok && escritos == texto.size();
}

// Takes what one read of up to 8192 bytes gives, which is plenty for the reports and logs here; of
// a larger minidump the caller sees just the beginning. False means that the file could not be
// opened, and then the text is left as it was; an empty file gives true.
bool leer(const std::wstring &ruta, std::string &texto)
{
    const HANDLE f = ::CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    char bufer[8192];
    DWORD leidos = 0;
    ::ReadFile(f, bufer, sizeof bufer, &leidos, nullptr);
    ::CloseHandle(f);
    texto.assign(bufer, leidos);
    return true;
}

// Waits for a file that another process writes; the child renames it into
// place, so it appears whole.
bool esperar_fichero(const std::wstring &ruta, std::string &texto, DWORD limite_ms = 30000)
{
    // The 64-bit tick count does not wrap in practice, so a plain comparison with the end time is
    // enough. With the default limit the loop tries about every 50 ms for 30 seconds.
    const ULONGLONG fin = ::GetTickCount64() + limite_ms;
    while (::GetTickCount64() < fin) {
        if (leer(ruta, texto))
            return true;
        ::Sleep(50);
    }
    return false;
}

// Splits at line feeds and drops them. A final line feed adds no empty line: "a\nb\n" gives "a"
// and "b", because the search position then equals the size. That is why a complete report of the
// child has size 4. Empty lines in the middle are kept.
std::vector<std::string> lineas(const std::string &texto)
{
    std::vector<std::string> salida;
    size_t desde = 0;
    while (desde < texto.size()) {
        size_t hasta = texto.find('\n', desde);
        if (hasta == std::string::npos)
            hasta = texto.size();
        salida.push_back(texto.substr(desde, hasta - desde));
        desde = hasta + 1;
    }
    return salida;
}

std::wstring sin_barra_final(std::wstring ruta)
{
    // Stops at three characters so that a drive root such as "C:\" keeps its backslash; "C:" alone
    // would mean the current folder of that drive.
    while (ruta.size() > 3 && ruta.back() == L'\\')
        ruta.pop_back();
    return ruta;
}

// Compares without regard to case or to a final backslash, since the folder a process reports may
// differ in both from the one it was given. It compares text and does not resolve short names or
// links.
bool misma_ruta(const std::wstring &a, const std::wstring &b)
{
    return ::CompareStringOrdinal(sin_barra_final(a).c_str(), -1, sin_barra_final(b).c_str(), -1,
                                  TRUE) == CSTR_EQUAL;
}

// Scratch folder of the run: the constructor makes it and the destructor deletes it with its
// contents. The tests take it by const reference and put their files under ruta, so it must
// outlive them.
struct Temporal {
    std::wstring ruta;
    Temporal()
    {
        wchar_t base[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, base);
        // GetTempPathW returns a path that ends in a backslash, so the name follows directly. The
        // process id keeps two runs at the same time in separate folders.
        ruta = std::wstring(base) + L"lanzador_nucleo_" + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(ruta.c_str(), nullptr);
    }
    ~Temporal()
    {
        // SHFileOperation wants a double-terminated list.
        std::wstring lista = ruta;
        // This adds one terminator and c_str() supplies the second. The string must stay alive
        // until the operation is over, because pFrom merely points into it.
        lista.push_back(L'\0');
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = lista.c_str();
        // No progress, question or error window may appear, as nobody is there to answer it and
        // the destructor would wait.
        op.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&op);
    }
};

// Wine's ntdll exports wine_get_version and the one of Windows does not. The tests ask this where
// the two systems rightly give different results.
bool bajo_wine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// ---- starting a program as an independent process ----

// Starts hijo_informe.exe copied into `carpeta` while this process holds an
// inheritable handle open, and returns the child's report lines.
std::vector<std::string> informe_de_inicio(const Temporal &tmp, const std::wstring &carpeta,
                                           bool heredando, bool &iniciado)
{
    ::CreateDirectoryW(carpeta.c_str(), nullptr);
    // The child looks for destino.txt in the folder of its own image, so it is copied into the
    // folder under test. This also puts that folder's spaces and non-ASCII letters into the
    // program path.
    const std::wstring programa = carpeta + L"\\hijo_informe.exe";
    ::CopyFileW((carpeta_propia() + L"\\hijo_informe.exe").c_str(), programa.c_str(), FALSE);

    // The child opens this file itself and compares volume and file index with those behind the
    // handle number, so a different object that happens to have the same number is not taken for
    // an inherited one.
    const std::wstring marca = tmp.ruta + L"\\marca.txt";
    escribir(marca, "marca");
    SECURITY_ATTRIBUTES heredable{};
    heredable.nLength = sizeof heredable;
    // Makes the handle eligible for inheritance. It still reaches a child only through a start
    // that has inheritance turned on, and that is the difference between the two starts below.
    heredable.bInheritHandle = TRUE;
    const HANDLE asa = ::CreateFileW(marca.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &heredable, OPEN_EXISTING, 0, nullptr);

    // The same report path serves for every start. An old report has to go first, or the wait
    // below would find it at once and return the previous child's lines as the new ones.
    const std::wstring informe = tmp.ruta + L"\\informe.txt";
    ::DeleteFileW(informe.c_str());
    // Written before the start, because the child reads it as soon as it runs. An inherited handle
    // has the same value in the child as in the parent, so the plain decimal number is enough to
    // find it there.
    escribir(carpeta + L"\\destino.txt",
             utf8(informe) + "\n" + std::to_string(reinterpret_cast<std::uintptr_t>(asa)) + "\n"
                 + utf8(marca) + "\n");

    if (heredando) {
        // The same start with inheritance on: shows that the child would
        // notice an inherited handle.
        std::wstring linea = L"\"" + programa + L"\"";
        // CreateProcessW may write into its command line, so it gets the string's own buffer and
        // not a constant.
        linea.push_back(L'\0');
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION proceso{};
        iniciado = ::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, TRUE, 0,
                                    nullptr, carpeta.c_str(), &inicio, &proceso);
        if (iniciado) {
            ::CloseHandle(proceso.hThread);
            ::CloseHandle(proceso.hProcess);
        }
    } else {
        iniciado = nucleo::iniciar_proceso_independiente(programa, carpeta);
    }

    std::string texto;
    // After a failed start no report can come, so the wait and its 30 seconds are skipped. The
    // empty result stands for a failed start as well as for a missing report; `iniciado` tells the
    // caller which it was.
    const bool llego = iniciado && esperar_fichero(informe, texto);
    ::CloseHandle(asa);
    return llego ? lineas(texto) : std::vector<std::string>();
}

// Three good starts check working folder, command line, argument count and handles; a control
// start with inheritance on then proves that the "no heredada" answers mean something; last come
// the starts that must fail. The failures reuse the program copied into "sencilla" by the first
// case, so they have to run after it.
void prueba_inicio_independiente(const Temporal &tmp)
{
    struct Caso {
        const char *nombre;
        std::wstring carpeta;
    };
    const Caso casos[] = {
        {"carpeta sencilla", L"sencilla"},
        {"carpeta con espacios", L"con espacios"},
        {"espacios y letras no ASCII", L"Cami\u00f3n y \u00d1and\u00fa \u00fcber"},
    };
    for (const Caso &caso : casos) {
        const std::wstring carpeta = tmp.ruta + L"\\" + caso.carpeta;
        bool iniciado = false;
        const auto informe = informe_de_inicio(tmp, carpeta, false, iniciado);
        const std::string que = std::string("inicio, ") + caso.nombre;
        comprobar(iniciado, (que + ": proceso creado").c_str());
        comprobar(informe.size() == 4, (que + ": el hijo escribio su informe").c_str());
        // The checks below index the four lines, so a missing or short report ends this case here,
        // already counted as one failure.
        if (informe.size() != 4)
            continue;
        // UTF-8 text never has more UTF-16 units than bytes, so a buffer as long as the byte count
        // is large enough. The conversion runs first, as the argument of resize, and its result
        // then cuts the string: the two bytes of ñ become one unit and the spare one is dropped.
        std::wstring carpeta_hijo(informe[0].size(), L'\0');
        carpeta_hijo.resize(static_cast<size_t>(::MultiByteToWideChar(
            CP_UTF8, 0, informe[0].data(), static_cast<int>(informe[0].size()),
            carpeta_hijo.data(), static_cast<int>(carpeta_hijo.size()))));
        comprobar(misma_ruta(carpeta_hijo, carpeta),
                  (que + ": su carpeta de trabajo es la suya").c_str(), informe[0]);
        comprobar(informe[1] == "\"" + utf8(carpeta + L"\\hijo_informe.exe") + "\"",
                  (que + ": la linea de ordenes es la ruta entre comillas").c_str(), informe[1]);
        // The count includes the program itself, so 1 means that no argument followed it.
        comprobar(informe[2] == "1", (que + ": sin argumentos").c_str(), informe[2]);
        comprobar(informe[3] == "no heredada", (que + ": no hereda asas").c_str(), informe[3]);
    }

    bool iniciado = false;
    const auto control = informe_de_inicio(tmp, tmp.ruta + L"\\control", true, iniciado);
    // The size is tested first in both expressions, so a child that left no report makes the check
    // fail instead of reading past the end of the vector.
    comprobar(control.size() == 4 && control[3] == "heredada",
              "inicio: el hijo nota una asa heredada cuando se hereda",
              control.size() == 4 ? control[3] : std::string("sin informe"));

    struct Fallo {
        const char *nombre;
        std::wstring programa;
        std::wstring carpeta;
    };
    // The first two rows fail because of the program. The last two name a program that exists, so
    // that the working folder is the one thing that can make the start fail; "falta" is not
    // created by this test.
    const Fallo fallos_inicio[] = {
        {"programa que no existe", tmp.ruta + L"\\no existe\\KELDOR.exe", tmp.ruta},
        {"ruta vacia", L"", tmp.ruta},
        {"carpeta de trabajo que no existe", tmp.ruta + L"\\sencilla\\hijo_informe.exe",
         tmp.ruta + L"\\falta"},
        {"carpeta de trabajo vacia", tmp.ruta + L"\\sencilla\\hijo_informe.exe", L""},
    };
    for (const Fallo &f : fallos_inicio)
        comprobar(!nucleo::iniciar_proceso_independiente(f.programa, f.carpeta),
                  (std::string("inicio falla: ") + f.nombre).c_str());
}

// ---- title bar ----

std::vector<DWORD> atributos;
// Runs parallel to atributos: fijar_falso appends one entry to both for every call. Both are
// cleared before each case, otherwise the calls of the previous one would be compared too.
std::vector<INT32> valores;
// Answers that fijar_falso will give, set by the test before each case. They are globals, like the
// two records above, because the callback has no parameter through which a test could pass its own
// state.
HRESULT respuesta_20 = S_OK;
HRESULT respuesta_19 = S_OK;

// Stands in for DwmSetWindowAttribute with the same signature: it records the call and gives the
// prepared answer. It does not look at the window, so the test can pass a null one. Any attribute
// other than 20 gets the answer meant for 19.
HRESULT WINAPI fijar_falso(HWND, DWORD atributo, LPCVOID valor, DWORD tamano)
{
    atributos.push_back(atributo);
    // A value of the wrong size is not read but recorded as -1. The cases expect 0 or 1, so a
    // wrong size makes the value comparison fail.
    valores.push_back(tamano == sizeof(INT32) ? *static_cast<const INT32 *>(valor) : -1);
    return atributo == 20 ? respuesta_20 : respuesta_19;
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l)
{
    return ::DefWindowProcW(ventana, mensaje, w, l);
}

// The first part drives the choice of attribute through the fake, where every answer can be
// forced; the second calls the real library on a real window, where the answer depends on the
// system.
void prueba_titlebar()
{
    struct Caso {
        const char *nombre;
        HRESULT r20, r19;
        bool oscuro;
        // Attributes expected, in order; their number is also the expected return value.
        std::vector<DWORD> llamadas;
        INT32 valor;
    };
    // Third row traced: 20 is recorded and answered E_INVALIDARG, then 19 is recorded and
    // accepted, so the attributes are {20, 19}, the result is 2 and both values are 1. In the last
    // row 19 is refused too, and the calls must still stop at two.
    const Caso casos[] = {
        {"20 aceptado, oscuro", S_OK, S_OK, true, {20}, 1},
        {"20 aceptado, claro", S_OK, S_OK, false, {20}, 0},
        {"20 rechazado: 19 una vez", E_INVALIDARG, S_OK, true, {20, 19}, 1},
        {"ambos rechazados: nada mas", E_INVALIDARG, E_INVALIDARG, false, {20, 19}, 0},
    };
    for (const Caso &c : casos) {
        atributos.clear();
        valores.clear();
        respuesta_20 = c.r20;
        respuesta_19 = c.r19;
        const int n = nucleo::fijar_titlebar_oscuro(fijar_falso, nullptr, c.oscuro);
        bool valores_ok = true;
        for (INT32 v : valores)
            valores_ok = valores_ok && v == c.valor;
        comprobar(atributos == c.llamadas && n == static_cast<int>(c.llamadas.size()) && valores_ok,
                  (std::string("barra de titulo: ") + c.nombre).c_str(),
                  std::to_string(atributos.size()) + " llamadas");
    }

    // The expected 0 is the number of calls, so a missing window must be noticed before any
    // attribute is set.
    comprobar(nucleo::aplicar_titlebar_oscuro(0, true) == 0,
              "barra de titulo: sin ventana no se llama a dwmapi");

    WNDCLASSW clase{};
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = ::GetModuleHandleW(nullptr);
    clase.lpszClassName = L"lanzador_prueba";
    ::RegisterClassW(&clase);
    // Created without WS_VISIBLE and not shown afterwards, so nothing appears on screen; the
    // attribute call needs just a valid window handle.
    const HWND ventana = ::CreateWindowExW(0, clase.lpszClassName, L"KELDOR", WS_OVERLAPPEDWINDOW,
                                           0, 0, 200, 100, nullptr, nullptr, clase.hInstance, nullptr);
    comprobar(ventana != nullptr, "barra de titulo: ventana real creada");
    if (ventana) {
        // dwmapi.dll and DwmSetWindowAttribute are found at run time; Wine
        // answers like some Windows builds do, so 1 or 2 calls are both fine.
        const int oscuro = nucleo::aplicar_titlebar_oscuro(reinterpret_cast<std::uintptr_t>(ventana), true);
        const int claro = nucleo::aplicar_titlebar_oscuro(reinterpret_cast<std::uintptr_t>(ventana), false);
        comprobar(oscuro >= 1 && claro >= 1, "barra de titulo: dwmapi cargada en tiempo de ejecucion",
                  std::to_string(oscuro) + "/" + std::to_string(claro) + " llamadas");
        ::DestroyWindow(ventana);
    }
}

// ---- opening a file with its program ----

bool una_linea(const std::wstring &texto)
{
    // The test for empty text comes first because front() and back() need a character. System
    // messages usually end in a line break, so this also shows that it was trimmed.
    return !texto.empty() && texto.find_first_of(L"\r\n") == std::wstring::npos
        && texto.front() != L' ' && texto.back() != L' ';
}

void prueba_abrir(const Temporal &tmp)
{
    // `se` is a failure value as ShellExecuteW returns it, `win32` the system error whose text
    // should be shown for it.
    struct Codigo {
        INT_PTR se;
        DWORD win32;
    };
    // The two sets of numbers agree for some failures and differ for others: SE_ERR_SHARE is 26
    // while ERROR_SHARING_VIOLATION is 32, so passing the value on unchanged would give the wrong
    // text. Both association failures share one error, and 0 is how ShellExecuteW reports lack of
    // memory.
    const Codigo codigos[] = {
        {SE_ERR_FNF, ERROR_FILE_NOT_FOUND},   {SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
        {SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED}, {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
        {SE_ERR_ASSOCINCOMPLETE, ERROR_NO_ASSOCIATION}, {SE_ERR_SHARE, ERROR_SHARING_VIOLATION},
        {SE_ERR_DDEBUSY, ERROR_DDE_FAIL},     {SE_ERR_DLLNOTFOUND, ERROR_DLL_NOT_FOUND},
        {0, ERROR_OUTOFMEMORY},
    };
    for (const Codigo &c : codigos)
        comprobar(nucleo::error_de_shellexecute(c.se) == c.win32,
                  ("abrir: codigo " + std::to_string(c.se) + " de ShellExecuteW").c_str());

    const std::wstring falta = nucleo::abrir_con_programa_asociado(tmp.ruta + L"\\no existe.pdf");
    comprobar(falta == nucleo::texto_de_error(ERROR_FILE_NOT_FOUND) && una_linea(falta),
              "abrir: fichero que no existe da el texto del sistema", utf8(falta));

    // A type that nothing is associated with: the text of "no association",
    // not the unrelated Win32 error 31.
    const std::wstring sin_programa = tmp.ruta + L"\\firma \u00f1.sinprogramaasociado";
    // The file has to exist, or the answer would be "file not found" and not the lack of an
    // associated program.
    escribir(sin_programa, "x");
    const std::wstring sin = nucleo::abrir_con_programa_asociado(sin_programa);
    comprobar(sin == nucleo::texto_de_error(ERROR_NO_ASSOCIATION) && una_linea(sin),
              "abrir: tipo sin programa asociado", utf8(sin));

    // Bit 29 is set in this number, and Windows reserves that bit for codes defined by
    // applications, so the system has no text for it. The fallback must then show the number in
    // decimal: "Error 536914893 del sistema".
    const std::wstring desconocido = nucleo::texto_de_error(0x2000ABCDu);
    comprobar(desconocido == L"Error " + std::to_wstring(0x2000ABCDu) + L" del sistema",
              "abrir: codigo sin texto del sistema", utf8(desconocido));
}

// ---- showing a file in its folder ----

// Starts hijo_informe.exe, copied into `carpeta`, in Explorer's place to show
// `fichero`, and returns the child's report lines (empty when none came).
std::vector<std::string> informe_de_mostrar(const Temporal &tmp, const std::wstring &carpeta,
                                            const std::wstring &fichero, std::wstring &respuesta)
{
    ::CreateDirectoryW(carpeta.c_str(), nullptr);
    const std::wstring programa = carpeta + L"\\hijo_informe.exe";
    ::CopyFileW((carpeta_propia() + L"\\hijo_informe.exe").c_str(), programa.c_str(), FALSE);
    // The path is the same for every start of this helper, so the previous report is deleted
    // before the new child can be waited for.
    const std::wstring informe = tmp.ruta + L"\\informe_mostrar.txt";
    ::DeleteFileW(informe.c_str());
    const std::wstring marca = tmp.ruta + L"\\marca.txt";
    escribir(marca, "marca");
    // The child finds the three values by their position, so the handle line must be present
    // although no handle is offered here; 0 fills it.
    escribir(carpeta + L"\\destino.txt", utf8(informe) + "\n0\n" + utf8(marca) + "\n");
    respuesta = nucleo::mostrar_en_carpeta_con(programa, fichero);
    std::string texto;
    // An empty answer means that the program was started. With any other answer the wait is
    // skipped, since no report can come.
    return respuesta.empty() && esperar_fichero(informe, texto) ? lineas(texto)
                                                                : std::vector<std::string>();
}

void prueba_mostrar(const Temporal &tmp)
{
    // Checks the text alone, without starting anything. The folder has a space and the file a
    // comma, and a comma outside the quotes would separate Explorer's own switches.
    comprobar(nucleo::linea_mostrar_en_carpeta(L"C:\\windows\\explorer.exe", L"C:\\a b\\c,d.pdf")
                  == L"\"C:\\windows\\explorer.exe\" /select,\"C:\\a b\\c,d.pdf\"",
              "mostrar: la ruta va entre comillas tras /select,");
    // Put between quotes as it is, this path would give /select,"C:\a" /e,"C:\", that is, a second
    // switch taken from a file name. The function must answer with an empty line instead.
    comprobar(nucleo::linea_mostrar_en_carpeta(L"C:\\windows\\explorer.exe", L"C:\\a\" /e,\"C:\\").empty(),
              "mostrar: una ruta con comillas no da linea de ordenes");

    // Names that a shell would split or read as its own syntax reach
    // Explorer as one argument, unchanged.
    const std::wstring nombres[] = {
        L"factura 2026, enero.pdf",
        L"Cami\u00f3n \u00d1and\u00fa & 100% ^ (copia); x.txt",
    };
    for (const std::wstring &nombre : nombres) {
        const std::wstring fichero = tmp.ruta + L"\\" + nombre;
        escribir(fichero, "x");
        std::wstring respuesta;
        const auto informe = informe_de_mostrar(tmp, tmp.ruta + L"\\explorador falso", fichero, respuesta);
        const std::string que = "mostrar " + utf8(nombre);
        comprobar(respuesta.empty(), (que + ": arrancado").c_str(), utf8(respuesta));
        comprobar(informe.size() == 4, (que + ": el sustituto de Explorer escribio su informe").c_str());
        if (informe.size() != 4)
            continue;
        const std::wstring programa = tmp.ruta + L"\\explorador falso\\hijo_informe.exe";
        comprobar(informe[1] == "\"" + utf8(programa) + "\" /select,\"" + utf8(fichero) + "\"",
                  (que + ": linea de ordenes de Explorer").c_str(), informe[1]);
        // The program and one argument make 2. The quotes open in the middle of the argument,
        // after /select, and still hold it together; without them "factura 2026, enero.pdf" would
        // be split at its spaces.
        comprobar(informe[2] == "2", (que + ": la ruta es un solo argumento").c_str(), informe[2]);
        comprobar(informe[3] == "no heredada", (que + ": no hereda asas").c_str(), informe[3]);
    }

    // A relative name is made whole against the working folder first.
    ::SetCurrentDirectoryW(tmp.ruta.c_str());
    std::wstring respuesta;
    // Uses the first file made by the loop above, now named without its folder. The child's
    // command line must show the temporary folder in front of it.
    const auto relativo = informe_de_mostrar(tmp, tmp.ruta + L"\\explorador falso",
                                             L"factura 2026, enero.pdf", respuesta);
    comprobar(relativo.size() == 4
                  && relativo[1].find("/select,\"" + utf8(tmp.ruta) + "\\factura 2026, enero.pdf\"")
                         != std::string::npos,
              "mostrar: nombre relativo completado", relativo.size() == 4 ? relativo[1] : utf8(respuesta));

    // What is not there is said, and nothing starts: Explorer would open some
    // other folder instead.
    const std::wstring falta = nucleo::mostrar_en_carpeta(tmp.ruta + L"\\no existe.pdf");
    comprobar(falta == nucleo::texto_de_error(ERROR_FILE_NOT_FOUND) && una_linea(falta),
              "mostrar: fichero que no existe da el texto del sistema", utf8(falta));
    // Here the folder itself is missing, and the system has a different error for that than for a
    // missing file in a folder that exists.
    const std::wstring sin_carpeta = nucleo::mostrar_en_carpeta(tmp.ruta + L"\\no hay\\x.pdf");
    comprobar(sin_carpeta == nucleo::texto_de_error(ERROR_PATH_NOT_FOUND) && una_linea(sin_carpeta),
              "mostrar: carpeta que no existe da el texto del sistema", utf8(sin_carpeta));
    const std::wstring sin_programa = nucleo::mostrar_en_carpeta_con(
        tmp.ruta + L"\\no existe\\explorer.exe", tmp.ruta + L"\\factura 2026, enero.pdf");
    comprobar(!sin_programa.empty() && una_linea(sin_programa),
              "mostrar: sin Explorer dice por que", utf8(sin_programa));
}

// ---- reading a regular file only ----

void prueba_leer_fichero(const Temporal &tmp)
{
    // Larger than one read, with every byte value and a NUL inside.
    std::string datos;
    // 7 and 256 have no common factor, so each run of 256 steps gives every byte value once,
    // starting with NUL at i = 0. The largest product, 199999 * 7 = 1399993, fits easily in an
    // int.
    for (int i = 0; i < 200000; ++i)
        datos.push_back(static_cast<char>(i * 7 % 256));
    const std::wstring fichero = tmp.ruta + L"\\firmado \u00f1.pdf";
    escribir(fichero, datos);
    // Old content on purpose: it shows that the function replaces the text and does not append to
    // it. The refusals below start with it as well and must leave the text empty.
    std::string leido = "resto";
    comprobar(nucleo::leer_fichero_regular(fichero, leido).empty() && leido == datos,
              "leer: fichero normal entero, byte a byte");

    const std::wstring vacio = tmp.ruta + L"\\vacio.pdf";
    escribir(vacio, std::string());
    // An empty file is a success with no content. Callers must therefore judge by the returned
    // error text, which is empty on success, and not by whether any bytes came.
    leido = "resto";
    comprobar(nucleo::leer_fichero_regular(vacio, leido).empty() && leido.empty(),
              "leer: fichero vacio");

    // Each is refused with a text and nothing read. The exact text matters
    // where the launcher words it; a folder opened without backup semantics
    // and a device give the system's own refusal.
    struct Rechazo {
        const char *nombre;
        std::wstring ruta;
        std::wstring texto; // empty: any refusal
    };
    const std::wstring enlace = tmp.ruta + L"\\enlace.pdf";
    // The target is the ordinary file that was read without error above, so a refusal can only
    // come from the link. Where the system does not let this user create links, the case is left
    // out and does not count as a failure.
    const bool hay_enlace = ::CreateSymbolicLinkW(enlace.c_str(), fichero.c_str(), 0) != FALSE;
    std::vector<Rechazo> rechazos = {
        {"carpeta", tmp.ruta, L""},
        {"fichero que no existe", tmp.ruta + L"\\falta.pdf", nucleo::texto_de_error(ERROR_FILE_NOT_FOUND)},
        {"dispositivo", L"\\\\.\\NUL", L""},
    };
    // Windows makes the link for an administrator or in developer mode, and
    // the launcher names it; Wine makes a Unix link that the reparse-point
    // open does not find, which refuses it as well.
    if (hay_enlace)
        rechazos.push_back({"enlace simbolico", enlace,
                            bajo_wine() ? L"" : L"La ruta es un enlace, no un fichero"});
    for (const Rechazo &r : rechazos) {
        leido = "resto";
        const std::wstring error = nucleo::leer_fichero_regular(r.ruta, leido);
        // A row without a fixed text accepts any refusal, but it must be a single non-empty line;
        // an empty answer would mean success and fails here.
        const bool texto_ok = r.texto.empty() ? una_linea(error) : error == r.texto;
        comprobar(texto_ok && leido.empty(), (std::string("leer rechaza: ") + r.nombre).c_str(),
                  utf8(error));
    }
}

// ---- console of the parent ----

// Starts hijo_consola.exe with the given standard output (nullptr: none) and
// returns its exit code (1: it attached).
DWORD consola_del_hijo(HANDLE salida, bool con_salida)
{
    const std::wstring programa = carpeta_propia() + L"\\hijo_consola.exe";
    std::wstring linea = L"\"" + programa + L"\"";
    linea.push_back(L'\0');
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    // With this flag the child takes the handles given here, so a null one really means no
    // standard output.
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdOutput = con_salida ? salida : nullptr;
    inicio.hStdError = con_salida ? salida : nullptr;
    PROCESS_INFORMATION proceso{};
    // A redirected child can use the file handle only if it inherits it; in the other case nothing
    // should be passed on. Like 98 below, 99 lies outside the child's own codes 0 to 2, so a
    // failed start is not mistaken for a result.
    if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, con_salida ? TRUE : FALSE,
                          0, nullptr, nullptr, &inicio, &proceso))
        return 99;
    ::WaitForSingleObject(proceso.hProcess, 30000);
    // Kept only if the exit code cannot be read. A child still running after the 30 seconds gives
    // STILL_ACTIVE, 259, which no check accepts either.
    DWORD codigo = 98;
    ::GetExitCodeProcess(proceso.hProcess, &codigo);
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return codigo;
}

std::wstring texto_de_la_consola()
{
    // CONOUT$ names the active screen buffer of the attached console whatever the standard handles
    // point at. Reading the cells back needs GENERIC_READ too.
    const HANDLE pantalla = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          0, nullptr);
    if (pantalla == INVALID_HANDLE_VALUE)
        return std::wstring();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring texto;
    if (::GetConsoleScreenBufferInfo(pantalla, &info)) {
        // The whole buffer is read as one run of cells, for example 80 x 25 = 2000. There are no
        // line breaks in it: rows are padded with blanks and follow one another, so a line can be
        // found with a plain search.
        const DWORD celdas = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        texto.resize(celdas);
        DWORD leidas = 0;
        ::ReadConsoleOutputCharacterW(pantalla, texto.data(), celdas, COORD{0, 0}, &leidas);
        texto.resize(leidas);
    }
    ::CloseHandle(pantalla);
    return texto;
}

// The order matters. The redirected cases come first, while this process still has its original
// output; then it gives up its console and finally makes a new one, which can replace the standard
// handles. Those were saved before and are put back, so later tests start from the same state.
void prueba_consola(const Temporal &tmp)
{
    // This program's own output goes to the test's pipe: nothing changes.
    const HANDLE antes = ::GetStdHandle(STD_OUTPUT_HANDLE);
    comprobar(!nucleo::usar_consola_del_padre() && ::GetStdHandle(STD_OUTPUT_HANDLE) == antes,
              "consola: salida ya redirigida, nada cambia");

    // A child whose output is redirected to a file keeps writing there.
    const std::wstring fichero = tmp.ruta + L"\\salida.txt";
    SECURITY_ATTRIBUTES heredable{};
    heredable.nLength = sizeof heredable;
    heredable.bInheritHandle = TRUE;
    const HANDLE salida = ::CreateFileW(fichero.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &heredable,
                                        CREATE_ALWAYS, 0, nullptr);
    // Code 0 means that the child did not touch its output, and the line found in the file shows
    // that it really arrived there.
    const DWORD redirigido = consola_del_hijo(salida, true);
    ::CloseHandle(salida);
    std::string escrito;
    leer(fichero, escrito);
    comprobar(redirigido == 0 && escrito.find("[lanzador] linea de prueba") != std::string::npos,
              "consola: hijo redirigido a un fichero escribe en el fichero",
              "codigo " + std::to_string(redirigido));

    // A child without standard output whose parent has no console: nothing
    // to attach to.
    const HANDLE entrada = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    comprobar(consola_del_hijo(nullptr, false) == 0, "consola: padre sin consola, nada cambia");

    // Now with a console of this process: the child attaches and its line
    // lands in the console's buffer.
    if (!::AllocConsole()) {
        comprobar(false, "consola: AllocConsole");
        return;
    }
    const DWORD unido = consola_del_hijo(nullptr, false);
    // Read before FreeConsole: when the last attached process leaves a console, its buffer goes
    // with it. The child has already ended by now.
    const std::wstring pantalla = texto_de_la_consola();
    ::FreeConsole();
    ::SetStdHandle(STD_INPUT_HANDLE, entrada);
    ::SetStdHandle(STD_OUTPUT_HANDLE, antes);
    ::SetStdHandle(STD_ERROR_HANDLE, error);
    const bool linea = pantalla.find(L"[lanzador] linea de prueba en la consola") != std::wstring::npos;
    if (unido == 2 && bajo_wine()) {
        // Wine 8's C runtime refuses to reopen a stream that started without
        // a descriptor, as stdout of every GUI program does; Windows and
        // Wine 10 reopen it. What such a Wine shows: the attach is taken.
        comprobar(true, "consola: hijo sin salida se une a la consola del padre (sin reabrir stdout)");
    } else {
        comprobar(unido == 1 && linea, "consola: la linea del hijo aparece en la consola del padre",
                  "codigo " + std::to_string(unido));
    }
}

// ---- crash report ----

constexpr UINT FIN_DEL_FILTRO_ANTERIOR = 77;

// The filter that was in place before the launcher's: it ends the process
// with a code of its own, so the test sees that it still ran (and Wine's
// own handling, which ignores SEM_NOGPFAULTERRORBOX and starts winedbg with
// its crash dialog, never comes).
LONG WINAPI filtro_anterior(EXCEPTION_POINTERS *)
{
    ::TerminateProcess(::GetCurrentProcess(), FIN_DEL_FILTRO_ANTERIOR);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Started as "nucleo.exe fallar CARPETA": what a session does (its start
// takes the earlier report, then installs the filter), then a write through
// a null pointer, which nothing handles.
[[noreturn]] void fallar(const std::wstring &carpeta)
{
    ::SetUnhandledExceptionFilter(filtro_anterior);
    // This order is the one under test. The earlier filter is already in place, so installing the
    // launcher's makes it the previous one, and the old report is taken away before a new crash
    // can write under the pending name.
    nucleo::recoger_informe_de_fallo(carpeta);
    // The code differs from 77, so a refused installation shows up in the parent's check. The case
    // with a missing folder also expects 77, so there too the installation has to return true.
    if (!nucleo::instalar_informe_de_fallo(carpeta))
        ::ExitProcess(3);
    // Both volatiles are needed: the one on the pointer keeps the compiler from assuming that it
    // is null, the one on the target keeps the write from being dropped. Code 4 would show that
    // the write did not fault.
    volatile int *volatile nulo = nullptr;
    *nulo = 1;
    ::ExitProcess(4);
}

// Runs this same program again as the crashing session and returns its exit code, so that the
// crash does not end the test. The executable must therefore be called nucleo.exe.
DWORD sesion_que_falla(const std::wstring &carpeta)
{
    const std::wstring programa = carpeta_propia() + L"\\nucleo.exe";
    // The quotes keep a folder with a space as one argument. It must not end in a backslash, which
    // would escape the closing quote.
    std::wstring linea = L"\"" + programa + L"\" fallar \"" + carpeta + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    if (!::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &inicio, &proceso))
        return 99;
    DWORD codigo = 98;
    // The code is read only once the process has ended, so 98 also stands for a session that did
    // not finish within 60 seconds.
    if (::WaitForSingleObject(proceso.hProcess, 60000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(proceso.hProcess, &codigo);
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return codigo;
}

// Names, without folder, of every .dmp file, including the pending report and those that are not
// the launcher's. The counts in the test below include them all.
std::vector<std::wstring> informes_en(const std::wstring &carpeta)
{
    std::vector<std::wstring> nombres;
    WIN32_FIND_DATAW datos{};
    const HANDLE busqueda = ::FindFirstFileW((carpeta + L"\\*.dmp").c_str(), &datos);
    if (busqueda == INVALID_HANDLE_VALUE)
        return nombres;
    // FindFirstFileW has already delivered the first match, so it is stored before the next one is
    // asked for.
    do
        nombres.push_back(datos.cFileName);
    while (::FindNextFileW(busqueda, &datos));
    ::FindClose(busqueda);
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

bool esta(const std::vector<std::wstring> &nombres, const std::wstring &nombre)
{
    return std::find(nombres.begin(), nombres.end(), nombre) != nombres.end();
}

// Looks for the minidump signature and for more than the 32 bytes of the header. The made-up old
// reports begin with MDMP as well but have 12 bytes, so they do not pass for real ones.
bool es_minidump(const std::wstring &ruta)
{
    std::string texto;
    return leer(ruta, texto) && texto.size() > 32 && texto.compare(0, 4, "MDMP") == 0;
}

void prueba_informe_de_fallo(const Temporal &tmp)
{
    const std::wstring carpeta = tmp.ruta + L"\\registro \u00f1";
    ::CreateDirectoryW(carpeta.c_str(), nullptr);
    // Five earlier reports, a day apart, and files that are not reports.
    for (int dia = 1; dia <= 5; ++dia) {
        const std::wstring ruta = carpeta + L"\\lanzador-2020010" + std::to_wstring(dia) + L"-120000.dmp";
        escribir(ruta, "MDMP antiguo");
        // The write time is set to noon of the day in the name, matching "-120000", so age by name
        // and age by time give the same order. Left alone, all five would have been written at
        // nearly the same moment.
        SYSTEMTIME cuando{};
        cuando.wYear = 2020;
        cuando.wMonth = 1;
        cuando.wDay = static_cast<WORD>(dia);
        cuando.wHour = 12;
        FILETIME escrito{};
        ::SystemTimeToFileTime(&cuando, &escrito);
        const HANDLE f = ::CreateFileW(ruta.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::SetFileTime(f, nullptr, nullptr, &escrito);
        ::CloseHandle(f);
    }
    // Neither file is a report: this one shares just the extension, and the log just the beginning
    // of the name. Both must survive the clean-up.
    escribir(carpeta + L"\\otro.dmp", "x");
    escribir(carpeta + L"\\lanzador.log", "linea\n");

    const DWORD codigo = sesion_que_falla(carpeta);
    comprobar(codigo == FIN_DEL_FILTRO_ANTERIOR, "informe: tras el minidump sigue el filtro anterior",
              std::to_string(codigo));
    const std::wstring pendiente = carpeta + L"\\" + nucleo::INFORME_PENDIENTE;
    comprobar(es_minidump(pendiente), "informe: el fallo deja un minidump (MDMP)");
    auto nombres = informes_en(carpeta);
    // Five old reports and otro.dmp make six. The session's start removes the one of 1 January and
    // leaves five files, and the crash adds the pending one, six again.
    comprobar(!esta(nombres, L"lanzador-20200101-120000.dmp") && esta(nombres, L"lanzador-20200102-120000.dmp")
                  && nombres.size() == 6,
              "informe: su inicio quito el mas antiguo; con el nuevo quedan cinco (y otro.dmp)",
              std::to_string(nombres.size()) + " .dmp");

    // The next start: the report under its final name, once.
    const std::wstring recogido = nucleo::recoger_informe_de_fallo(carpeta);
    // The length is fixed: "lanzador-" 9, date 8, hyphen 1, time 6 and ".dmp" 4 make 28. If
    // nothing was collected, find_last_of gives npos, adding 1 wraps to 0, and the name is simply
    // empty, which fails the check.
    const std::wstring nombre = recogido.substr(recogido.find_last_of(L'\\') + 1);
    comprobar(recogido.compare(0, carpeta.size() + 1, carpeta + L"\\") == 0 && nombre.size() == 28
                  && nombre.compare(0, 9, L"lanzador-") == 0 && es_minidump(recogido),
              "informe: el siguiente inicio lo recoge con su nombre", utf8(recogido));
    nombres = informes_en(carpeta);
    // From the six files, the pending one is renamed and the report of 2 January is removed: three
    // old ones, the new one and otro.dmp make five. That leaves four reports, so a crash in this
    // session brings them back to five.
    comprobar(!esta(nombres, nucleo::INFORME_PENDIENTE) && esta(nombres, nombre)
                  && !esta(nombres, L"lanzador-20200102-120000.dmp") && esta(nombres, L"otro.dmp")
                  && nombres.size() == 5,
              "informe: quedan cuatro con hueco para el de la sesion, el nuevo entre ellos",
              std::to_string(nombres.size()) + " .dmp");
    std::string log;
    comprobar(leer(carpeta + L"\\lanzador.log", log) && log == "linea\n", "informe: el registro sigue igual");
    // The pending name was freed by the previous call, so a second one must find nothing and not
    // return the same report again.
    comprobar(nucleo::recoger_informe_de_fallo(carpeta).empty(), "informe: el siguiente no recoge nada");

    // No folder: nothing written, and the crash still ends the session.
    const std::wstring falta = tmp.ruta + L"\\sin carpeta";
    comprobar(sesion_que_falla(falta) == FIN_DEL_FILTRO_ANTERIOR
                  && ::GetFileAttributesW(falta.c_str()) == INVALID_FILE_ATTRIBUTES,
              "informe: sin carpeta no escribe nada y la sesion acaba igual");
}

} // namespace

// Started as "nucleo.exe esperar": a process that only waits, for
// prueba_terminar to end.
void prueba_terminar()
{
    const std::wstring programa = carpeta_propia() + L"\\nucleo.exe";
    // The word "esperar" sends the new process into the waiting branch of main, before it could
    // run any test of its own.
    std::wstring linea = L"\"" + programa + L"\" esperar";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    const bool creado = ::CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0,
                                         nullptr, nullptr, &inicio, &proceso) != FALSE;
    comprobar(creado, "terminar: hijo creado");
    if (creado) {
        // A wait of 0 ms just asks for the state. Without this check, a child that had ended by
        // itself could pass for one that was terminated.
        comprobar(::WaitForSingleObject(proceso.hProcess, 0) == WAIT_TIMEOUT, "terminar: el hijo vive");
        comprobar(nucleo::terminar_proceso(proceso.dwProcessId), "terminar: orden aceptada");
        // Termination is asynchronous: the order can be accepted before the process is gone, so
        // its end is waited for before the exit code is read.
        comprobar(::WaitForSingleObject(proceso.hProcess, 30000) == WAIT_OBJECT_0, "terminar: el hijo termino");
        DWORD codigo = 0;
        ::GetExitCodeProcess(proceso.hProcess, &codigo);
        // A child that slept to its end would return 0, so 1 shows that it was ended from outside.
        comprobar(codigo == 1, "terminar: codigo de salida 1", std::to_string(codigo));
        ::CloseHandle(proceso.hThread);
        ::CloseHandle(proceso.hProcess);
    }
    // Process ids are multiples of 4; none this high is ever given out here.
    comprobar(!nucleo::terminar_proceso(0x7FFFFFFC), "terminar: un proceso que no existe da falso");
    comprobar(!nucleo::terminar_proceso(0), "terminar: el proceso 0 da falso");
}

// Serves as the test and as two of its own child processes. The child modes are decided first and
// do not reach the tests, otherwise every child would start the whole run again.
int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "esperar") {
        // Ended by its parent; should that fail, it goes by itself.
        ::Sleep(120000);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "fallar") {
        int n = 0;
        // argv is in the process's ANSI code page, which may not hold every letter of the folder's
        // name, so the arguments are taken again from the wide command line. The positions are the
        // same, and fallar does not return.
        wchar_t **argumentos = ::CommandLineToArgvW(::GetCommandLineW(), &n);
        fallar(argumentos[2]);
    }
    // Created after the child modes: a session that is killed would not run the destructor and
    // would leave its folder behind.
    const Temporal tmp;
    prueba_terminar();
    prueba_inicio_independiente(tmp);
    prueba_titlebar();
    prueba_abrir(tmp);
    prueba_mostrar(tmp);
    prueba_leer_fichero(tmp);
    prueba_consola(tmp);
    prueba_informe_de_fallo(tmp);
    comprobar(nucleo::ceder_primer_plano(), "primer plano: cedido a cualquier proceso");
    std::printf("%d fallos\n", fallos);
    // The result is fixed before tmp is destroyed, so the deletion of the folder has no effect on
    // the exit code.
    return fallos == 0 ? 0 : 1;
}
