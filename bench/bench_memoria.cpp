// Memory of the launcher and its engine processes (PSS summed over the
// process tree), each figure against its floor measured in the same run:
//   memory-11-tabs-vs-bare: the dashboard with 10 tabs it opened with
//     window.open, against a bare view on a bare profile whose page opens
//     the same 10 pages the same way (suelo_memoria);
//   memory-after-churn-vs-start: after 300 tabs opened by script and closed
//     (half by the page, half by the close path) with a renderer killed in
//     between, against the same window when it had just started.
// Each measured side runs as a child process of this program, which serves
// the pages and reads /proc.
#include "arbol_procesos.h"
#include "arranque/ajustes.h"
#include "ventana/avisos.h"
#include "ventana/navegador.h"
#include "ventana/perfil.h"
#include "ventana/pagina.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <functional>

using namespace lanzador;

namespace {

constexpr int PESTANAS = 10;
constexpr int CHURN = 300;
constexpr int TANDA = 10;

// The dashboard opens n windows with abrir(n); each child closes itself
// when its opener posts "cierra".
const QByteArray PANEL = "<html><head><title>Panel</title><script>"
                         "window.hijas = [];"
                         "function abrir(n) { for (let i = 0; i < n; ++i) window.hijas.push(window.open('/hoja?' + i)); }"
                         "</script></head><body><h1>Panel</h1></body></html>";
const QByteArray HOJA = "<html><head><title>Hoja</title><script>"
                        "window.addEventListener('message', e => { if (e.data === 'cierra') window.close(); });"
                        "</script></head><body><h1>Hoja</h1><table>"
                        + QByteArray("<tr><td>fila</td><td>1234,56</td></tr>").repeated(200)
                        + "</table></body></html>";

class Servidor : public QTcpServer
{
public:
    Servidor()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    const QByteArray peticion = s->readAll();
                    if (!peticion.contains("\r\n\r\n"))
                        return;
                    const bool hoja = peticion.startsWith("GET /hoja");
                    const bool panel = peticion.startsWith("GET / ");
                    const QByteArray cuerpo = hoja ? HOJA : panel ? PANEL : QByteArray();
                    s->write((hoja || panel ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found")
                             + QByteArray("\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: ")
                             + QByteArray::number(cuerpo.size()) + "\r\n\r\n" + cuerpo);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

bool esperar(const std::function<bool()> &condicion, int limite_ms = 60000)
{
    QDeadlineTimer plazo(limite_ms);
    while (!condicion()) {
        if (plazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void devolver_memoria_libre()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void decir(const char *linea)
{
    std::printf("%s\n", linea);
    std::fflush(stdout);
}

QWebEngineView *vista_en(Navegador &n, int i)
{
    return qobject_cast<QWebEngineView *>(n.pestanas()->widget(i));
}

QString titulo(QWebEngineView *v)
{
    return v ? v->title() : QString();
}

bool todas_cargadas(Navegador &n, int cuantas)
{
    if (n.pestanas()->count() != cuantas + 1)
        return false;
    for (int i = 1; i <= cuantas; ++i)
        if (titulo(vista_en(n, i)) != QLatin1String("Hoja"))
            return false;
    return true;
}

void abrir(Navegador &n, int cuantas)
{
    vista_en(n, 0)->page()->runJavaScript(QStringLiteral("window.hijas = []; abrir(%1)").arg(cuantas));
    esperar([&] { return todas_cargadas(n, cuantas); });
}

void reposo(int ms)
{
    QDeadlineTimer plazo(ms);
    esperar([&] { return plazo.hasExpired(); }, ms + 1000);
}

// Child: the launcher's window with the dashboard and 10 tabs it opened.
int hijo_pestanas(const QString &url)
{
    const Ajustes ajustes(url, QStringLiteral("dev"), _storage());
    const auto perfil = _crear_perfil(ajustes);
    Navegador n(ajustes, perfil.get());
    n.resize(1200, 800);
    n.show();
    esperar([&] { return titulo(vista_en(n, 0)) == QLatin1String("Panel"); });
    abrir(n, PESTANAS);
    reposo(3000);
    decir(todas_cargadas(n, PESTANAS) ? "listo" : "fallo");
    return QApplication::exec();
}

// Child: the window at its start, then after the churn.
int hijo_churn(const QString &url)
{
    const Ajustes ajustes(url, QStringLiteral("dev"), _storage());
    const auto perfil = _crear_perfil(ajustes);
    Navegador n(ajustes, perfil.get());
    n.resize(1200, 800);
    n.show();
    esperar([&] { return titulo(vista_en(n, 0)) == QLatin1String("Panel"); });
    reposo(3000);
    // Free pages that glibc's allocator keeps are not the window's: they are
    // given back before each measure, at the start and after the churn
    // alike (untrimmed, the figure here was 1.7 to 2.3, all of it in the
    // main process's arenas).
    devolver_memoria_libre();
    decir("inicio");
    reposo(2000);   // the parent measures meanwhile

    QRandomGenerator azar(2024);
    for (int hechas = 0; hechas < CHURN; hechas += TANDA) {
        abrir(n, TANDA);
        // A renderer dies in the last batch only: windows opened after one
        // died were slow to come here.
        if (hechas + TANDA >= CHURN) {
            const qint64 pid = vista_en(n, 1 + int(azar.bounded(TANDA)))->page()->renderProcessPid();
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            QWebEngineView *dashboard = vista_en(n, 0);
            esperar([&] {
                for (Aviso *a : dashboard->findChildren<Aviso *>())
                    if (a->isVisible())
                        a->boton()->click();
                return false;
            }, 5000);
        }
        vista_en(n, 0)->page()->runJavaScript(
            QStringLiteral("window.hijas.slice(0, %1).forEach(h => h && h.postMessage('cierra', '*'))").arg(TANDA / 2));
        while (n.pestanas()->count() > 1) {
            const int antes = n.pestanas()->count();
            n.pestanas()->cerrar(antes - 1);
            esperar([&] { return n.pestanas()->count() < antes; }, 10000);
        }
    }
    esperar([&] { return n.findChildren<PaginaTalvora *>().size() == 1; });
    reposo(5000);
    devolver_memoria_libre();
    decir(n.pestanas()->count() == 1 ? "fin" : "fallo");
    return QApplication::exec();
}

// Runs a child until it prints each of `marcas`, measuring at each.
QList<double> medir(const QString &programa, const QStringList &argumentos, const QStringList &marcas)
{
    QTemporaryDir datos;
    QProcess hijo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), datos.path());
    hijo.setProcessEnvironment(env);
    hijo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hijo.start(programa, argumentos);
    QList<double> cifras;
    QByteArray salida;
    for (const QString &marca : marcas) {
        const bool vista = esperar([&] {
            salida += hijo.readAllStandardOutput();
            return salida.contains(marca.toUtf8() + '\n') || salida.contains("fallo")
                   || hijo.state() == QProcess::NotRunning;
        }, 900000);
        if (!vista || !salida.contains(marca.toUtf8() + '\n'))
            break;
        cifras << bench::pss_mb(bench::procesos_de(hijo.processId()));
    }
    hijo.kill();
    hijo.waitForFinished(10000);
    return cifras;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--pestanas"))
        return hijo_pestanas(args.at(2));
    if (args.size() > 2 && args.at(1) == QLatin1String("--churn"))
        return hijo_churn(args.at(2));

    Servidor servidor;
    const QString yo = QCoreApplication::applicationFilePath();
    const QString suelo = QCoreApplication::applicationDirPath() + QStringLiteral("/suelo_memoria");

    const QList<double> lanzador = medir(yo, {QStringLiteral("--pestanas"), servidor.url()}, {QStringLiteral("listo")});
    const QList<double> desnudo = medir(suelo, {servidor.url() + QStringLiteral("/"), QString::number(PESTANAS)},
                                        {QStringLiteral("listo")});
    if (lanzador.size() == 1 && desnudo.size() == 1) {
        std::printf("memory-11-tabs-mb: %.1f\nmemory-11-tabs-bare-mb: %.1f\nmemory-11-tabs-vs-bare: %.3f\n",
                    lanzador.first(), desnudo.first(), lanzador.first() / desnudo.first());
    } else {
        std::printf("memory-11-tabs-vs-bare: error\n");
    }
    std::fflush(stdout);

    const QList<double> churn = medir(yo, {QStringLiteral("--churn"), servidor.url()},
                                      {QStringLiteral("inicio"), QStringLiteral("fin")});
    if (churn.size() == 2) {
        std::printf("memory-start-mb: %.1f\nmemory-after-churn-mb: %.1f\nmemory-after-churn-vs-start: %.3f\n",
                    churn.at(0), churn.at(1), churn.at(1) / churn.at(0));
    } else {
        std::printf("memory-after-churn-vs-start: error\n");
    }
    std::fflush(stdout);
    return 0;
}
