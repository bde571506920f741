#pragma once

#include <QString>

namespace lanzador {

inline const QString TITULO = QStringLiteral("KELDOR");
inline const QString SERVIDOR_DEFAULT = QStringLiteral("http://127.0.0.1:5000");

// One console line, "[lanzador] " + texto, flushed at once.
void _consola(const QString &texto);
// The same for the session's start line, which the log also keeps at the
// top of each of its files.
void _consola_inicio(const QString &texto);

} // namespace lanzador
