/*
 * Turns the browser engine's download requests into rows laid over the bottom of the window. A
 * request enters through AvisosDescarga::seguir, which files it under its number and gives it a
 * row if it is still running after a short wait; from then on the row reads its bytes from the
 * request's own signals. The end comes in through _estado, which takes the number out of the
 * table, makes a row if there is none yet and has it show the outcome. Rows only emit signals for
 * their buttons; the list opens files, removes rows and places itself again after each change. The
 * free functions at the top produce the Spanish texts and judge file types.
 */
#include "ventana/descargas.h"

#include "arranque/registro.h"
#include "plataforma/plataforma.h"
#include "ventana/avisos.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lanzador {

namespace {

// Kept free, in pixels, at both sides of the list and below it; _colocar also takes it off the
// greatest height.
constexpr int MARGEN = 12;

QString _nombre(const QWebEngineDownloadRequest *descarga)
{
    return descarga->downloadFileName();
}

QString _ruta_de(const QWebEngineDownloadRequest *descarga)
{
    return QDir(descarga->downloadDirectory()).filePath(descarga->downloadFileName());
}

} // namespace

// Divides by 1024 until the value fits its unit: 3277 bytes give 3.2002 and so "3,2 KB". A
// negative count reads "0 bytes", and beyond TB there is no further unit, so larger values just
// grow in TB.
QString _tamano_legible(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(qMax<qint64>(bytes, 0));
    static const char *const UNIDADES[] = {"KB", "MB", "GB", "TB"};
    double valor = double(bytes) / 1024.0;
    int unidad = 0;
    // 1023,96 KB would be written "1024,0 KB": it is already the next unit.
    while (valor >= 1023.95 && unidad < 3) {
        valor /= 1024.0;
        ++unidad;
    }
    // The decimal comma whatever the system's locale: every text is Spanish.
    static const QLocale espanol(QLocale::Spanish, QLocale::Spain);
    QLocale formato = espanol;
    // Values from 1000 to 1023,9 stay in their unit, so a thousands separator could otherwise turn
    // up next to the decimal comma.
    formato.setNumberOptions(QLocale::OmitGroupSeparator);
    return formato.toString(valor, 'f', 1) + QLatin1Char(' ') + QLatin1String(UNIDADES[unidad]);
}

QString _progreso_descarga(qint64 recibidos, qint64 total)
{
    // A total of zero counts as unknown too, so the text never reads "de 0 bytes".
    if (total <= 0)
        return _tamano_legible(recibidos);
    return QStringLiteral("%1 de %2").arg(_tamano_legible(recibidos), _tamano_legible(total));
}

