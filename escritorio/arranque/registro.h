#pragma once

// The log file for support: what the console shows, the launcher's own
// warnings and errors, and the start-up trace when it is turned on, one line
// per event behind its date and time, in the storage folder. A GUI program
// on Windows has no console, so without it those lines would be lost.

#include "arranque/ajustes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <functional>

namespace lanzador {

// The launcher's events worth a line in the log (a renderer that ended, a
// print that failed, a bridge call refused, a menu that could not be read, a
// download that failed): one qCWarning(registro_cat()) in the place that
// knows of it. Every category named lanzador.* reaches the log.
Q_DECLARE_LOGGING_CATEGORY(registro_cat)

inline const QString CARPETA_REGISTRO = QStringLiteral("registro");
inline const QString FICHERO_REGISTRO = QStringLiteral("lanzador.log");
// At this size the file moves aside as lanzador.log.1 (and .1 to .2, the
// oldest going), so the log never takes more than this times FICHEROS_REGISTRO.
inline constexpr qint64 TAMANO_MAXIMO_REGISTRO = 1024 * 1024;
inline constexpr int FICHEROS_REGISTRO = 3;
// A line longer than this is cut: one event, never a document.
inline constexpr int LARGO_MAXIMO_LINEA = 2000;
// An event repeated without a break is written once; its repeats become one
// line "<event> (repetido N veces)" when another event comes, at the end, or
// at the first repeat this long after the count began, so that a flood of
// one event cannot push the rest of the story out of the files.
inline constexpr qint64 INTERVALO_REPETICIONES_MS = 60 * 1000;

// _STORAGE/registro.
QString _carpeta_registro(const QString &almacen);

// A text as the log may hold it: on one line, the password of every address
// in it masked as on the console ("usuario:***@"), any long run of Base64
// (a document a page handed over) left out, and cut at LARGO_MAXIMO_LINEA.
QString _texto_para_registro(const QString &texto);

// An address for a log line: masked as on the console, without its query
// and fragment, which may carry what a page's form held.
QString _direccion_para_registro(const QUrl &url);

// The file and its rotation. Each line opens, appends and closes the file,
// so nothing of it stays open between events (another program may read or
// remove it). A line that cannot be written is lost, and nothing else
// happens: the log never stops the launcher. Callable from any thread.
// The session's start line (escribir_inicio) heads every file that a
// rotation begins, so that each file says which start its lines belong to.
//
// A start that fails before the server answered must leave no folder in the
// storage: aplazar_carpeta() keeps the lines in memory for as long as the
// folder does not exist, and permitir_carpeta() makes it and writes them.
// A folder that already exists takes every line at once.
class Registro
{
public:
    using Reloj = std::function<QDateTime()>;

    // reloj gives the time of each line (the local time when not given).
    explicit Registro(const QString &carpeta, Reloj reloj = {},
                      qint64 tamano_maximo = TAMANO_MAXIMO_REGISTRO, int ficheros = FICHEROS_REGISTRO);
    // Writes the count of repeats still held.
    ~Registro();
    Registro(const Registro &) = delete;
    Registro &operator=(const Registro &) = delete;

    // One line: the time, then the text made fit by _texto_para_registro.
    // Answers whether it reached the file; a repeat of the line before it
    // is only counted, and answers true.
    bool escribir(const QString &texto);
    // The same for the session's start line, which then heads each new file.
    bool escribir_inicio(const QString &texto);

    QString ruta() const;

    void aplazar_carpeta();
    void permitir_carpeta();

private:
    QDateTime _ahora() const;
    static QByteArray _linea(const QDateTime &cuando, const QString &texto);
    // Writes now, or keeps for later while the folder is put off.
    bool _emitir(const QByteArray &linea);
    // The count of the repeats held, as a line of its own (none when nothing
    // was repeated; the line itself again after a single repeat).
    void _soltar_repeticiones();
    bool _escribir_linea(const QByteArray &linea);
    bool _rotar();

    QString _carpeta;
    Reloj _reloj;
    qint64 _tamano_maximo;
    int _ficheros;
    bool _aplazada = false;
    QList<QByteArray> _pendientes;   // while the folder is put off
    QByteArray _cabecera;            // the session's start line, once written
    QString _ultimo;                 // the text of the last line written
    qint64 _repeticiones = 0;        // of _ultimo since it was written
    QDateTime _desde;                // when that count began
    QDateTime _ultima_repeticion;
    QMutex _cerrojo;
};

// While it lives, every line of _consola and every message of a lanzador.*
// category (the trace, lanzador.traza, once its rules turn it on) also goes
// to a Registro in carpeta; all messages still reach the handler in place
// before, so the console shows what it showed. One at a time.
class RegistroInstalado
{
public:
    explicit RegistroInstalado(const QString &carpeta, Registro::Reloj reloj = {});
    ~RegistroInstalado();
    RegistroInstalado(const RegistroInstalado &) = delete;
    RegistroInstalado &operator=(const RegistroInstalado &) = delete;

    Registro &registro() { return _registro; }

private:
    Registro _registro;
};

// A console line, as _consola wrote it, for the log in place (if any).
void _registrar_consola(const QString &linea);
// The same for the session's start line (_consola_inicio).
void _registrar_inicio(const QString &linea);

// From here on the start may touch the storage: the log in place (if any)
// makes its folder and writes what it kept.
void _permitir_carpeta_registro();

} // namespace lanzador
