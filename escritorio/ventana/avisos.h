#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lanzador {

// A small notice laid over another widget (a page, the window): a line of
// text, optionally one action button, and a close button when asked for.
// It follows its parent's size and keeps itself on top of the parent's
// other children, which the engine creates as pages load.
class Aviso : public QFrame
{
    Q_OBJECT

public:
    enum class Lugar { Cubre, Arriba, Abajo };

    Aviso(QWidget *padre, Lugar lugar, bool con_cerrar);

    void mostrar(const QString &texto, const QString &accion = QString());

    QLabel *texto() const { return _texto; }
    // The action; hidden when there is none.
    QPushButton *boton() const { return _boton; }
    // Null when the notice has none.
    QPushButton *boton_cerrar() const { return _cerrar; }

signals:
    void accion_pulsada();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void _colocar();

    Lugar _lugar;
    QLabel *_texto = nullptr;
    QPushButton *_boton = nullptr;
    QPushButton *_cerrar = nullptr;
};

inline const QString TEXTO_CERRAR = QStringLiteral("Cerrar");

} // namespace lanzador
