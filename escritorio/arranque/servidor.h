#pragma once

#include "arranque/configuracion.h"
#include "arranque/globales.h"

#include <QString>
#include <QStringList>

class QSslConfiguration;

#include <optional>

namespace lanzador {

// Limits of one probe. Each connection (to the address and to every
// redirect's target) gets LIMITE_CONEXION_MS once its host name is known,
// and each wait for the answer's bytes LIMITE_DATOS_MS, counted anew at
// every byte that arrives: a slow network is waited for phase by phase.
// LIMITE_SONDEO_MS bounds the whole probe, name lookups included, so that a
// server that trickles its answer byte by byte, or redirects slowly for
// ever, cannot hold the wait; it lets one redirect through at the limits of
// every phase.
inline constexpr int LIMITE_CONEXION_MS = 2000;
inline constexpr int LIMITE_DATOS_MS = 2000;
inline constexpr int LIMITE_SONDEO_MS = 2 * (LIMITE_CONEXION_MS + LIMITE_DATOS_MS);
// An answer's status line and headers beyond this are not a server's.
inline constexpr int MAXIMO_CABECERAS = 256 * 1024;
// Redirects (301, 302, 303, 307, 308) the probe follows in a row, to http
// and https addresses only, without their user-info.
inline constexpr int MAX_REDIRECCIONES = 10;
inline constexpr double TIMEOUT_TOTAL_S = 30.0;
inline constexpr double PAUSA_ENTRE_PINGS_S = 0.3;

inline const QStringList MARCAS_LOCALHOST = {
    QStringLiteral("//localhost"), QStringLiteral("//127.0.0.1"), QStringLiteral("//[::1]")};
inline const QString PROGRAMA_SERVIDOR = QStringLiteral("KELDOR.exe");
inline const QString CARPETA_PROGRAMA_SERVIDOR = QStringLiteral("ejecutable");
// Console text after a start; _consola adds the "[lanzador] " prefix.
inline const QString TEXTO_ARRANCANDO = QStringLiteral("Arrancando KELDOR.exe en segundo plano...");

// True when the address names this machine. A plain case-insensitive
// substring test for the markers above: the host is not parsed.
bool _es_localhost(const QString &direccion);

// One GET of url; true when the answer at the end of any redirects has a
// 2xx status, decided as soon as its headers arrive, within the limits
// above. Sends no cookies and no credentials. Events are processed while it
// runs. Needs the application object.
// tls replaces Qt's default TLS configuration (system CAs) for this probe
// alone; the launcher never passes one.
bool _ping_servidor(const QString &url, const QSslConfiguration *tls = nullptr);

// Normalised path of the first candidate KELDOR.exe that is a file, or no
// value.
std::optional<QString> _localizar_servidor(const Ubicacion &u = _ubicacion());

// Starts the located server program as a process of its own, in its own
// folder and without arguments; true when the process was created.
bool _arrancar_servidor(const Ubicacion &u = _ubicacion());

// Probes url, starts the server program once when url is local and silent,
// then probes every `pausa` seconds until one probe succeeds (true) or
// `timeout_total` seconds have passed since the start was tried (false).
// Events are processed during probes and pauses.
bool _esperar_servidor(double timeout_total, double pausa, const QString &url,
                       const Ubicacion &u = _ubicacion());

} // namespace lanzador
