#pragma once

#include "arranque/configuracion.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

namespace lanzador {

// The frameless window that keeps the user company while the launcher waits
// for the server: logo, headline, version, an eight-dot spinner and one
// status line, all painted by the widget itself.
class _Splash : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ANCHO = 480;
    static constexpr int ALTO = 300;
    static constexpr int INTERVALO_MS = 80;
    static constexpr int LADO_LOGO = 140;

    // The logo is looked up in u; the window is centred on the primary
    // screen's available area.
    explicit _Splash(const QString &version = QStringLiteral("dev"), const QString &servidor = QString(),
                     const Ubicacion &u = _ubicacion());

    // Replaces the status line.
    void mensaje(const QString &texto);
    // The status line as it shows.
    QString mensaje() const { return _mensaje; }

    // Top-left corner that centres the window on area, each half rounded
    // towards minus infinity (the offset is negative on a small area).
    static QPoint posicion_centrada(const QRect &area);

public slots:
    void _tick();

protected:
    void paintEvent(QPaintEvent *evento) override;

private:
    void _pintar_puntos(QPainter &p) const;

    int _angulo = 0;   // degrees, a multiple of 45
    QString _mensaje;
    QString _version;
    QPixmap _logo;
    QTimer *_timer = nullptr;
    bool _primer_cuadro = true;
};

} // namespace lanzador
