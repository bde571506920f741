#pragma once

#include <QString>

namespace lanzador {

inline const QString TITULO = QStringLiteral("KELDOR");
inline const QString SERVIDOR_DEFAULT = QStringLiteral("http://127.0.0.1:5000");

// Set once during start-up, before any window exists; only read afterwards.
extern QString SERVIDOR;
extern QString VERSION;

// Per-user web storage folder: LOCALAPPDATA/NOVARRA/webengine, or the home
// folder in place of LOCALAPPDATA when that is unset or empty.
QString _storage();

// One console line, "[lanzador] " + texto, flushed at once.
void _consola(const QString &texto);

} // namespace lanzador
