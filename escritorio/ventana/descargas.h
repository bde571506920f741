#pragma once

#include "ventana/superpuesto.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEngineDownloadRequest>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace lanzador {

inline const QString TEXTO_DESCARGA_COMPLETADA = QStringLiteral("Descarga completada: %1");
inline const QString TEXTO_DESCARGA_FALLIDA = QStringLiteral("No se ha podido descargar %1.");
inline const QString TEXTO_DESCARGA_CANCELADA = QStringLiteral("Descarga cancelada: %1");
inline const QString TEXTO_DESCARGA_CANCELAR = QStringLiteral("Cancelar");
inline const QString TEXTO_DESCARGA_ABRIR = QStringLiteral("Abrir");
inline const QString TEXTO_DESCARGA_MOSTRAR = QStringLiteral("Mostrar en la carpeta");
// What the desktop answered when it could not open the file or its folder.
inline const QString TEXTO_DESCARGA_NO_ABIERTA = QStringLiteral("No se ha podido abrir: %1");
// An end row nobody closes goes by itself after this long.
inline constexpr int DURACION_AVISO_DESCARGA_MS = 20000;
// A download that ends sooner shows only its end row.
inline constexpr int ESPERA_FILA_DESCARGA_MS = 1000;

// A size as office staff read it: "512 bytes", "3,2 KB", "10,0 MB" (units
// of 1024, one decimal with a comma).
QString _tamano_legible(qint64 bytes);

// What a running row says of its bytes: "3,2 MB de 10,0 MB", or only the
// bytes so far while the total is unknown.
QString _progreso_descarga(qint64 recibidos, qint64 total);

// Whether the file's type runs something of its own when opened (programs,
// installers, scripts, shortcuts): those are only shown in their folder.
// Windows drops trailing dots and blanks from a name, so "factura.exe. "
// is a program too.
bool _es_ejecutable(const QString &nombre);

// Why a download did not end, in a sentence for the user. The engine may
// give values that Qt does not name (the server sent less than it
// announced): they are read by the range they fall in.
QString _motivo_interrupcion(QWebEngineDownloadRequest::DownloadInterruptReason motivo);

// One download in the list: while it runs, its name, its bytes and
// "Cancelar"; once it ends, what became of it, with "Abrir" and "Mostrar en
// la carpeta" for a completed file, and "Cerrar".
class FilaDescarga : public QFrame
{
    Q_OBJECT

public:
    FilaDescarga(QWebEngineDownloadRequest *descarga, QWidget *padre);

    QWebEngineDownloadRequest *descarga() const { return _descarga; }
    // The engine goes on with the same download under a new request.
    void seguir(QWebEngineDownloadRequest *descarga);
    quint32 id() const { return _id; }
    bool terminada() const { return _terminada; }
    // Ended without its file, and not by the user's cancel.
    bool fallida() const { return _fallida; }
    // The file the download writes: its folder and the name the engine gave.
    QString ruta() const { return _ruta; }

    QLabel *texto() const { return _texto; }
    QLabel *detalle() const { return _detalle; }
    QPushButton *boton_cancelar() const { return _cancelar; }
    QPushButton *boton_abrir() const { return _abrir; }
    QPushButton *boton_mostrar() const { return _mostrar; }
    QPushButton *boton_cerrar() const { return _cerrar; }

    // Turns it into the end row of its download.
    void terminar();
    // A one-line answer of the desktop below the text (empty: none).
    void decir(const QString &linea);

signals:
    void abrir_pulsado(const QString &ruta);
    void mostrar_pulsado(const QString &ruta);
    void cerrada();

private:
    void _progreso();

    QPointer<QWebEngineDownloadRequest> _descarga;
    quint32 _id = 0;
    QString _ruta;
    bool _terminada = false;
    bool _fallida = false;
    // The engine cancels too (a download folder it cannot make): only this
    // is the user's own cancel.
    bool _cancelada = false;
    QLabel *_texto = nullptr;
    QLabel *_detalle = nullptr;
    QPushButton *_cancelar = nullptr;
    QPushButton *_abrir = nullptr;
    QPushButton *_mostrar = nullptr;
    QPushButton *_cerrar = nullptr;
    QTimer *_ocultar = nullptr;
};

// The downloads that the window accepts, as rows over the bottom edge of the
// window, newest on top. A download gets its row once it has run for a
// moment; its end replaces it by an end row, which goes when closed or after
// a while. The list hides when it has no rows.
class AvisosDescarga : public Superpuesto
{
    Q_OBJECT

public:
    explicit AvisosDescarga(QWidget *ventana);

    void seguir(QWebEngineDownloadRequest *descarga);

    // What opens a file with its program and what shows a file in its
    // folder: an empty answer when the desktop did, otherwise why not. The
    // platform's by default; tests put their own.
    using Escritorio = std::function<QString(const QString &)>;
    void fijar_abrir(Escritorio abrir) { _abrir = std::move(abrir); }
    void fijar_mostrar_en_carpeta(Escritorio mostrar) { _mostrar = std::move(mostrar); }

    // The rows as they stand, top first.
    QList<FilaDescarga *> filas() const;

signals:
    // A row came, changed into an end row, or went.
    void filas_cambiadas();

private:
    void _colocar(const QRect &zona) override;
    FilaDescarga *_fila_de(quint32 id) const;
    FilaDescarga *_anadir_fila(QWebEngineDownloadRequest *descarga);
    void _estado(QWebEngineDownloadRequest *descarga);
    void _recolocar();

    Escritorio _abrir;
    Escritorio _mostrar;
    QVBoxLayout *_columna = nullptr;
    // The running downloads by the engine's number, each with the request
    // that now stands for it.
    QHash<quint32, QPointer<QWebEngineDownloadRequest>> _seguidas;
};

} // namespace lanzador
