// Floor for the splash: the least a Qt program does to put a painted
// 480 x 300 window on the screen, centred like the splash. Runs until killed.
// Built a second time linked to the web engine, to tell what the engine's
// mere presence costs a program's first window, and a third time drawing
// the splash's title in its font, to tell what the first text costs.
#include <QApplication>
#ifdef CON_WEBENGINE
#include <QWebEngineProfile>
#endif
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class Ventana : public QWidget
{
public:
    Ventana() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) { setFixedSize(480, 300); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1e, 0x1e, 0x1e));
#ifdef CON_TEXTO
        QFont fuente(QStringLiteral("Segoe UI"), 20);
        fuente.setBold(true);
        p.setFont(fuente);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 174, width(), 32), Qt::AlignHCenter, QStringLiteral("KELDOR"));
#endif
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef CON_WEBENGINE
    // Never taken; keeps the engine's library among those loaded at start.
    if (argc > 1000)
        QWebEngineProfile::defaultProfile();
#endif
    Ventana v;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    v.move(area.x() + (area.width() - 480) / 2, area.y() + (area.height() - 300) / 2);
    v.show();
    return app.exec();
}
