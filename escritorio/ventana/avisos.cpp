#include "ventana/avisos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lanzador {

namespace {

constexpr int MARGEN = 12;

} // namespace

Aviso::Aviso(QWidget *padre, Lugar lugar, bool con_cerrar)
    : Superpuesto(padre)
    , _lugar(lugar)
{
    setObjectName(QStringLiteral("aviso"));
    _ocultar = new QTimer(this);
    _ocultar->setSingleShot(true);
    connect(_ocultar, &QTimer::timeout, this, &QWidget::hide);
    _texto = new QLabel(this);
    _texto->setWordWrap(true);
    _boton = new QPushButton(this);
    _boton->hide();
    connect(_boton, &QPushButton::clicked, this, &Aviso::accion_pulsada);

    if (lugar == Lugar::Cubre) {
        // A page that is gone: the notice takes the page's whole place. The
        // text spans the whole width and centres itself: a wrapping label
        // given an alignment in the layout is held to its size hint, a
        // narrow guess, and gets the height of one line of it.
        auto *columna = new QVBoxLayout(this);
        columna->addStretch();
        columna->addWidget(_texto);
        columna->addWidget(_boton, 0, Qt::AlignHCenter);
        columna->addStretch();
        _texto->setAlignment(Qt::AlignCenter);
    } else {
        auto *fila = new QHBoxLayout(this);
        fila->addWidget(_texto, 1);
        fila->addWidget(_boton);
        if (con_cerrar) {
            _cerrar = new QPushButton(TEXTO_CERRAR, this);
            connect(_cerrar, &QPushButton::clicked, this, &QWidget::hide);
            fila->addWidget(_cerrar);
        }
    }
}

void Aviso::mostrar(const QString &nuevo, const QString &accion, int duracion_ms)
{
    _texto->setText(nuevo);
    _boton->setText(accion);
    _boton->setVisible(!accion.isEmpty());
    aparecer();
    if (duracion_ms > 0)
        _ocultar->start(duracion_ms);
    else
        _ocultar->stop();
}

void Aviso::setVisible(bool visible)
{
    if (!visible)
        _ocultar->stop();
    Superpuesto::setVisible(visible);
}

void Aviso::_colocar(const QRect &zona)
{
    if (_lugar == Lugar::Cubre) {
        setGeometry(zona);
        return;
    }
    const int ancho = qMin(zona.width() - 2 * MARGEN, qMax(420, sizeHint().width()));
    const int alto = heightForWidth(ancho) > 0 ? heightForWidth(ancho) : sizeHint().height();
    const int x = zona.left() + (zona.width() - ancho) / 2;
    const int y = _lugar == Lugar::Arriba ? zona.top() + MARGEN : zona.bottom() - MARGEN - alto;
    setGeometry(x, y, ancho, alto);
}

} // namespace lanzador
