// The splash while the launcher waits for a server that does not answer:
// how many frames its spinner paints per second, against the pace of its own
// timer (one frame every 80 ms, 12.5 per second).
#include "arranque/servidor.h"
#include "arranque/splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdio>

using namespace lanzador;

namespace {

constexpr double ESPERA_S = 3.0;

class ContadorPintados : public QObject
{
public:
    int pintados = 0;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Paint)
            ++pintados;
        return QObject::eventFilter(objeto, evento);
    }
};

// A port on loopback that nothing listens on, at an address that is not
// local by the launcher's test, so no server program is started.
QString direccion_muda()
{
    QTcpServer tomado;
    tomado.listen(QHostAddress::LocalHost, 0);
    const quint16 puerto = tomado.serverPort();
    tomado.close();
    return QStringLiteral("http://127.0.0.2:%1").arg(puerto);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir vacia;
    const Ubicacion sin_servidor{true, vacia.path(), vacia.path() + QStringLiteral("/_internal")};
    _Splash splash(QStringLiteral("1.2.0"), QStringLiteral("http://127.0.0.2"), sin_servidor);
    splash.show();
    QCoreApplication::processEvents();

    ContadorPintados contador;
    splash.installEventFilter(&contador);
    QElapsedTimer reloj;
    reloj.start();
    const bool respondio = _esperar_servidor(ESPERA_S, PAUSA_ENTRE_PINGS_S, direccion_muda(), sin_servidor);
    const double segundos = reloj.nsecsElapsed() / 1e9;
    splash.removeEventFilter(&contador);
    if (respondio || segundos <= 0) {
        std::printf("splash-spinner-fps: error el servidor mudo respondio\n");
        return 0;
    }
    const double fps = contador.pintados / segundos;
    const double ritmo = 1000.0 / _Splash::INTERVALO_MS;
    std::printf("splash-spinner-fps: %.2f\n", fps);
    std::printf("splash_spinner_ritmo_fps: %.2f\n", ritmo);
    std::printf("splash_spinner_fps_frente_a_ritmo: %.3f\n", fps / ritmo);
    std::printf("splash_spinner_espera_s: %.2f\n", segundos);
    std::fflush(stdout);
    return 0;
}
