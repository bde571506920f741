#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <filesystem>

// What the launcher asks of the operating system. One implementation per
// system (plataforma_win.cpp, plataforma_posix.cpp); the rest of the launcher
// includes only this header.
namespace lanzador::plataforma {

// Starts `programa` as a process of its own: no arguments, `carpeta_trabajo`
// as its working folder, no inherited handles or descriptors (on POSIX the
// standard streams stay the launcher's, not redirected), no window or
// console flags. Nothing is kept to wait for or stop it, and it goes on
// running after the launcher ends. True when the program was started; false
// when it could not be.
bool iniciar_proceso_independiente(const QString &programa, const QString &carpeta_trabajo);

// Ends the process `pid` at once, without letting it run any more code (a
// renderer stuck in a page's endless loop answers nothing else). True when
// the system took the order; false when no such process could be ended.
bool terminar_proceso(qint64 pid);

// Dark (true) or light title bar for the native window `hwnd` (0: none).
// Only Windows draws one that the program can colour; elsewhere nothing
// happens. Failures are swallowed.
void aplicar_titlebar_oscuro(quintptr hwnd, bool oscuro);

// Asks the desktop to open the file with the program associated with its
// type, without waiting for that program. Empty text when the desktop took
// the request; otherwise a one-line description of why it could not.
QString abrir_con_programa_asociado(const QString &ruta);

// Shows the file manager on the file's folder, with the file selected where
// the system can (Explorer on Windows; elsewhere the folder is opened),
// without waiting for it. Empty text when the desktop took the request;
// otherwise a one-line description of why it could not.
QString mostrar_en_carpeta(const QString &ruta);

// Lets whichever process is asked next take the foreground. Windows gives
// it only to a process that the foreground one allows; a second start,
// which has the foreground, calls this before handing over to the running
// launcher. Nothing happens elsewhere.
void ceder_primer_plano();

// Where the local server (QLocalServer) that the processes using one folder
// meet at listens, given to Qt as is. On Windows the named pipe `nombre`,
// which is one for the whole machine. Elsewhere the socket file `fichero` in
// `carpeta`, so that every process that uses the folder finds it whatever
// its temporary folder; when that path is too long for a socket's address,
// `nombre` in the temporary folder.
QString direccion_local(const QString &carpeta, const QString &fichero, const QString &nombre);

// Reads the whole file at `ruta` into `contenido`, but only when the path
// itself names a regular file: a symbolic link, junction or other reparse
// point standing there is refused, never followed, and so is anything that
// is not a plain file (a folder, a pipe, a device). Empty text on success;
// otherwise a one-line description, and `contenido` is left empty.
QString leer_fichero_regular(const QString &ruta, QByteArray *contenido);

// The path for std::filesystem, made from the system's own kind of
// characters (bytes on POSIX, UTF-16 on Windows), so that no conversion runs:
// converting throws on text that is not valid Unicode, such as a name with an
// unpaired surrogate that a page sent.
std::filesystem::path ruta_del_sistema(const QString &ruta);

// Called first thing in main(). The Windows executable is a GUI program, so
// started from a console its lines would be lost: when its standard output
// is not redirected and the parent has a console, they go to that console.
// Nothing to do elsewhere.
void usar_consola_del_padre();

// Gives the system back the heap memory that the process has freed. glibc's
// allocator keeps what a closed tab frees (its view's buffers, the engine's
// frames, tens of megabytes) for the process's own later use, so a launcher
// that opened many tabs stays as big as it was at its busiest. The Windows
// heap gives freed pages back by itself; nothing happens there.
void devolver_memoria_libre();

// One value of the launcher's policy key (nombres_politicas.h) under the
// machine's or the user's hive, as the registry holds it. Elsewhere than on
// Windows there are no policies: always Ausente.
enum class ColmenaPolitica { Maquina, Usuario };
struct ValorPolitica {
    enum class Tipo { Ausente, Texto, Numero, OtroTipo, Ilegible };
    Tipo tipo = Tipo::Ausente;
    QString texto;
    quint32 numero = 0;
    // The registry's type (REG_BINARY is 3...) for OtroTipo; the system's
    // error code for Ilegible.
    quint32 detalle = 0;
};
ValorPolitica leer_politica(ColmenaPolitica colmena, const QString &nombre);

// Whether the launcher runs inside a Remote Desktop (terminal server)
// session; never elsewhere than on Windows.
bool sesion_remota();

// A crash of this process leaves a report for support in `carpeta`, the
// log's folder (when it exists by then), and nothing is sent anywhere: on
// Windows a minidump, elsewhere a line naming the fatal signal at the end of
// the log file `registro`. Everything the handler needs is made here; it
// stays in place for the rest of the process.
void instalar_informe_de_fallo(const QString &carpeta, const QString &registro);

// The report that a crash of an earlier session left in `carpeta` and that
// no start has taken yet: the minidump under its final name on Windows (the
// oldest then go, so that at most five remain with this session's), the log
// file `registro` elsewhere. Empty text when there is none. Once taken it
// is never answered again.
QString recoger_informe_de_fallo(const QString &carpeta, const QString &registro);

} // namespace lanzador::plataforma
