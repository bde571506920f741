// Drawing a frame's PDF on a printer: a 20-page document (letter and A4
// pages, one of them landscape) at 300 dpi, through the printing job's own
// PdfEnImpresora::imprimir_datos_pdf, against the floor of the method
// itself: each page rendered with QPdfDocument::render at the same size and
// drawn with QPainter::drawImage into a QPdfWriter, nothing else.
//
// The printer is a QPrinter writing PDF to a file (the same PDF engine as
// QPdfWriter): a CUPS queue would add its spooler's work after the job, which
// is not the launcher's.
//
// Peak memory is the growth of the process's peak resident set during one
// job (Linux: /proc/self/status, with the peak reset before each job), which
// shows whether one page image lives at a time (about 34 MB for letter).
#include "integracion/pdf_en_impresora.h"
#include "integracion/trabajo_impresion.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lanzador;

namespace {

constexpr int PAGINAS = 20;
constexpr int RONDAS = 3;

// A business document of 20 pages: text, a table, bands of colour.
QByteArray _documento()
{
    QByteArray datos;
    QBuffer destino(&datos);
    destino.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&destino);
    escritor.setResolution(72);
    const auto tamano = [](int i) {
        if (i == 7)
            return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
        return QPageLayout(QPageSize(i % 2 ? QPageSize::A4 : QPageSize::Letter), QPageLayout::Portrait, QMarginsF());
    };
    escritor.setPageLayout(tamano(0));
    QPainter pintor(&escritor);
    for (int i = 0; i < PAGINAS; ++i) {
        if (i > 0) {
            escritor.setPageLayout(tamano(i));
            escritor.newPage();
        }
        const QRect hoja = pintor.viewport();
        pintor.fillRect(QRect(0, 0, hoja.width(), 40), QColor(21, 101, 192));
        pintor.setPen(Qt::black);
        pintor.setFont(QFont(QStringLiteral("Sans"), 11));
        for (int linea = 0; linea < 40; ++linea) {
            const int y = 70 + linea * 16;
            if (y > hoja.height() - 30)
                break;
            pintor.drawText(40, y, QStringLiteral("Linea %1 de la pagina %2: Ferreteria del Puerto, 12 cajas, 18.600,00")
                                       .arg(linea + 1)
                                       .arg(i + 1));
            pintor.drawLine(40, y + 4, hoja.width() - 40, y + 4);
        }
        pintor.fillRect(QRect(hoja.width() - 160, hoja.height() - 90, 120, 60), QColor(46, 125, 50));
    }
    pintor.end();
    return datos;
}

// Peak resident set since the last reset, in MB; the reset makes the peak
// start again from the current size.
double _pico_mb()
{
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linea : estado.readAll().split('\n')) {
        if (linea.startsWith("VmHWM:"))
            return linea.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
double _residente_mb()
{
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linea : estado.readAll().split('\n')) {
        if (linea.startsWith("VmRSS:"))
            return linea.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
void _reiniciar_pico()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Medida {
    double ms_por_pagina = 0;
    double pico_mb = 0;   // growth of the peak over the size before the job
};

std::unique_ptr<QPrinter> _impresora(const QString &ruta)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(ruta);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

Medida _propio(TrabajoImpresion &trabajo, const QByteArray &datos, const QString &ruta)
{
    QPrinter *printer = trabajo.empezar_con(_impresora(ruta));
    _reiniciar_pico();
    const double antes = _residente_mb();
    QElapsedTimer reloj;
    reloj.start();
    trabajo.pdf()->imprimir_datos_pdf(datos, printer);
    const double ms = reloj.nsecsElapsed() / 1e6;
    return {ms / PAGINAS, _pico_mb() - antes};
}

Medida _suelo(const QByteArray &datos, const QString &ruta, int resolucion)
{
    _reiniciar_pico();
    const double antes = _residente_mb();
    QElapsedTimer reloj;
    reloj.start();
    QBuffer origen;
    origen.setData(datos);
    origen.open(QIODevice::ReadOnly);
    QPdfDocument documento;
    documento.load(&origen);
    QPdfWriter escritor(ruta);
    escritor.setResolution(resolucion);
    escritor.setPageSize(QPageSize(QPageSize::A4));
    QPainter pintor(&escritor);
    for (int i = 0; i < documento.pageCount(); ++i) {
        if (i > 0)
            escritor.newPage();
        const QSize pixeles = _tamano_pixeles(documento.pagePointSize(i));
        const QImage imagen = documento.render(i, pixeles);
        pintor.drawImage(_rectangulo_ajustado(pixeles, QRectF(pintor.viewport())), imagen);
    }
    pintor.end();
    const double ms = reloj.nsecsElapsed() / 1e6;
    return {ms / documento.pageCount(), _pico_mb() - antes};
}

double _mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    qputenv("TMPDIR", QFile::encodeName(carpeta.path()));
    const QByteArray datos = _documento();
    const QString salida = carpeta.filePath(QStringLiteral("salida.pdf"));
    const int resolucion = _impresora(salida)->resolution();

    QWidget ventana;
    TrabajoImpresion trabajo(&ventana);
    std::vector<double> propio_ms, suelo_ms, propio_mb, suelo_mb;
    // Alternated, so that a busy machine slows both alike.
    for (int ronda = 0; ronda < RONDAS; ++ronda) {
        const Medida s = _suelo(datos, salida, resolucion);
        suelo_ms.push_back(s.ms_por_pagina);
        suelo_mb.push_back(s.pico_mb);
        const Medida p = _propio(trabajo, datos, salida);
        propio_ms.push_back(p.ms_por_pagina);
        propio_mb.push_back(p.pico_mb);
    }
    const double p = _mediana(propio_ms), s = _mediana(suelo_ms);
    std::printf("print-page-ms: %.1f\n", p);
    std::printf("print-page-floor-ms: %.1f\n", s);
    std::printf("print-raster-vs-render: %.3f\n", s > 0 ? p / s : 0);
    std::printf("print-peak-memory-mb: %.1f\n", _mediana(propio_mb));
    std::printf("print-peak-memory-floor-mb: %.1f\n", _mediana(suelo_mb));
    std::printf("print-peak-memory-vs-floor: %.3f\n",
                _mediana(suelo_mb) > 0 ? _mediana(propio_mb) / _mediana(suelo_mb) : 0);
    std::fflush(stdout);
    return 0;
}
