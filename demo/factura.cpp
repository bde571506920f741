#include "factura.h"

#include <QList>
#include <QString>

namespace demo {

namespace {

struct Linea {
    const char *concepto;
    int unidades;
    int precio_centimos;
};

const Linea LINEAS[] = {
    {"Revision anual de caldera", 1, 8500},
    {"Sustitucion de termopar", 2, 1875},
    {"Desplazamiento", 1, 2500},
};

// Text for a PDF string literal: only the characters that need it escaped.
QByteArray _literal(const QByteArray &texto)
{
    QByteArray salida;
    for (const char c : texto) {
        if (c == '\\' || c == '(' || c == ')')
            salida += '\\';
        salida += c;
    }
    return '(' + salida + ')';
}

QByteArray _euros(int centimos)
{
    return QString::asprintf("%d,%02d EUR", centimos / 100, centimos % 100).toLatin1();
}

QByteArray _texto(const char *fuente, int tamano, int x, int y, const QByteArray &texto)
{
    return "BT /" + QByteArray(fuente) + ' ' + QByteArray::number(tamano) + " Tf " + QByteArray::number(x) + ' '
           + QByteArray::number(y) + " Td " + _literal(texto) + " Tj ET\n";
}

QByteArray _contenido()
{
    QByteArray c;
    c += _texto("F2", 22, 50, 780, "Factura F-2026-0042");
    c += _texto("F1", 11, 50, 755, "KELDOR demo - Servicios Tecnicos del Norte S.L.");
    c += _texto("F1", 11, 50, 725, "Cliente: Talleres Garcia S.L.  (CIF B-12345678)");
    c += _texto("F1", 11, 50, 710, "Fecha: 18/12/2026");
    c += "0.6 g 50 672 495 20 re f 0 g\n";
    c += _texto("F2", 11, 56, 678, "Concepto");
    c += _texto("F2", 11, 330, 678, "Uds.");
    c += _texto("F2", 11, 390, 678, "Precio");
    c += _texto("F2", 11, 470, 678, "Importe");
    int y = 652;
    int base = 0;
    for (const Linea &l : LINEAS) {
        const int importe = l.unidades * l.precio_centimos;
        base += importe;
        c += _texto("F1", 11, 56, y, l.concepto);
        c += _texto("F1", 11, 336, y, QByteArray::number(l.unidades));
        c += _texto("F1", 11, 390, y, _euros(l.precio_centimos));
        c += _texto("F1", 11, 470, y, _euros(importe));
        y -= 20;
    }
    const int iva = (base * 21 + 50) / 100;
    c += "50 " + QByteArray::number(y + 8) + " m 545 " + QByteArray::number(y + 8) + " l S\n";
    c += _texto("F1", 11, 390, y - 12, "Base");
    c += _texto("F1", 11, 470, y - 12, _euros(base));
    c += _texto("F1", 11, 390, y - 30, "IVA 21%");
    c += _texto("F1", 11, 470, y - 30, _euros(iva));
    c += _texto("F2", 12, 390, y - 52, "Total");
    c += _texto("F2", 12, 470, y - 52, _euros(base + iva));
    c += _texto("F1", 9, 50, 90, "Firma del cliente:");
    c += "50 60 200 24 re S\n";
    return c;
}

} // namespace

QByteArray pdf_factura()
{
    const QByteArray contenido = _contenido();
    const QList<QByteArray> objetos = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        "/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(contenido.size()) + " >>\nstream\n" + contenido + "endstream",
    };

    // A binary comment after the header tells tools the file is not text.
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> posiciones;
    for (qsizetype i = 0; i < objetos.size(); ++i) {
        posiciones.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objetos.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const qsizetype posicion : posiciones)
        pdf += QString::asprintf("%010lld 00000 n\r\n", static_cast<long long>(posicion)).toLatin1();
    pdf += "trailer\n<< /Size " + QByteArray::number(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace demo
