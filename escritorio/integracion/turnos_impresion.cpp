#include "integracion/turnos_impresion.h"

#include <QDeadlineTimer>

namespace lanzador {

bool TurnosImpresion::admitida(qint64 ahora_ms) const
{
    if (_bloqueada)
        return false;
    return _respuestas.isEmpty() || ahora_ms - _respuestas.last() >= PAUSA_TRAS_RESPUESTA_MS;
}

void TurnosImpresion::respondida(qint64 ahora_ms)
{
    _respuestas.append(ahora_ms);
    while (_respuestas.size() > RESPUESTAS_SEGUIDAS)
        _respuestas.removeFirst();
    if (_respuestas.size() == RESPUESTAS_SEGUIDAS && ahora_ms - _respuestas.first() <= VENTANA_RESPUESTAS_MS)
        _bloqueada = true;
}

RelojMs _reloj_monotono()
{
    return [] { return QDeadlineTimer::current().deadline(); };
}

} // namespace lanzador
