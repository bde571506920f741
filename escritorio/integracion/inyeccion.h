#pragma once

#include <QString>

namespace lanzador {

// Where the page-side half of the web channel is read from. Only tests
// point it elsewhere, before the main window exists.
extern QString _RECURSO_QWEBCHANNEL;

// The channel library's text, decoded as UTF-8 (invalid bytes become
// U+FFFD); empty when it cannot be read.
QString _leer_qwebchannel_js();

// What every top-level document runs right after the channel library: the
// desktop flag and classes, the rule without backdrop blur, and the
// connection that leaves the bridge in window.puente.
extern const QString _ARRANQUE_PUENTE;

} // namespace lanzador
