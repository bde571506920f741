#pragma once

#include <QFrame>

class QRect;

namespace lanzador {

// A frame laid over another widget (a page, the window): it follows its
// parent's size and keeps itself on top of the parent's other children,
// which the engine creates as pages load and which would cover it.
class Superpuesto : public QFrame
{
    Q_OBJECT

public:
    explicit Superpuesto(QWidget *padre);

protected:
    // Places it in its parent and shows it above the parent's other children.
    void aparecer();

    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    // Its place within the parent's rectangle, asked again whenever the
    // parent changes size.
    virtual void _colocar(const QRect &zona) = 0;
};

} // namespace lanzador
