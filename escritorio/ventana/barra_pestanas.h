#pragma once

#include <QTabBar>
#include <QTabWidget>

class QMouseEvent;

namespace lanzador {

// Tab bar whose first tab stays where it is. Everything that is aimed at the
// dashboard finds it at position 0, so a drag may neither move that tab nor
// bring another one in front of it; the other tabs reorder among themselves.
class BarraPestanas : public QTabBar
{
    Q_OBJECT

public:
    explicit BarraPestanas(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The press that may start a drag: on the first tab it starts none; on
    // another tab it keeps where the pointer and that tab's edges were, which
    // fixes where the dragged tab is drawn for every later pointer position.
    bool _arrastre_bloqueado = false;
    bool _arrastre_posible = false;
    QPoint _pulsacion;
    QRect _rect_pulsado;
};

// QTabWidget only takes its own tab bar through a protected call.
class Pestanas : public QTabWidget
{
    Q_OBJECT

public:
    explicit Pestanas(QWidget *parent = nullptr);
};

} // namespace lanzador
