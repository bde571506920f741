#pragma once

// What a crash leaves for support: a report in the log's folder (a minidump
// on Windows, a line naming the signal in the log elsewhere), told once at
// the next start. Nothing is sent anywhere.

#include <QString>

class QWidget;

namespace lanzador {

// Followed by the report's path.
inline const QString TEXTO_INFORME_DE_FALLO = QStringLiteral(
    "KELDOR se cerro de forma inesperada la ultima vez. Se ha guardado un informe para el soporte en: ");

// From here on a crash of the launcher leaves its report in the log's folder
// of `almacen`.
void _instalar_informe_de_fallo(const QString &almacen);

// The report that a crash of an earlier session left, if no start has told
// it yet: one line in the log names it, and a box over `ventana` says so
// once the event loop runs. Later starts say nothing of it.
void _avisar_informe_de_fallo(const QString &almacen, QWidget *ventana);

} // namespace lanzador
