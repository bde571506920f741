/*
 * Takes the launcher's messages and console lines to a log file that rotates by size. Both reach
 * a_registro, which hands them to the one Registro in place; the message handler also passes every
 * message on to the handler before it. Registro cleans the text, folds repeats into a count, then
 * keeps the line in memory or appends it to the file. Two locks are taken in a fixed order:
 * cerrojo_instalado, which guards which log is in place, then the Registro's own _cerrojo, which
 * guards its state.
 */
#include "arranque/registro.h"

#include "arranque/configuracion.h"
#include "arranque/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace lanzador {

Q_LOGGING_CATEGORY(registro_cat, "lanzador.registro")

namespace {

const QString MARCA_OMITIDO = QStringLiteral("[datos omitidos]");
// Lines kept while the folder is put off; a start writes a few dozen.
constexpr int PENDIENTES_MAXIMAS = 1000;

// The log in place and the handler that was there before it. Recursive: a
// message raised while a line is written comes back through the handler.
QRecursiveMutex cerrojo_instalado;
// Not owned: it points into the living RegistroInstalado. This and anterior are read and changed
// only under cerrojo_instalado.
Registro *instalado = nullptr;
QtMessageHandler anterior = nullptr;
// Writing the log must never log: a message raised meanwhile only goes on.
thread_local bool escribiendo = false;

bool es_propia(const char *categoria)
{
    // 9 is the length of "lanzador." with its dot, so "lanzador.traza" matches and a bare
    // "lanzador" does not.
    return categoria && qstrncmp(categoria, "lanzador.", 9) == 0;
}

QString nivel(QtMsgType tipo)
{
    switch (tipo) {
    case QtDebugMsg:
        return QStringLiteral("DEPURACION");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("AVISO");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        break;
    }
    return QStringLiteral("FATAL");
}

void a_registro(const QString &texto, bool inicio = false)
{
    // The flag is per thread: a message raised by this thread's own write is left out of the log,
    // while other threads wait at the lock and then write theirs.
    if (escribiendo)
        return;
    escribiendo = true;
    {
        // Held for the whole write, so that ~RegistroInstalado cannot take the log away in the
        // middle of a line.
        QMutexLocker cerrado(&cerrojo_instalado);
        if (instalado) {
            if (inicio)
                instalado->escribir_inicio(texto);
            else
                instalado->escribir(texto);
        }
    }
    escribiendo = false;
}

void manejador(QtMsgType tipo, const QMessageLogContext &contexto, const QString &mensaje)
{
    // The log comes first, since a fatal message ends the program once it has been handled.
    if (es_propia(contexto.category))
        a_registro(nivel(tipo) + QLatin1Char(' ') + QLatin1String(contexto.category) + QStringLiteral(": ") + mensaje);
    QtMessageHandler siguiente = nullptr;
    {
        // Copied under the lock but called after its release, so a slow handler does not hold up
        // other threads' lines.
        QMutexLocker cerrado(&cerrojo_instalado);
        siguiente = anterior;
    }
    if (siguiente)
        siguiente(tipo, contexto, mensaje);
}

} // namespace

QString _carpeta_registro(const QString &almacen)
{
    return QDir(almacen).filePath(CARPETA_REGISTRO);
}

