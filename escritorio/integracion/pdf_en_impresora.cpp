#include "integracion/pdf_en_impresora.h"

#include "arranque/escritura.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTimer>

#if defined(QT_PDF_LIB)
#include <QPdfDocument>
#endif

#include <algorithm>
#include <cmath>
#include <utility>

namespace lanzador {

QString _aviso_con_detalle(const QString &aviso, const QString &detalle)
{
    return aviso + QStringLiteral("\n\n") + detalle;
}

QString _ruta_temporal_impresion()
{
    return QDir(QDir::tempPath()).filePath(NOMBRE_TEMPORAL_IMPRESION);
}

QSize _tamano_pixeles(const QSizeF &puntos, int ppp)
{
    // Truncated, not rounded: 595.28 x 841.89 points give 2480 x 3507 at 300 dpi.
    const auto lado = [ppp](qreal medida) {
        return std::max(1, static_cast<int>(std::trunc(medida / 72.0 * ppp)));
    };
    return QSize(lado(puntos.width()), lado(puntos.height()));
}

QRectF _rectangulo_ajustado(const QSize &imagen, const QRectF &area)
{
    const qreal escala = std::min(area.width() / imagen.width(), area.height() / imagen.height());
    const qreal ancho = imagen.width() * escala;
    const qreal alto = imagen.height() * escala;
    return QRectF(area.x() + (area.width() - ancho) / 2, area.y() + (area.height() - alto) / 2, ancho, alto);
}

PdfEnImpresora::PdfEnImpresora(std::function<void(const QString &)> avisar, QObject *padre)
    : QObject(padre)
    , _avisar(std::move(avisar))
{
}

void PdfEnImpresora::cancelar()
{
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    _marco.reset();
#endif
}

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void PdfEnImpresora::imprimir_marco(const QWebEngineFrame &frame, QPrinter *printer)
{
    _marco = frame;
    const quint64 pedido = ++_pedido;
    if (!frame.isValid()) {
        _marco.reset();
        emit terminado();
        _avisar(_aviso_con_detalle(AVISO_PREPARAR_IMPRESION,
                                   QStringLiteral("El marco que pidio la impresion ya no existe.")));
        return;
    }
    const QPointer<PdfEnImpresora> dibujo(this);
    // printToPdf is not const: ask through the frame held here.
    _marco->printToPdf([dibujo, pedido, printer](const QByteArray &datos) {
        if (!dibujo)
            return;
        // Drawing and any warning happen once the engine's callback has
        // returned; a request given up meanwhile (its tab closed) takes nothing.
        QTimer::singleShot(0, dibujo, [dibujo, pedido, printer, datos] {
            if (!dibujo || dibujo->_pedido != pedido || !dibujo->_marco)
                return;
            dibujo->_marco_rasterizado(datos, printer);
        });
    });
}

void PdfEnImpresora::_marco_rasterizado(const QByteArray &datos, QPrinter *printer)
{
    _marco.reset();
    emit recibido();
    if (datos.isEmpty()) {
        emit terminado();
        _avisar(AVISO_SIN_DOCUMENTO);
        return;
    }
    imprimir_datos_pdf(datos, printer);
}

#endif

void PdfEnImpresora::imprimir_datos_pdf(const QByteArray &datos, QPrinter *printer)
{
#if defined(QT_PDF_LIB)
    const QString ruta = _ruta_temporal_impresion();
    QPainter painter;
    QString fallo;   // what went wrong in the steps below, for the warning

    // The document lives inside this block: it keeps its file open, and an
    // open file cannot be deleted on Windows.
    [&] {
        if (!_escribir_sin_seguir_enlaces(ruta, datos, &fallo))
            return;
        QPdfDocument documento;
        documento.load(ruta);   // a file that does not load has no pages
        const int paginas = documento.pageCount();
        if (paginas <= 0) {
            _avisar(AVISO_DOCUMENTO_VACIO);
            return;
        }
        if (!printer || !painter.begin(printer)) {
            _avisar(AVISO_SIN_ACCESO_IMPRESORA);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < paginas; ++i) {
            // The sheet comes before the checks: a page skipped below still
            // leaves its empty sheet, so sheets and pages stay one to one.
            if (i > 0 && !printer->newPage()) {
                fallo = QStringLiteral("La impresora no ha aceptado la hoja %1.").arg(i + 1);
                return;
            }
            const QSizeF puntos = documento.pagePointSize(i);
            if (puntos.width() <= 0 || puntos.height() <= 0)
                continue;
            const QSize pixeles = _tamano_pixeles(puntos);
            // One page image at a time: about 34 MB for a letter page.
            const QImage imagen = documento.render(i, pixeles);
            if (imagen.isNull())
                continue;
            painter.drawImage(_rectangulo_ajustado(pixeles, QRectF(painter.viewport())), imagen);
        }
    }();

    // Shown while the job still holds its state, so requests meanwhile are ignored.
    if (!fallo.isEmpty())
        _avisar(_aviso_con_detalle(AVISO_FALLO_IMPRESION, fallo));
    if (painter.isActive())
        painter.end();
    QFile::remove(ruta);
    emit terminado();
#else
    Q_UNUSED(datos);
    Q_UNUSED(printer);
    emit terminado();
    _avisar(AVISO_SIN_PDF);
#endif
}

} // namespace lanzador
