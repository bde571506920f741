/*
 * Paints the whole splash window by hand, from a few members that the rest of the code updates.
 * The constructor sets the size, texts, logo and position, then starts the timer; each timeout
 * turns the angle and asks for a repaint, and mensaje() swaps the status line the same way.
 * paintEvent() rebuilds the full picture every time. The spinner and new texts reach the screen
 * only while the window's thread keeps processing events.
 */
#include "arranque/splash.h"

#include "arranque/configuracion.h"
#include "arranque/globales.h"

#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QtMath>

#include <cmath>

namespace lanzador {

namespace {

constexpr int NUM_PUNTOS = 8;
constexpr int PASO_GRADOS = 360 / NUM_PUNTOS;
constexpr int Y_LOGO = 24;
constexpr int CENTRO_Y_SPINNER = 244;
constexpr double RADIO_SPINNER = 16.0;
constexpr double RADIO_PUNTO = 2.6;

const QString FUENTE = QStringLiteral("Segoe UI");

// Integer halving that rounds towards minus infinity, also for negatives.
int mitad_hacia_abajo(int valor)
{
    // Plain division would round towards zero: -5 / 2 is -2, while this gives -((5 + 1) / 2) = -3.
    return valor >= 0 ? valor / 2 : -((-valor + 1) / 2);
}

QFont fuente(int puntos, bool negrita = false)
{
    QFont f(FUENTE, puntos);
    f.setBold(negrita);
    return f;
}

} // namespace

_Splash::_Splash(const QString &version, const QString &servidor, const Ubicacion &u)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setFixedSize(ANCHO, ALTO);
    _angulo = 0;
    _mensaje = servidor.isEmpty() ? QStringLiteral("Conectando con el servidor...")
                                  : QStringLiteral("Conectando con ") + _direccion_sin_clave(servidor)
                                        + QStringLiteral("...");
    _version = (version.isEmpty() || version == QLatin1String("dev")) ? QStringLiteral("dev")
                                                                      : QStringLiteral("v") + version;
    if (const auto ruta = _ruta_logo(u)) {
        const QImage imagen = QImageReader(*ruta).read();
        // An image that cannot be read leaves _logo null, and paintEvent() then paints the window
        // without it.
        if (!imagen.isNull())
            _logo = QPixmap::fromImage(imagen).scaled(LADO_LOGO, LADO_LOGO, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation);
    }
    if (const QScreen *pantalla = QGuiApplication::primaryScreen())
        move(posicion_centrada(pantalla->availableGeometry()));

    _timer = new QTimer(this);
    _timer->setInterval(INTERVALO_MS);
    connect(_timer, &QTimer::timeout, this, &_Splash::_tick);
    _timer->start();
}

QPoint _Splash::posicion_centrada(const QRect &area)
{
    return {area.x() + mitad_hacia_abajo(area.width() - ANCHO),
            area.y() + mitad_hacia_abajo(area.height() - ALTO)};
}

void _Splash::mensaje(const QString &texto)
{
    _mensaje = texto;
    update();
}

void _Splash::_tick()
{
    // Eight ticks of 45 degrees make one turn, about 640 ms at 80 ms each; from 315 the sum of 360
    // wraps to 0.
    _angulo = (_angulo + PASO_GRADOS) % 360;
    update();
}

void _Splash::paintEvent(QPaintEvent *)
{
    const int w = width();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x1e, 0x1e, 0x1e));

    if (!_logo.isNull())
        p.drawPixmap(mitad_hacia_abajo(w - _logo.width()), Y_LOGO, _logo);

    // The first frame on screen has no text: finding and loading the fonts
    // for a first text takes tens of milliseconds (more on a cold disk), and
    // the box is what tells the user that the click was heard. The text
    // follows on the next turn of the event loop.
    const bool sin_texto = _primer_cuadro && isVisible();
    // Rendering the widget while hidden gives the full picture and leaves the flag set for the
    // first frame really shown. The flag is cleared before the queued update runs, so the next
    // paint goes on to the text.
    if (sin_texto) {
        _primer_cuadro = false;
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    }
    _pintar_puntos(p);
    if (sin_texto)
        return;

    p.setFont(fuente(20, true));
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.drawText(QRect(0, 174, w, 32), Qt::AlignHCenter, TITULO);

    p.setFont(fuente(9));
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawText(QRect(0, 208, w, 16), Qt::AlignHCenter, _version);

    p.setFont(fuente(10));
    p.setPen(QColor(0xbb, 0xbb, 0xbb));
    p.drawText(QRect(0, 268, w, 24), Qt::AlignHCenter, _mensaje);
}

void _Splash::_pintar_puntos(QPainter &p) const
{
    p.save();
    p.setPen(Qt::NoPen);
    const double cx = mitad_hacia_abajo(width());
    const double cy = CENTRO_Y_SPINNER;
    for (int i = 0; i < NUM_PUNTOS; ++i) {
        const double radianes = qDegreesToRadians(double(_angulo + PASO_GRADOS * i));
        // Dot 0 gets alpha 40, dot 1 gets 70 and dot 7 the full 255. Angles grow clockwise because
        // y points down, so the brightest dot leads the turn and the others fade out behind it.
        const int alfa = static_cast<int>(40 + 215.0 * i / (NUM_PUNTOS - 1));
        p.setBrush(QColor(200, 200, 200, alfa));
        p.drawEllipse(QPointF(cx + RADIO_SPINNER * std::cos(radianes), cy + RADIO_SPINNER * std::sin(radianes)),
                      RADIO_PUNTO, RADIO_PUNTO);
    }
    p.restore();
}

} // namespace lanzador
