#include "ventana/barra_pestanas.h"

#include <QMouseEvent>

#include <algorithm>

namespace lanzador {

namespace {

bool _vertical(QTabBar::Shape forma)
{
    switch (forma) {
    case QTabBar::RoundedWest:
    case QTabBar::RoundedEast:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast:
        return true;
    default:
        return false;
    }
}

} // namespace

BarraPestanas::BarraPestanas(QWidget *parent)
    : QTabBar(parent)
{
}

void BarraPestanas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const int indice = tabAt(pos);
        _arrastre_bloqueado = indice == 0;
        _arrastre_posible = indice > 0;
        _pulsacion = pos;
        _rect_pulsado = indice >= 0 ? tabRect(indice) : QRect();
    }
    QTabBar::mousePressEvent(event);
}

void BarraPestanas::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !isMovable()) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    if (_arrastre_bloqueado) {
        // The press stays a click: the base never sees a move to start a drag on.
        event->accept();
        return;
    }
    if (!_arrastre_posible || count() == 0) {
        QTabBar::mouseMoveEvent(event);
        return;
    }

    // While dragging, the base draws the tab at its press-time place shifted by
    // how far the pointer has gone (it re-bases that offset whenever it swaps
    // tabs). Holding the pointer back keeps the dragged tab from reaching over
    // the first one, so the base never picks that one to swap with.
    const QRect primera = tabRect(0);
    QPointF pos = event->position();
    if (_vertical(shape())) {
        pos.setY(std::max<qreal>(pos.y(), _pulsacion.y() + primera.bottom() + 1 - _rect_pulsado.top()));
    } else if (isRightToLeft()) {
        pos.setX(std::min<qreal>(pos.x(), _pulsacion.x() + primera.left() - 1 - _rect_pulsado.right()));
    } else {
        pos.setX(std::max<qreal>(pos.x(), _pulsacion.x() + primera.right() + 1 - _rect_pulsado.left()));
    }
    if (pos == event->position()) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    const QPointF global = event->globalPosition() + (pos - event->position());
    QMouseEvent retenido(event->type(), pos, global, event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
    retenido.setTimestamp(event->timestamp());
    QTabBar::mouseMoveEvent(&retenido);
    event->setAccepted(retenido.isAccepted());
}

void BarraPestanas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _arrastre_bloqueado = false;
        _arrastre_posible = false;
    }
    QTabBar::mouseReleaseEvent(event);
}

Pestanas::Pestanas(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new BarraPestanas(this));
}

} // namespace lanzador
