#include "arranque/traza.h"

namespace lanzador {

// Warnings only by default: the info lines of the trace stay silent.
Q_LOGGING_CATEGORY(traza, "lanzador.traza", QtWarningMsg)

void _trazar(const char *paso, qint64 nanosegundos)
{
    qCInfo(traza).noquote().nospace() << paso << ": " << QString::number(nanosegundos / 1e6, 'f', 1) << " ms";
}

PasoTraza::PasoTraza(const char *paso)
{
    siguiente(paso);
}

PasoTraza::~PasoTraza()
{
    terminar();
}

void PasoTraza::siguiente(const char *paso)
{
    terminar();
    if (!traza().isInfoEnabled())
        return;
    m_paso = paso;
    m_reloj.start();
}

void PasoTraza::terminar()
{
    if (!m_paso)
        return;
    _trazar(m_paso, m_reloj.nsecsElapsed());
    m_paso = nullptr;
}

} // namespace lanzador