bool _es_ejecutable(const QString &nombre)
{
    static const QStringList TIPOS = {
        QStringLiteral("exe"), QStringLiteral("msi"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("ps1"), QStringLiteral("vbs"),
        QStringLiteral("js"),  QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("lnk"),
        QStringLiteral("url"), QStringLiteral("hta"), QStringLiteral("cpl"), QStringLiteral("reg"),
        QStringLiteral("jar"), QStringLiteral("desktop"), QStringLiteral("sh"),
    };
    QString limpio = nombre;
    // Strips dots and blanks in any mixture from the end: "factura.exe. " loses the blank, then
    // the dot, and the search below finds "exe". Without this the last dot would be the trailing
    // one and the type would be a blank.
    while (!limpio.isEmpty() && (limpio.endsWith(QLatin1Char('.')) || limpio.endsWith(QLatin1Char(' '))))
        limpio.chop(1);
    const int punto = limpio.lastIndexOf(QLatin1Char('.'));
    if (punto < 0)
        return false;
    // Only what follows the last dot counts, in lower case as the list is written:
    // "informe.pdf.EXE" gives "exe" and is a program. New entries in the list must be lower case
    // and without the dot.
    return TIPOS.contains(limpio.mid(punto + 1).toLower());
}

QString _motivo_interrupcion(QWebEngineDownloadRequest::DownloadInterruptReason motivo)
{
    using D = QWebEngineDownloadRequest;
    const QString GUARDAR = QStringLiteral("No se ha podido guardar el archivo en el disco.");
    const QString CONEXION = QStringLiteral("Se perdio la conexion con el servidor.");
    switch (motivo) {
    case D::NoReason:
        return QStringLiteral("La descarga se ha detenido sin dar motivo.");
    case D::FileFailed:
    case D::FileTransientError:
        return GUARDAR;
    case D::FileAccessDenied:
        return QStringLiteral("No se puede escribir en la carpeta de descargas.");
    case D::FileNoSpace:
        return QStringLiteral("No queda espacio en el disco.");
    case D::FileNameTooLong:
        return QStringLiteral("El nombre o la ruta del archivo es demasiado largo.");
    case D::FileTooLarge:
        return QStringLiteral("El archivo es demasiado grande para el disco.");
    case D::FileVirusInfected:
        return QStringLiteral("El antivirus ha encontrado un virus en el archivo.");
    case D::FileBlocked:
        return QStringLiteral("Las directivas de este equipo no permiten esta descarga.");
    case D::FileSecurityCheckFailed:
        return QStringLiteral("No se ha podido comprobar que el archivo sea seguro.");
    case D::FileTooShort:
        return QStringLiteral("El archivo ha llegado incompleto.");
    case D::FileHashMismatch:
        return QStringLiteral("El archivo recibido no coincide con el esperado.");
    case D::NetworkFailed:
    case D::NetworkTimeout:
    case D::NetworkDisconnected:
    case D::NetworkServerDown:
    case D::ServerFailed:
    case D::ServerUnreachable:
        return CONEXION;
    case D::NetworkInvalidRequest:
        return QStringLiteral("La red no ha admitido la peticion.");
    case D::ServerBadContent:
        return QStringLiteral("El servidor no tiene ese archivo.");
    case D::ServerUnauthorized:
        return QStringLiteral("El servidor pide identificarse para dar este archivo.");
    case D::ServerCertProblem:
        return QStringLiteral("El certificado del servidor no es valido.");
    case D::ServerForbidden:
        return QStringLiteral("El servidor no permite descargar este archivo.");
    case D::UserCanceled:
        return QStringLiteral("Se ha cancelado la descarga.");
    }
    // The engine's own numbering: files below 20, the network below 30, the
    // server below 40 (38: it sent less than it announced), then the user.
    const int valor = int(motivo);
    // Reached only by values that no case above names, since every case returns. The tests must
    // stay in rising order: 38 fails the first, passes the second and reads as a lost connection.
    if (valor < 20)
        return GUARDAR;
    if (valor < 40)
        return CONEXION;
    return QStringLiteral("Se ha cancelado la descarga.");
}

// Builds every widget for both stages of the row at once; terminar later only switches which ones
// are visible. The path is taken here, once, so the end row can still name and open the file when
// the request object is gone.
FilaDescarga::FilaDescarga(QWebEngineDownloadRequest *descarga, QWidget *padre)
    : QFrame(padre)
    , _descarga(descarga)
    , _ruta(_ruta_de(descarga))
{
    setObjectName(QStringLiteral("fila_descarga"));
    _texto = new QLabel(_nombre(descarga), this);
    _texto->setWordWrap(true);
    _detalle = new QLabel(this);
    _detalle->setWordWrap(true);
    _cancelar = new QPushButton(TEXTO_DESCARGA_CANCELAR, this);
    _abrir = new QPushButton(TEXTO_DESCARGA_ABRIR, this);
    _abrir->hide();
    _mostrar = new QPushButton(TEXTO_DESCARGA_MOSTRAR, this);
    _mostrar->hide();
    _cerrar = new QPushButton(TEXTO_CERRAR, this);
    _cerrar->hide();
    _ocultar = new QTimer(this);
    _ocultar->setSingleShot(true);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(_texto);
    textos->addWidget(_detalle);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addLayout(textos, 1);
    fila->addWidget(_cancelar);
    fila->addWidget(_abrir);
    fila->addWidget(_mostrar);
    fila->addWidget(_cerrar);

    connect(_cancelar, &QPushButton::clicked, this, [this] {
        // Set before the call, so that terminar already finds it if the change of state arrives
        // while cancel() is still running.
        _cancelada = true;
        if (_descarga)
            _descarga->cancel();
    });
    connect(_abrir, &QPushButton::clicked, this, [this] { emit abrir_pulsado(_ruta); });
    connect(_mostrar, &QPushButton::clicked, this, [this] { emit mostrar_pulsado(_ruta); });
    connect(_cerrar, &QPushButton::clicked, this, &FilaDescarga::cerrada);
    connect(_ocultar, &QTimer::timeout, this, &FilaDescarga::cerrada);
    // Connects the byte signals and writes the first progress line, by the same way a later
    // replacement request takes.
    seguir(descarga);
}

void FilaDescarga::seguir(QWebEngineDownloadRequest *descarga)
{
    // The earlier request may still exist; cut off from the row, it can no longer trigger updates.
    // On the call from the constructor there is nothing connected yet, and a request already
    // destroyed reads as null here.
    if (_descarga)
        disconnect(_descarga, nullptr, this, nullptr);
    _descarga = descarga;
    _id = descarga->id();
    connect(descarga, &QWebEngineDownloadRequest::receivedBytesChanged, this, &FilaDescarga::_progreso);
    connect(descarga, &QWebEngineDownloadRequest::totalBytesChanged, this, &FilaDescarga::_progreso);
    _progreso();
}

void FilaDescarga::_progreso()
{
    // Once the row has ended, the detail line holds the reason or the desktop's answer, which a
    // late byte signal must not overwrite.
    if (_terminada || !_descarga)
        return;
    _detalle->setText(_progreso_descarga(_descarga->receivedBytes(), _descarga->totalBytes()));
}

// Reads the outcome from the request's state, so it must run after that state is final. A request
// that no longer exists counts as interrupted without a reason.
void FilaDescarga::terminar()
{
    using D = QWebEngineDownloadRequest;
    _terminada = true;
    _cancelar->hide();
    _cerrar->show();
    _detalle->clear();
    const QString nombre = QFileInfo(_ruta).fileName();
    const auto estado = _descarga ? _descarga->state() : D::DownloadInterrupted;
    // A cancelled state is a failure unless the user pressed the button: cancelled with _cancelada
    // set gives false, cancelled without it gives true. An interruption is a failure even if the
    // button was pressed.
    _fallida = estado != D::DownloadCompleted && !(estado == D::DownloadCancelled && _cancelada);
    if (estado == D::DownloadCompleted) {
        _texto->setText(TEXTO_DESCARGA_COMPLETADA.arg(nombre));
        // A file that would run something gets no "Abrir", only the button that shows it in its
        // folder.
        _abrir->setVisible(!_es_ejecutable(nombre));
        _mostrar->show();
    } else if (!_fallida) {
        _texto->setText(TEXTO_DESCARGA_CANCELADA.arg(nombre));
    } else if (estado == D::DownloadCancelled) {
        // Cancelled by the engine, which gives no reason of its own: it does
        // so when it cannot make the download folder.
        _texto->setText(TEXTO_DESCARGA_FALLIDA.arg(nombre));
        // The folder itself is examined to find a cause: missing or not writable, it gives the
        // message about the download folder; otherwise no reason is claimed.
        const QFileInfo carpeta(QFileInfo(_ruta).absolutePath());
        _detalle->setText(_motivo_interrupcion(carpeta.isDir() && carpeta.isWritable() ? D::NoReason
                                                                                      : D::FileAccessDenied));
    } else {
        _texto->setText(TEXTO_DESCARGA_FALLIDA.arg(nombre));
        _detalle->setText(_motivo_interrupcion(_descarga ? _descarga->interruptReason() : D::NoReason));
    }
    _detalle->setVisible(!_detalle->text().isEmpty());
    _ocultar->start(DURACION_AVISO_DESCARGA_MS);
}

// Replaces the detail line. The list calls it from the two buttons that only a completed row
// shows, so it does not wipe out the reason of a failure.
void FilaDescarga::decir(const QString &linea)
{
    _detalle->setText(linea);
    _detalle->setVisible(!linea.isEmpty());
}

AvisosDescarga::AvisosDescarga(QWidget *ventana)
    : Superpuesto(ventana)
    , _abrir(&plataforma::abrir_con_programa_asociado)
    , _mostrar(&plataforma::mostrar_en_carpeta)
{
    setObjectName(QStringLiteral("avisos_descarga"));
    _columna = new QVBoxLayout(this);
    _columna->setSpacing(8);
}

// Reads the rows from the layout, which is the only record of them: a row taken out of the layout
// no longer counts, even before it is deleted.
QList<FilaDescarga *> AvisosDescarga::filas() const
{
    QList<FilaDescarga *> lista;
    for (int i = 0; i < _columna->count(); ++i)
        if (auto *fila = qobject_cast<FilaDescarga *>(_columna->itemAt(i)->widget()))
            lista << fila;
    return lista;
}

// Gives null for a download that has no row yet. End rows are found as well until they are closed.
FilaDescarga *AvisosDescarga::_fila_de(quint32 id) const
{
    for (FilaDescarga *fila : filas())
        if (fila->id() == id)
            return fila;
    return nullptr;
}

void AvisosDescarga::seguir(QWebEngineDownloadRequest *descarga)
{
    if (!descarga)
        return;
    const quint32 id = descarga->id();
    // After a cut the engine starts the same download again by itself, a
    // few times, each under a new request of the same number; the one
    // before stays behind, never to end.
    auto ya = _seguidas.find(id);
    if (ya != _seguidas.end()) {
        *ya = descarga;
        // Before the wait is over there may be no row; the timer then picks up the new request
        // from the table.
        if (FilaDescarga *fila = _fila_de(id))
            fila->seguir(descarga);
    } else {
        _seguidas.insert(id, descarga);
        // Holds the number and not the request, so the row is made for whichever request stands
        // for the download by then. A download that ended meanwhile is no longer in the table, and
        // one whose request was destroyed reads as null; neither gets a row here.
        QTimer::singleShot(ESPERA_FILA_DESCARGA_MS, this, [this, id] {
            const auto seguida = _seguidas.constFind(id);
            if (seguida != _seguidas.constEnd() && *seguida && !_fila_de(id))
                _anadir_fila(*seguida);
        });
    }
    connect(descarga, &QWebEngineDownloadRequest::stateChanged, this, [this, descarga] { _estado(descarga); });
}

FilaDescarga *AvisosDescarga::_anadir_fila(QWebEngineDownloadRequest *descarga)
{
    auto *fila = new FilaDescarga(descarga, this);
    _columna->insertWidget(0, fila);
    fila->show();
    connect(fila, &FilaDescarga::abrir_pulsado, this, [this, fila](const QString &ruta) {
        // With no function set the answer is empty, which counts as success and clears the line.
        const QString no = _abrir ? _abrir(ruta) : QString();
        fila->decir(no.isEmpty() ? QString() : TEXTO_DESCARGA_NO_ABIERTA.arg(no));
        _recolocar();
    });
    connect(fila, &FilaDescarga::mostrar_pulsado, this, [this, fila](const QString &ruta) {
        const QString no = _mostrar ? _mostrar(ruta) : QString();
        fila->decir(no.isEmpty() ? QString() : TEXTO_DESCARGA_NO_ABIERTA.arg(no));
        _recolocar();
    });
    connect(fila, &FilaDescarga::cerrada, this, [this, fila] {
        // Out of the layout first, so that _recolocar no longer counts the row and can hide an
        // empty list. Deletion is deferred because the row is still emitting this signal.
        _columna->removeWidget(fila);
        fila->hide();
        fila->deleteLater();
        _recolocar();
        emit filas_cambiadas();
    });
    _recolocar();
    emit filas_cambiadas();
    return fila;
}

// Acts once per download: states that are not an end, numbers no longer in the table and requests
// since replaced by another are all ignored.
void AvisosDescarga::_estado(QWebEngineDownloadRequest *descarga)
{
    const auto estado = descarga->state();
    const auto seguida = _seguidas.constFind(descarga->id());
    if (estado == QWebEngineDownloadRequest::DownloadRequested
        || estado == QWebEngineDownloadRequest::DownloadInProgress || seguida == _seguidas.constEnd()
        || *seguida != descarga)
        return;
    // Removed before the row is made, so a pending timer finds nothing to show. It also makes the
    // cancel() asked for below pass unnoticed, and the row keeps its reason for the interruption.
    _seguidas.remove(descarga->id());

    FilaDescarga *fila = _fila_de(descarga->id());
    const bool nueva = !fila;
    if (nueva)
        fila = _anadir_fila(descarga);
    fila->terminar();
    if (fila->fallida())
        qCWarning(registro_cat).noquote() << "Descarga fallida:" << _nombre(descarga) << "-"
                                          << descarga->interruptReasonString();
    // An interrupted download is kept for a resume that the launcher never
    // offers: cancelled, the engine lets it go. (It writes into a name of its
    // own, "<name>.download", and removes that itself: no part of the file
    // is ever left under the final name.) Out of the engine's signal first.
    if (estado == QWebEngineDownloadRequest::DownloadInterrupted) {
        const QPointer<QWebEngineDownloadRequest> interrumpida(descarga);
        QTimer::singleShot(0, this, [interrumpida] {
            if (interrumpida)
                interrumpida->cancel();
        });
    }
    _recolocar();
    // _anadir_fila has already announced a row made here, so only one that stood before is
    // announced now.
    if (!nueva)
        emit filas_cambiadas();
}

void AvisosDescarga::_recolocar()
{
    if (filas().isEmpty()) {
        hide();
        return;
    }
    // Drops the layout's cached sizes, since texts and buttons may have changed the height that
    // _colocar asks for.
    _columna->invalidate();
    aparecer();
}

void AvisosDescarga::_colocar(const QRect &zona)
{
    // At least 480 wide, unless the window is too narrow: in a window 1000 wide, a hint of 300
    // gives 480 and x = 260; in one 400 wide it gives 376.
    const int ancho = qMin(zona.width() - 2 * MARGEN, qMax(480, sizeHint().width()));
    // The labels wrap, so the height depends on the width chosen above; the plain hint serves when
    // the layout gives no such height.
    const int alto_deseado = heightForWidth(ancho) > 0 ? heightForWidth(ancho) : sizeHint().height();
    // Never taller than the window, however many downloads run.
    const int alto = qMin(alto_deseado, zona.height() - 2 * MARGEN);
    const int x = zona.left() + (zona.width() - ancho) / 2;
    const int y = zona.bottom() - MARGEN - alto;
    setGeometry(x, y, ancho, alto);
}

} // namespace lanzador
