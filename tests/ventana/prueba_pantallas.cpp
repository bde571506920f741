// The window's remembered screen on a real display with two screens: an X
// server of the test's own (Xvfb with two X screens, which Qt shows as two
// QScreens of the same name and different sizes), started before the
// application object connects to it.
#include "util/entorno.h"
#include "ventana/navegador.h"
#include "ventana/recuerdos.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

#include <memory>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

pid_t servidor_x = 0;

// Starts Xvfb on a free display and points DISPLAY at it; false when it
// could not (the display number comes back through -displayfd).
bool arrancar_servidor_x()
{
    int tubo[2];
    if (::pipe(tubo) != 0)
        return false;
    servidor_x = ::fork();
    if (servidor_x < 0)
        return false;
    if (servidor_x == 0) {
        ::close(tubo[0]);
        const std::string fd = std::to_string(tubo[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1600x1000x24",
                 "-screen", "1", "1280x1024x24", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(tubo[1]);
    std::string numero;
    char c;
    while (::read(tubo[0], &c, 1) == 1 && c != '\n')
        numero += c;
    ::close(tubo[0]);
    if (numero.empty())
        return false;
    ::setenv("DISPLAY", (":" + numero).c_str(), 1);
    return true;
}

void parar_servidor_x()
{
    if (servidor_x > 0) {
        ::kill(servidor_x, SIGTERM);
        ::waitpid(servidor_x, nullptr, 0);
    }
}

QJsonObject pantalla_del_fichero(const QString &ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("pantalla").toObject();
}

} // namespace

class PruebaPantallas : public QObject
{
    Q_OBJECT

    EntornoVentana entorno_;

    QString ruta() const { return entorno_.ajustes().almacen() + QLatin1Char('/') + FICHERO_RECUERDOS; }

public:
    // Before the application object connects to the display.
    static void initMain()
    {
        if (!arrancar_servidor_x()) {
            std::fprintf(stderr, "No se ha podido arrancar Xvfb con dos pantallas\n");
            std::exit(1);
        }
        // After the application has let go of the display.
        std::atexit(parar_servidor_x);
    }

private slots:
    void init() { QVERIFY(entorno_.preparar()); }
    void cleanup() { entorno_.retirar(); }

    void abre_en_la_pantalla_recordada_y_sigue_sus_cambios()
    {
        const QList<QScreen *> pantallas = QGuiApplication::screens();
        QCOMPARE(pantallas.size(), 2);
        QScreen *primaria = QGuiApplication::primaryScreen();
        QScreen *otra = pantallas.at(pantallas.at(0) == primaria ? 1 : 0);
        QVERIFY(otra->geometry() != primaria->geometry());

        // Last on the other screen: it opens there, maximised.
        {
            Recuerdos antes(ruta());
            antes.fijar_pantalla(_identidad_de(otra));
        }
        auto n = std::make_unique<Navegador>(entorno_.ajustes(), entorno_.perfil());
        _colocar_en_pantalla(n.get(), n->recuerdos()->pantalla());
        n->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(n.get()));
        QCOMPARE(n->screen(), otra);
        QCOMPARE(n->windowHandle()->screen(), otra);
        QVERIFY(n->isMaximized());
        QTRY_COMPARE(n->pestanas()->dashboard()->title(), QStringLiteral("Panel"));

        // Moved to the primary screen: remembered, and written soon after.
        QSignalSpy escritos(n->recuerdos(), &Recuerdos::escrito);
        n->windowHandle()->setScreen(primaria);
        QTRY_COMPARE_WITH_TIMEOUT(escritos.count(), 1, 10000);
        QCOMPARE(pantalla_del_fichero(ruta()).value("ancho").toInt(), primaria->geometry().width());
        n.reset();

        // The next start opens there; a screen no longer connected falls
        // back to the primary one.
        for (const QRect &guardada : {primaria->geometry(), QRect(5000, 0, 800, 600)}) {
            {
                Recuerdos antes(ruta());
                antes.fijar_pantalla({primaria->name(), guardada});
            }
            entorno_.rehacer_perfil();
            auto siguiente = std::make_unique<Navegador>(entorno_.ajustes(), entorno_.perfil());
            _colocar_en_pantalla(siguiente.get(), siguiente->recuerdos()->pantalla());
            siguiente->showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(siguiente.get()));
            QCOMPARE(siguiente->screen(), primaria);
        }
    }
};

QTEST_MAIN(PruebaPantallas)

#include "prueba_pantallas.moc"
