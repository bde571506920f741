#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>
#include <limits>

namespace lanzador {

// A page that keeps asking to print must not lock the user inside the
// answers, and the rule against it must never refuse what the user asked
// for. A request that follows the user's own click or key in the tab within
// GESTO_RECIENTE_MS is the user's: always taken, and not counted here. The
// page's own requests are: one that comes within PAUSA_TRAS_RESPUESTA_MS of
// an answer (the warning accepted, the dialog cancelled or a job printed),
// or after RESPUESTAS_SEGUIDAS answers within VENTANA_RESPUESTAS_MS, finds
// the document closed, until it has gone LIBRE_TRAS_MS without asking.
inline constexpr qint64 GESTO_RECIENTE_MS = 5000;
inline constexpr qint64 PAUSA_TRAS_RESPUESTA_MS = 3000;
inline constexpr int RESPUESTAS_SEGUIDAS = 3;
inline constexpr qint64 VENTANA_RESPUESTAS_MS = 60000;
inline constexpr qint64 LIBRE_TRAS_MS = 60000;

enum class Turno {
    Tomada,
    Rechazada,   // the first refusal while the document is closed: say it
    Ignorada,    // refused again, already said
};

// The page's own print requests of one document. Times are of one
// monotonic clock, in milliseconds.
class TurnosImpresion
{
public:
    // A request at ahora_ms that no action of the user came before.
    Turno pedida(qint64 ahora_ms);
    // A request taken by pedida has been answered.
    void respondida(qint64 ahora_ms);
    bool bloqueada() const { return _bloqueada; }

private:
    QList<qint64> _respuestas;   // the last RESPUESTAS_SEGUIDAS answers, oldest first
    qint64 _ultima = std::numeric_limits<qint64>::min() / 2;   // the last request or answer
    bool _bloqueada = false;
    bool _dicho = false;   // the closing has been said
};

// Milliseconds of a monotonic clock; tests hand in their own.
using RelojMs = std::function<qint64()>;
RelojMs _reloj_monotono();

} // namespace lanzador
