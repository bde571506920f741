/*
 * Keeps a frame fitted over its parent by filtering the parent's events: a resize places it again,
 * even while hidden, and a new child makes it raise itself if visible.
 */
#include "ventana/superpuesto.h"

#include <QEvent>

namespace lanzador {

Superpuesto::Superpuesto(QWidget *padre)
    : QFrame(padre)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // padre must not be null.
    padre->installEventFilter(this);
    hide();
}

void Superpuesto::aparecer()
{
    _colocar(parentWidget()->rect());
    show();
    raise();
}

bool Superpuesto::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == parent()) {
        if (evento->type() == QEvent::Resize)
            _colocar(parentWidget()->rect());
        else if (evento->type() == QEvent::ChildAdded && isVisible())
            raise();
    }
    return QFrame::eventFilter(objeto, evento);
}

} // namespace lanzador
