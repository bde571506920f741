#pragma once

// Strict Base64 of the signing bridge, both ways.
//
// Decoding: only ASCII text is accepted; characters outside the standard
// alphabet and "=" are skipped (line breaks, blanks, the URL-safe "-" and
// "_"); a last group of two or three data characters must be completed by
// "=" padding; one data character left over, missing padding and data after
// the padding are refused. Extra "=" beyond what the last group needs is
// accepted. A text without data characters gives zero bytes.
//
// Encoding: the standard alphabet with "+" and "/", "=" padding, one line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace lanzador {

struct Base64Decodificado {
    QByteArray datos;
    QString error;   // empty when the text was accepted; a one-line description otherwise
    bool valido() const { return error.isEmpty(); }
};

Base64Decodificado _decodificar_base64(QStringView texto);
// The same rules over bytes: a byte of 0x80 or more is a non-ASCII character.
Base64Decodificado _decodificar_base64(QByteArrayView texto);

QString _codificar_base64(QByteArrayView datos);
QByteArray _codificar_base64_ascii(QByteArrayView datos);

} // namespace lanzador
