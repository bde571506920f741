#pragma once

#include "ventana/superpuesto.h"

#include <QString>

class QLabel;
class QPushButton;
class QTimer;

namespace lanzador {

// A small notice laid over another widget (a page, the window): a line of
// text, optionally one action button, and a close button when asked for.
class Aviso : public Superpuesto
{
    Q_OBJECT

public:
    enum class Lugar { Cubre, Arriba, Abajo };

    Aviso(QWidget *padre, Lugar lugar, bool con_cerrar);

    // A positive duration hides it by itself after that long, counted
    // from the last notice shown; without one it stays until closed.
    void mostrar(const QString &texto, const QString &accion = QString(), int duracion_ms = 0);

    // Hidden or closed, it forgets the time it had left.
    void setVisible(bool visible) override;

    QLabel *texto() const { return _texto; }
    // The action; hidden when there is none.
    QPushButton *boton() const { return _boton; }
    // Null when the notice has none.
    QPushButton *boton_cerrar() const { return _cerrar; }

signals:
    void accion_pulsada();

private:
    void _colocar(const QRect &zona) override;

    Lugar _lugar;
    QLabel *_texto = nullptr;
    QPushButton *_boton = nullptr;
    QPushButton *_cerrar = nullptr;
    QTimer *_ocultar = nullptr;
};

inline const QString TEXTO_CERRAR = QStringLiteral("Cerrar");

} // namespace lanzador
