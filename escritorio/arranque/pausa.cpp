#include "arranque/pausa.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace lanzador {

void pausa_con_eventos(int ms)
{
    if (ms > 0) {
        QEventLoop bucle;
        // Precise: the pauses are short, and a coarse timer may end one
        // early or late by a twentieth.
        QTimer::singleShot(ms, Qt::PreciseTimer, &bucle, &QEventLoop::quit);
        bucle.exec();
    }
    QCoreApplication::processEvents();
}

} // namespace lanzador
