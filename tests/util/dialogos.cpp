/*
 * Answers dialogs while the code that opened them is blocked in their event loop. A timer owned by
 * the application looks every 20 ms for the box on screen, and its ticks also arrive inside that
 * nested loop. Both watchers record the box into the caller's DialogoVisto before answering it,
 * then delete their timer.
 */
#include "util/dialogos.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace lanzador::pruebas {

QDialog *caja_a_la_vista()
{
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        return modal;
    QDialog *encontrada = nullptr;
    for (QWidget *ventana : QApplication::topLevelWidgets()) {
        auto *caja = qobject_cast<QDialog *>(ventana);
        if (caja && caja->isVisible())
            encontrada = caja;
    }
    return encontrada;
}

QTimer *cerrar_dialogo_al_aparecer(DialogoVisto *destino, int limite_ms)
{
    auto *sondeo = new QTimer(qApp);
    auto reloj = std::make_shared<QElapsedTimer>();
    reloj->start();
    sondeo->setInterval(20);
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [=] {
        // A dialog that is not a message box gives null here and is left alone.
        auto *caja = qobject_cast<QMessageBox *>(caja_a_la_vista());
        if (caja && caja->isVisible()) {
            destino->visto = true;
            destino->titulo = caja->windowTitle();
            destino->texto = caja->text();
            destino->icono = caja->icon();
            destino->con_padre = caja->parentWidget() != nullptr;
            if (QPushButton *boton = caja->defaultButton())
                boton->click();
            else
                caja->reject();
            sondeo->deleteLater();
        } else if (reloj->elapsed() > limite_ms) {
            sondeo->deleteLater();
        }
    });
    sondeo->start();
    return sondeo;
}

void responder_dialogo_al_aparecer(DialogoVisto *destino, QMessageBox::StandardButton boton, int espera_ms,
                                   std::function<void()> mientras, int limite_ms)
{
    auto *sondeo = new QTimer(qApp);
    auto reloj = std::make_shared<QElapsedTimer>();
    // -1 stands for not seen yet, as 0 is a possible elapsed time.
    auto visto_en = std::make_shared<qint64>(-1);
    reloj->start();
    sondeo->setInterval(20);
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [=] {
        // `mientras` may close and delete the box; the QPointer then turns null and the check
        // after it skips the answer.
        QPointer<QMessageBox> caja = qobject_cast<QMessageBox *>(caja_a_la_vista());
        if (caja && caja->isVisible()) {
            if (*visto_en < 0) {
                *visto_en = reloj->elapsed();
                destino->visto = true;
                destino->titulo = caja->windowTitle();
                destino->texto = caja->text();
                destino->icono = caja->icon();
                destino->con_padre = caja->parentWidget() != nullptr;
            }
            // With espera_ms 200, a box first seen at 40 ms is answered on the first tick at 240
            // ms or later.
            if (reloj->elapsed() - *visto_en < espera_ms)
                return;
            // `mientras` may run an event loop of its own, where another tick would enter here
            // again.
            sondeo->stop();
            if (mientras)
                mientras();
            if (caja && caja->isVisible()) {
                if (QAbstractButton *elegido = caja->button(boton))
                    elegido->click();
                else
                    caja->reject();
            }
            sondeo->deleteLater();
        } else if (reloj->elapsed() > limite_ms) {
            // The limit counts only while no message box is visible; one already up still gets its
            // full wait.
            sondeo->deleteLater();
        }
    });
    sondeo->start();
}

} // namespace lanzador::pruebas
