#pragma once

// Printing of pages and frames: the texts the user sees and the arithmetic
// of drawing a PDF on a printer. The operations themselves belong to
// Navegador (ventana/navegador.h) and are defined in impresion.cpp.

#include <QByteArray>
#include <QPrinter>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace lanzador {

inline const QString AVISO_SIN_IMPRESION =
    QStringLiteral("La impresion no esta disponible en esta version del programa.");
inline const QString AVISO_SIN_IMPRESORA = QStringLiteral(
    "No hay ninguna impresora instalada en este equipo.\n"
    "\n"
    "Conecta o instala una impresora (o activa \"Microsoft Print to PDF\" para guardar el "
    "documento en PDF) y vuelve a intentar la impresion.");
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

// Writes datos to ruta, creating it or replacing what stands there, without
// ever writing through a link at ruta: the bytes go to a new file beside it,
// which then takes its name. On failure answers false with *error set.
bool _escribir_sin_seguir_enlaces(const QString &ruta, const QByteArray &datos, QString *error);

// Pixel size of a page of `puntos` (1/72 inch) at `ppp` dots per inch, each
// side truncated towards zero and at least 1.
QSize _tamano_pixeles(const QSizeF &puntos, int ppp = PPP_IMPRESION);

// Where an image of `imagen` pixels is drawn in `area`: as large as its
// proportions allow (enlarged or reduced), centred in the other direction.
QRectF _rectangulo_ajustado(const QSize &imagen, const QRectF &area);

} // namespace lanzador