QString _texto_para_registro(const QString &texto)
{
    // "scheme://user:password@": the password runs to the last "@" before
    // the host, as _direccion_sin_clave reads it.
    static const QRegularExpression clave(QStringLiteral("\\b([a-z][a-z0-9+.\\-]*://[^\\s/:]*):[^\\s/]*@"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression base64(QStringLiteral("[A-Za-z0-9+/]{200,}={0,2}"));

    QString linea = texto;
    for (QChar &c : linea) {
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    linea.replace(clave, QStringLiteral("\\1:***@"));
    linea.replace(base64, MARCA_OMITIDO);
    return _recortado(linea, LARGO_MAXIMO_LINEA);
}

QString _direccion_para_registro(const QUrl &url)
{
    return _direccion_sin_clave(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
}

// Touches no file. A count of files below 1 is taken as 1, which makes _rotar delete the full file
// instead of renaming it.
Registro::Registro(const QString &carpeta, Reloj reloj, qint64 tamano_maximo, int ficheros)
    : _carpeta(carpeta)
    , _reloj(std::move(reloj))
    , _tamano_maximo(tamano_maximo)
    , _ficheros(std::max(ficheros, 1))
{
}

QString Registro::ruta() const
{
    return QDir(_carpeta).filePath(FICHERO_REGISTRO);
}

Registro::~Registro()
{
    // If the folder is still put off and missing, this count and the lines in memory go with the
    // object, and no folder is made.
    QMutexLocker cerrado(&_cerrojo);
    _soltar_repeticiones();
}

QDateTime Registro::_ahora() const
{
    return _reloj ? _reloj() : QDateTime::currentDateTime();
}

QByteArray Registro::_linea(const QDateTime &cuando, const QString &texto)
{
    return (cuando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ') + texto
            + QLatin1Char('\n'))
        .toUtf8();
}

bool Registro::escribir(const QString &texto)
{
    const QDateTime cuando = _ahora();
    const QString ajustado = _texto_para_registro(texto);
    QMutexLocker cerrado(&_cerrojo);
    // The null check matters for a first line that is empty, which would otherwise equal the unset
    // _ultimo and pass for a repeat.
    if (!_ultimo.isNull() && ajustado == _ultimo) {
        // The interval runs from the first repeat, not from the written line. With one event every
        // 5 seconds, written at 0 s, the count begins at 5 s and at 65 s becomes "(repetido 13
        // veces)"; _ultimo stays, so the next one starts a new count.
        if (_repeticiones == 0)
            _desde = cuando;
        ++_repeticiones;
        _ultima_repeticion = cuando;
        // A flood that never stops still shows in the file now and then.
        if (_desde.msecsTo(cuando) >= INTERVALO_REPETICIONES_MS)
            _soltar_repeticiones();
        return true;
    }
    // The held count belongs to the earlier event, so it goes out before _ultimo changes.
    _soltar_repeticiones();
    _ultimo = ajustado;
    return _emitir(_linea(cuando, ajustado));
}

bool Registro::escribir_inicio(const QString &texto)
{
    const QDateTime cuando = _ahora();
    const QString ajustado = _texto_para_registro(texto);
    QMutexLocker cerrado(&_cerrojo);
    // Not compared with _ultimo: a start line is emitted even when it equals the line before it.
    _soltar_repeticiones();
    _ultimo = ajustado;
    const QByteArray linea = _linea(cuando, ajustado);
    const bool escrita = _emitir(linea);
    // Set after the line is emitted, and even if that failed or was put off, so that files begun
    // later still get it.
    _cabecera = linea;
    return escrita;
}

// The caller holds _cerrojo, which is not recursive. The count is zeroed before anything is
// written.
void Registro::_soltar_repeticiones()
{
    const qint64 veces = std::exchange(_repeticiones, 0);
    if (veces == 1)
        _emitir(_linea(_ultima_repeticion, _ultimo));
    else if (veces > 1)
        _emitir(_linea(_ultima_repeticion, _ultimo + QStringLiteral(" (repetido %1 veces)").arg(veces)));
}

bool Registro::_emitir(const QByteArray &linea)
{
    if (_aplazada && !QFileInfo(_carpeta).isDir()) {
        // When the list is full the newest lines are dropped, which keeps the beginning of the
        // start. The answer is false even for a kept line, as it is not in the file.
        if (_pendientes.size() < PENDIENTES_MAXIMAS)
            _pendientes.append(linea);
        return false;
    }
    return _escribir_linea(linea);
}

void Registro::aplazar_carpeta()
{
    QMutexLocker cerrado(&_cerrojo);
    _aplazada = true;
}

void Registro::permitir_carpeta()
{
    QMutexLocker cerrado(&_cerrojo);
    _aplazada = false;
    // Kept lines already carry the time of their event and go out oldest first. The list is
    // emptied, so a second call writes nothing twice.
    const QList<QByteArray> pendientes = std::exchange(_pendientes, {});
    for (const QByteArray &linea : pendientes)
        _escribir_linea(linea);
}

bool Registro::_escribir_linea(const QByteArray &linea)
{
    const qint64 tamano = QFileInfo(ruta()).size();
    bool rotado = false;
    // A missing file has size 0 and is not rotated, nor is an empty one, even for a line above the
    // limit. With a limit of 1048576, a file of 1048500 bytes and a line of 100 rotates first.
    if (tamano > 0 && tamano + linea.size() > _tamano_maximo) {
        if (!_rotar())
            return false;
        rotado = true;
    }
    if (!QDir().mkpath(_carpeta))
        return false;
    QFile fichero(ruta());
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A new file begins with the start of the session its lines belong to
    // (unless that line is the one being written, held back until now).
    QByteArray escrito = linea;
    if ((rotado || fichero.size() == 0) && !_cabecera.isEmpty() && linea != _cabecera)
        escrito.prepend(_cabecera);
    // A partial write counts as failure, and the flush brings out errors that buffering would
    // hide.
    return fichero.write(escrito) == escrito.size() && fichero.flush();
}

// lanzador.log becomes lanzador.log.1, .1 becomes .2 and so on; the oldest
// goes. A step that fails leaves its name taken, the renames after it fail
// too, and the line is lost rather than the bound.
bool Registro::_rotar()
{
    const QString base = ruta();
    const auto antiguo = [&base](int n) { return base + QLatin1Char('.') + QString::number(n); };
    if (_ficheros == 1)
        return QFile::remove(base);
    QFile::remove(antiguo(_ficheros - 1));
    // From the highest number down, because QFile::rename does not replace an existing file. With
    // three files, .2 is removed, .1 becomes .2, and the current one becomes .1.
    for (int n = _ficheros - 2; n >= 1; --n)
        QFile::rename(antiguo(n), antiguo(n + 1));
    return QFile::rename(base, antiguo(1));
}

RegistroInstalado::RegistroInstalado(const QString &carpeta, Registro::Reloj reloj)
    : _registro(carpeta, std::move(reloj))
{
    // Held until anterior is set: a message from another thread that meets the new handler at once
    // waits here instead of finding no handler to pass it on to.
    QMutexLocker cerrado(&cerrojo_instalado);
    instalado = &_registro;
    anterior = qInstallMessageHandler(manejador);
}

RegistroInstalado::~RegistroInstalado()
{
    // Runs before _registro is destroyed, so nothing reaches it through instalado while it writes
    // its last count.
    QMutexLocker cerrado(&cerrojo_instalado);
    qInstallMessageHandler(anterior);
    instalado = nullptr;
    anterior = nullptr;
}

void _registrar_consola(const QString &linea)
{
    a_registro(linea);
}

void _registrar_inicio(const QString &linea)
{
    a_registro(linea, true);
}

void _permitir_carpeta_registro()
{
    QMutexLocker cerrado(&cerrojo_instalado);
    if (instalado)
        instalado->permitir_carpeta();
}

} // namespace lanzador
