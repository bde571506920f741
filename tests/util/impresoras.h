#pragma once

// Helpers for the printing tests: answering the print dialog through the
// application's active modal widget, the private CUPS printer "PDF" that the
// test fixture starts (tests/integracion/cups_preparar.sh), and reading what
// it printed with poppler's pdfinfo and pdftoppm.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

#include <QObject>

class QWidget;

namespace lanzador::pruebas {

// Watches, while the event loop runs, for visible active modal widgets and
// hands each one to `manejador` until it answers true, limite_ms pass or
// `vida` is destroyed. The manejador must close the widget it handles.
void al_aparecer_modal(QObject *vida, std::function<bool(QWidget *)> manejador, int limite_ms = 15000);

// What the tests did with print dialogs. The watcher dies with it.
struct DialogosImpresion : QObject {
    int vistos = 0;
    int avisos = 0;   // message boxes that showed up instead
};

// Answers every print dialog that shows up within limite_ms: accepts the
// first `aceptar` of them and rejects the rest. A message box counts in
// `avisos` and is left alone (another watcher may want it).
void responder_dialogos_impresion(DialogosImpresion *destino, int aceptar, int limite_ms = 15000);

// The printer of the fixture. Every call runs CUPS' own commands against
// the fixture's scheduler (CUPS_SERVER, set by CTest).
inline const QString IMPRESORA_PRUEBA = QStringLiteral("PDF");
bool hay_planificador_cups();
bool quitar_impresora_prueba();
bool poner_impresora_prueba();

// The folder that the fixture's printer writes its PDFs into.
QString carpeta_impresiones();
void vaciar_impresiones();
// Waits until the printer's queue is empty and `cuantas` PDFs lie in the
// folder; answers their paths, oldest first (fewer when the limit passed).
QStringList esperar_impresiones(int cuantas = 1, int limite_ms = 60000);

// pdfinfo: the number of pages (-1 when it cannot be read) and the size of
// a page in points.
int paginas_pdf(const QString &ruta);
QSizeF tamano_pagina_pdf(const QString &ruta, int pagina);
// pdftoppm: one page (from 1) as an image at ppp dots per inch.
QImage imagen_pagina_pdf(const QString &ruta, int pagina, int ppp = 30);

// The smallest rectangle holding every pixel that is not (nearly) white;
// null for an empty sheet.
QRect zona_con_tinta(const QImage &imagen);

// A PDF of the given pages, each filled with one colour. A page of zero
// width or height is written with a crop box that touches its media box
// only along one edge, which PDF readers take as a page of that size.
struct PaginaPrueba {
    QSizeF puntos;
    QColor color = Qt::red;
};
QByteArray pdf_de_paginas(const QList<PaginaPrueba> &paginas);

} // namespace lanzador::pruebas
