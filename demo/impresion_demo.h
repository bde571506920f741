#pragma once

#include <QString>

#include <functional>

class QHttpServer;
class QHttpServerRequest;

namespace demo {

// Pages that print: /imprimir (the page itself, and a link to a PDF that
// opens in the engine's viewer), /imprimir/dialogo (a dialog holding a
// document in a frame) and /imprimir/documento (that document, whose own
// button prints it from inside the frame). usuario() names the session's
// user, empty when there is none; without one the pages send the browser to "/".
void registrar_impresion(QHttpServer &http, std::function<QString(const QHttpServerRequest &)> usuario);

} // namespace demo
