// What the user waits for once the server answers: the main window with its
// dashboard loaded, and a further tab with its page loaded.
#include "arranque/globales.h"
#include "informe.h"
#include "ventana/navegador.h"

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

using namespace lanzador;

namespace {

// Answers every request with the same small page.
class ServidorPagina : public QTcpServer
{
public:
    ServidorPagina()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray cuerpo = "<html><head><title>Panel</title></head><body>"
                                              "<h1>Panel</h1><p>Contenido de prueba</p></body></html>";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                             + QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo);
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

bool esperar_carga(QWebEngineView *vista)
{
    QEventLoop bucle;
    bool ok = false;
    QObject::connect(vista, &QWebEngineView::loadFinished, &bucle, [&](bool r) {
        ok = r;
        bucle.quit();
    });
    QTimer::singleShot(20000, &bucle, &QEventLoop::quit);
    bucle.exec();
    return ok;
}

void ventana_con_dashboard(benchmark::State &estado)
{
    QTemporaryDir datos;
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    ServidorPagina servidor;
    SERVIDOR = servidor.url();
    for (auto _ : estado) {
        auto *navegador = new Navegador;
        navegador->show();
        if (!esperar_carga(qobject_cast<QWebEngineView *>(navegador->tabs->widget(0)))) {
            estado.SkipWithError("el dashboard no cargo");
            delete navegador;
            break;
        }
        delete navegador;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ventana_con_dashboard)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void pestana_nueva(benchmark::State &estado)
{
    QTemporaryDir datos;
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    ServidorPagina servidor;
    SERVIDOR = servidor.url();
    Navegador navegador;
    navegador.show();
    esperar_carga(qobject_cast<QWebEngineView *>(navegador.tabs->widget(0)));
    for (auto _ : estado) {
        QWebEngineView *vista = navegador.nueva_pestana();
        vista->load(QUrl(servidor.url() + "/documento"));
        if (!esperar_carga(vista)) {
            estado.SkipWithError("la pestana no cargo");
            break;
        }
        navegador._eliminar_vista(vista);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(pestana_nueva)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

} // namespace

LANZADOR_BENCH_MAIN(QApplication app(argc, argv))
