/*
 * Supports printing tests from the dialog to the paper: it answers print dialogs, sets up a CUPS
 * queue, collects the PDFs that the queue writes and measures them. External tools are run through
 * _ejecutar, which turns any failure into an empty optional. esperar_impresiones counts every PDF
 * in the folder, so vaciar_impresiones has to come before the printing or old files count too.
 * pdf_de_paginas goes the other way and writes a test document by hand.
 */
#include "util/impresoras.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace lanzador::pruebas {

namespace {

// Runs a program to its end; answers its standard output, or no value when
// it could not run or failed.
std::optional<QByteArray> _ejecutar(const QString &programa, const QStringList &argumentos)
{
    QProcess proceso;
    proceso.start(programa, argumentos);
    // Also false when the program could not start. One still running after 30 s is killed as
    // proceso is destroyed.
    if (!proceso.waitForFinished(30000) || proceso.exitStatus() != QProcess::NormalExit
        || proceso.exitCode() != 0)
        return std::nullopt;
    return proceso.readAllStandardOutput();
}

QString _lpadmin()
{
    const QString ruta = QStringLiteral("/usr/sbin/lpadmin");
    return QFileInfo::exists(ruta) ? ruta : QStringLiteral("lpadmin");
}

} // namespace

void al_aparecer_modal(QObject *vida, std::function<bool(QWidget *)> manejador, int limite_ms)
{
    // As a child of `vida` the timer dies with it, so the handler is not called after that.
    auto *sondeo = new QTimer(vida);
    auto reloj = std::make_shared<QElapsedTimer>();
    reloj->start();
    sondeo->setInterval(20);
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        // A handler that returns false is given the same widget again 20 ms later; returning true
        // ends the watch.
        if ((modal && modal->isVisible() && manejador(modal)) || reloj->elapsed() > limite_ms) {
            sondeo->stop();
            sondeo->deleteLater();
        }
    });
    sondeo->start();
}

void responder_dialogos_impresion(DialogosImpresion *destino, int aceptar, int limite_ms)
{
    // Marked on the widget itself: a later dialog may reuse an earlier one's address.
    static const char *const VISTO = "_visto_por_responder_dialogos_impresion";
    // The handler always returns false, so the watch goes on to later dialogs until the limit.
    al_aparecer_modal(
        destino,
        [=](QWidget *modal) {
            // Without the mark, a dialog still open at the next tick would be counted twice.
            if (modal->property(VISTO).toBool())
                return false;
            modal->setProperty(VISTO, true);
            if (qobject_cast<QMessageBox *>(modal)) {
                // Message boxes are counted but left open for something else to answer.
                ++destino->avisos;
                return false;
            }
            auto *dialogo = qobject_cast<QPrintDialog *>(modal);
            if (!dialogo)
                return false;
            ++destino->vistos;
            // With aceptar 1 the first print dialog is accepted and the second, at vistos 2, is
            // rejected.
            if (destino->vistos <= aceptar)
                dialogo->accept();
            else
                dialogo->reject();
            return false;
        },
        limite_ms);
}

bool hay_planificador_cups()
{
    return _ejecutar(QStringLiteral("lpstat"), {QStringLiteral("-r")}).has_value();
}

bool quitar_impresora_prueba()
{
    return _ejecutar(_lpadmin(), {QStringLiteral("-x"), IMPRESORA_PRUEBA}).has_value();
}

// -E must follow -p: there it enables the queue and lets it accept jobs, while ahead of it lpadmin
// reads it as a request for encryption. The second call makes the queue the default.
bool poner_impresora_prueba()
{
    // The same queue as cups_preparar.sh, on this build's cups-pdf instance.
    return _ejecutar(_lpadmin(), {QStringLiteral("-p"), IMPRESORA_PRUEBA, QStringLiteral("-v"),
                                  qEnvironmentVariable("LANZADOR_CUPS_PDF"), QStringLiteral("-P"),
                                  QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"),
                                  QStringLiteral("-E")})
               .has_value()
        && _ejecutar(_lpadmin(), {QStringLiteral("-d"), IMPRESORA_PRUEBA}).has_value();
}

QString carpeta_impresiones()
{
    return qEnvironmentVariable("LANZADOR_IMPRESIONES");
}

void vaciar_impresiones()
{
    QDir carpeta(carpeta_impresiones());
    for (const QString &nombre : carpeta.entryList(QDir::Files))
        carpeta.remove(nombre);
}

QStringList esperar_impresiones(int cuantas, int limite_ms)
{
    QStringList rutas;
    QElapsedTimer reloj;
    reloj.start();
    while (reloj.elapsed() < limite_ms) {
        const auto cola = _ejecutar(QStringLiteral("lpstat"), {QStringLiteral("-o"), IMPRESORA_PRUEBA});
        // Reversed time order puts the oldest first, so the paths follow the order of printing.
        const QFileInfoList ficheros = QDir(carpeta_impresiones())
                                           .entryInfoList({QStringLiteral("*.pdf")}, QDir::Files,
                                                          QDir::Time | QDir::Reversed);
        // A PDF can appear while its job is still being written, so the queue has to be empty as
        // well. A failed lpstat does not pass for an empty queue. `cuantas` is a minimum: any
        // further files are returned too.
        if (cola && cola->trimmed().isEmpty() && ficheros.size() >= cuantas) {
            rutas.clear();
            for (const QFileInfo &fichero : ficheros)
                rutas.append(fichero.absoluteFilePath());
            return rutas;
        }
        // Keeps events running, so printing that depends on them can go on.
        QTest::qWait(100);
    }
    // After a timeout the list is empty, even if some of the files had arrived.
    return rutas;
}

