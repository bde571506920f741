#pragma once

#include <QByteArray>

// The demo's customer invoice as a small real PDF (one A4 page, standard
// fonts, a valid cross-reference table), built in memory on each request.
namespace demo {

QByteArray pdf_factura();

} // namespace demo
