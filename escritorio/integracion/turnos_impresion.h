#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>

namespace lanzador {

// A document that keeps asking to print must not lock the user inside the
// answers. After each answer (the warning accepted, the dialog cancelled or
// a job printed) its requests are ignored for PAUSA_TRAS_RESPUESTA_MS; once
// RESPUESTAS_SEGUIDAS answers have come within VENTANA_RESPUESTAS_MS, it may
// not ask again until it loads anew.
inline constexpr qint64 PAUSA_TRAS_RESPUESTA_MS = 3000;
inline constexpr int RESPUESTAS_SEGUIDAS = 3;
inline constexpr qint64 VENTANA_RESPUESTAS_MS = 60000;

// The print requests of one document: whether the next may be taken, given
// the answers so far. Times are of one monotonic clock, in milliseconds.
class TurnosImpresion
{
public:
    bool admitida(qint64 ahora_ms) const;
    void respondida(qint64 ahora_ms);
    bool bloqueada() const { return _bloqueada; }

private:
    QList<qint64> _respuestas;   // the last RESPUESTAS_SEGUIDAS answers, oldest first
    bool _bloqueada = false;
};

// Milliseconds of a monotonic clock; tests hand in their own.
using RelojMs = std::function<qint64()>;
RelojMs _reloj_monotono();

} // namespace lanzador
