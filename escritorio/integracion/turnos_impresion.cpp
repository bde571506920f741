/*
 * Judges a document's print requests by the times of its earlier requests and answers: taken,
 * refused for the first time, or refused again.
 */
#include "integracion/turnos_impresion.h"

#include <QDeadlineTimer>

namespace lanzador {

Turno TurnosImpresion::pedida(qint64 ahora_ms)
{
    // Refused requests move `_ultima` too: asked at 0 and again at 59000, a closed document opens
    // at 119000 at the earliest.
    if (_bloqueada && ahora_ms - _ultima >= LIBRE_TRAS_MS) {
        _bloqueada = false;
        _dicho = false;
        _respuestas.clear();
    }
    // Asking again at once after an answer, with nobody's action between:
    // a loop.
    if (!_respuestas.isEmpty() && ahora_ms - _respuestas.last() < PAUSA_TRAS_RESPUESTA_MS)
        _bloqueada = true;
    _ultima = ahora_ms;
    if (!_bloqueada)
        return Turno::Tomada;
    if (_dicho)
        return Turno::Ignorada;
    _dicho = true;
    return Turno::Rechazada;
}

void TurnosImpresion::respondida(qint64 ahora_ms)
{
    _ultima = ahora_ms;
    _respuestas.append(ahora_ms);
    while (_respuestas.size() > RESPUESTAS_SEGUIDAS)
        _respuestas.removeFirst();
    // Answers at 0, 20000 and 60000 close the document; had the last come at 60001, it would stay
    // open.
    if (_respuestas.size() == RESPUESTAS_SEGUIDAS && ahora_ms - _respuestas.first() <= VENTANA_RESPUESTAS_MS)
        _bloqueada = true;
}

RelojMs _reloj_monotono()
{
    return [] { return QDeadlineTimer::current().deadline(); };
}

} // namespace lanzador
