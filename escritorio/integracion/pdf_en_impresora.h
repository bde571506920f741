#pragma once

// A PDF drawn onto a printer, a sheet per page, each page rasterised at
// PPP_IMPRESION: how a frame is printed, as the PDF the engine makes of its
// document.

#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <functional>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <optional>
#endif

class QPrinter;

namespace lanzador {

// Followed by an empty line and what went wrong.
inline const QString AVISO_PREPARAR_IMPRESION =
    QStringLiteral("No se ha podido preparar la impresion del documento.");
inline const QString AVISO_SIN_DOCUMENTO =
    QStringLiteral("No se ha podido generar el documento para imprimir.");
inline const QString AVISO_SIN_PDF =
    QStringLiteral("La impresion de PDF no esta disponible en esta version del programa.");
inline const QString AVISO_DOCUMENTO_VACIO =
    QStringLiteral("El documento a imprimir esta vacio o danado.");
inline const QString AVISO_SIN_ACCESO_IMPRESORA =
    QStringLiteral("No se ha podido acceder a la impresora seleccionada.");
// Followed by an empty line and what went wrong.
inline const QString AVISO_FALLO_IMPRESION = QStringLiteral("No se ha podido imprimir el documento.");

inline const QString NOMBRE_TEMPORAL_IMPRESION = QStringLiteral("talvora_impresion.pdf");
// Frames are rasterised at this resolution whatever the printer's.
constexpr int PPP_IMPRESION = 300;

// A warning text followed by an empty line and the description.
QString _aviso_con_detalle(const QString &aviso, const QString &detalle);

// The PDF of a frame while it prints: the system temporary folder joined
// with NOMBRE_TEMPORAL_IMPRESION.
QString _ruta_temporal_impresion();

// Pixel size of a page of `puntos` (1/72 inch) at `ppp` dots per inch, each
// side truncated towards zero and at least 1.
QSize _tamano_pixeles(const QSizeF &puntos, int ppp = PPP_IMPRESION);

// Where an image of `imagen` pixels is drawn in `area`: as large as its
// proportions allow (enlarged or reduced), centred in the other direction.
QRectF _rectangulo_ajustado(const QSize &imagen, const QRectF &area);

class PdfEnImpresora : public QObject
{
    Q_OBJECT

public:
    // Every warning goes to `avisar`, the job's, which shows it while the
    // job still holds its state unless `terminado` came before it.
    explicit PdfEnImpresora(std::function<void(const QString &)> avisar, QObject *padre = nullptr);

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Asks the engine for the PDF of the frame's document and draws it on
    // `printer`, which must live until `terminado` or cancelar(). The bytes
    // are taken once the engine's callback has returned.
    void imprimir_marco(const QWebEngineFrame &frame, QPrinter *printer);
    // The frame's bytes have come: `recibido`, then the drawing.
    void _marco_rasterizado(const QByteArray &datos, QPrinter *printer);
#endif
    // Draws the document on `printer`, a sheet per page, then `terminado`.
    void imprimir_datos_pdf(const QByteArray &datos, QPrinter *printer);
    // The frame asked for is no longer wanted: its bytes, if they come, are
    // dropped, and no signal follows.
    void cancelar();

Q_SIGNALS:
    // The frame's bytes are in hand: its page is no longer needed.
    void recibido();
    // Drawn, or given up; whatever the outcome.
    void terminado();

private:
    std::function<void(const QString &)> _avisar;
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::optional<QWebEngineFrame> _marco;   // asked for, its bytes not yet in
    quint64 _pedido = 0;                     // drops the answer of a request before
#endif
};

} // namespace lanzador
