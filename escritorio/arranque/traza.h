#pragma once

// The start-up trace: how long each step of a start took, for support staff
// looking into a slow start. Off unless asked for:
//     QT_LOGGING_RULES="lanzador.traza=true"
// Each step is one info line of the category, "<paso>: <ms> ms".

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace lanzador {

Q_DECLARE_LOGGING_CATEGORY(traza)

// Times one step from its construction to its end; siguiente() ends it and
// starts the next, so a run of steps needs one object and one line each.
// Costs nothing beyond a check of the category while the trace is off.
class PasoTraza
{
public:
    explicit PasoTraza(const char *paso);
    ~PasoTraza();
    PasoTraza(const PasoTraza &) = delete;
    PasoTraza &operator=(const PasoTraza &) = delete;

    void siguiente(const char *paso);
    void terminar();

private:
    const char *m_paso = nullptr;
    QElapsedTimer m_reloj;
};

// One line for a step whose time was measured elsewhere.
void _trazar(const char *paso, qint64 nanosegundos);

} // namespace lanzador