int paginas_pdf(const QString &ruta)
{
    const auto salida = _ejecutar(QStringLiteral("pdfinfo"), {ruta});
    if (!salida)
        return -1;
    const auto m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(*salida));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF tamano_pagina_pdf(const QString &ruta, int pagina)
{
    const QString n = QString::number(pagina);
    const auto salida = _ejecutar(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, ruta});
    if (!salida)
        return QSizeF();
    // Given a page range, pdfinfo puts the number in the line, as in "Page    2 size: 612 x 792
    // pts", so the pattern includes it. Sizes are in points, 72 to the inch.
    const auto m = QRegularExpression(QStringLiteral("^Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(n),
                                      QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(*salida));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QImage imagen_pagina_pdf(const QString &ruta, int pagina, int ppp)
{
    QTemporaryDir carpeta;
    const QString base = QDir(carpeta.path()).filePath(QStringLiteral("hoja"));
    const QString n = QString::number(pagina);
    // -singlefile makes the output exactly hoja.png, with no page number added. At 150 ppp a page
    // of 612 x 792 points becomes 1275 x 1650 pixels.
    if (!_ejecutar(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                                QStringLiteral("-r"), QString::number(ppp),
                                                QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                ruta, base}))
        return QImage();
    // The pixels are in memory before the temporary folder goes. Format_RGB32 gives the four bytes
    // per pixel that zona_con_tinta reads.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect zona_con_tinta(const QImage &imagen)
{
    QRect zona;
    for (int y = 0; y < imagen.height(); ++y) {
        const auto *fila = reinterpret_cast<const QRgb *>(imagen.constScanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            // One channel below 235 is enough: pure yellow counts through its blue, while a grey
            // of 240 passes for paper. Inked pixels at (3, 5) and (10, 7) give a zone 8 wide and 3
            // high; with none it stays null.
            if (qRed(fila[x]) < 235 || qGreen(fila[x]) < 235 || qBlue(fila[x]) < 235)
                zona |= QRect(x, y, 1, 1);
        }
    }
    return zona;
}

// Object 1 is the catalog and 2 the page tree; then each page takes two, itself and its content.
// The first page is object 3 with content 4, the second 5 and 6.
QByteArray pdf_de_paginas(const QList<PaginaPrueba> &paginas)
{
    const auto num = [](qreal v) { return QByteArray::number(v, 'f', 2); };
    QList<QByteArray> objetos;   // object k+1 at index k
    objetos.append("<< /Type /Catalog /Pages 2 0 R >>");
    objetos.append(QByteArray());   // the page tree, once the kids are known
    QByteArray hijos;
    for (const PaginaPrueba &pagina : paginas) {
        const qreal ancho = pagina.puntos.width();
        const qreal alto = pagina.puntos.height();
        // A page asked for with no width or height still gets a MediaBox of real size; the CropBox
        // below takes the area away.
        const qreal ancho_medio = ancho > 0 ? ancho : 612;
        const qreal alto_medio = alto > 0 ? alto : 792;
        QByteArray caja = "/MediaBox [0 0 " + num(ancho_medio) + " " + num(alto_medio) + "]";
        // This box only touches the MediaBox: for a zero width and a height of 792 it starts at x
        // = 612, where the other ends, so their overlap is 0 wide.
        if (ancho <= 0)
            caja += " /CropBox [" + num(ancho_medio) + " 0 " + num(ancho_medio + 50) + " " + num(alto_medio) + "]";
        else if (alto <= 0)
            caja += " /CropBox [0 " + num(alto_medio) + " " + num(ancho_medio) + " " + num(alto_medio + 50) + "]";
        const QColor c = pagina.color;
        // Fills the whole MediaBox with the page's colour; red gives "1.00 0.00 0.00 rg 0 0 612.00
        // 792.00 re f".
        const QByteArray contenido = num(c.redF()) + " " + num(c.greenF()) + " " + num(c.blueF())
                                     + " rg 0 0 " + num(ancho_medio) + " " + num(alto_medio) + " re f\n";
        const int n_pagina = objetos.size() + 1;
        objetos.append("<< /Type /Page /Parent 2 0 R " + caja + " /Resources << >> /Contents "
                       + QByteArray::number(n_pagina + 1) + " 0 R >>");
        objetos.append("<< /Length " + QByteArray::number(contenido.size()) + " >>\nstream\n" + contenido
                       + "endstream");
        hijos += QByteArray::number(n_pagina) + " 0 R ";
    }
    objetos[1] = "<< /Type /Pages /Kids [" + hijos + "] /Count " + QByteArray::number(paginas.size()) + " >>";

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> posiciones;
    for (int i = 0; i < objetos.size(); ++i) {
        // The xref table needs each object's byte offset, so it is taken just before the object is
        // written. Object 1 starts at 9, the length of the header line.
        posiciones.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0, the head of the free list, is why the count is one more than the objects. Every
    // entry must be exactly 20 bytes, hence the ten padded digits and the space before the
    // newline.
    pdf += "xref\n0 " + QByteArray::number(objetos.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype posicion : posiciones)
        pdf += QByteArray::number(posicion).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace lanzador::pruebas
