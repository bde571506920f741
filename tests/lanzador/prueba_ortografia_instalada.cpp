// Spelling in the installed launcher started as a user starts it (and in the
// development layout as scripts/ejecutar starts it), with no
// QTWEBENGINE_DICTIONARIES_PATH, an empty one, or the one Debian 12 sets for
// every desktop session: the engine takes the dictionary beside the
// executable, underlines the misspelt words of a page's field, and the
// context menu offers the suggestion, which mends the word. The page is
// driven through the engine's DevTools endpoint, the menu with the keyboard
// as a user does.
#include "util/devtools.h"
#include "util/lanzador_proceso.h"
#include "util/paginas.h"
#include "util/servidores_prueba.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace lanzador::pruebas;

namespace {

// Lines of 40 px monospace text, 60 px high, from the field's top-left
// corner at (10, 10); nothing on the page is red but the engine's marks.
const QString PAGINA = QStringLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notas</title></head>"
    "<body style=\"margin:0; background:#fff\"><textarea id=\"notas\" spellcheck=\"true\""
    " style=\"position:absolute; left:10px; top:10px; width:900px; height:200px; margin:0;"
    " padding:0; border:0; outline:none; resize:none; color:#000; background:#fff;"
    " font:40px monospace; line-height:60px\">prueva de hortografia\nes fazil</textarea></body></html>");
// Inside "prueva", the first word of the first line.
const QPoint PALABRA_MAL(60, 40);

const QString CAMPO = QStringLiteral("document.getElementById('notas')");

// Pixels of the window that are plainly red, as the engine's wavy line under
// a misspelt word is.
int rojos(const QImage &imagen)
{
    int cuantos = 0;
    for (int y = 0; y < imagen.height(); ++y) {
        const auto *linea = reinterpret_cast<const QRgb *>(imagen.constScanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb p = linea[x];
            if (qRed(p) > 190 && qGreen(p) < 90 && qBlue(p) < 90)
                ++cuantos;
        }
    }
    return cuantos;
}

// The launcher's windows on the screen.
QSet<quint32> visibles(const ProcesoLanzador &l)
{
    QSet<quint32> ids;
    for (const VentanaX &v : l.ventanas_visibles())
        ids.insert(v.id);
    return ids;
}

// Keys as the user presses them, into whatever has the keyboard (the menu
// holds it while it is open).
bool teclas(const QStringList &nombres)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + nombres);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

} // namespace

class PruebaOrtografiaInstalada : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "hace falta una pantalla X (xvfb-run)");
        // A user's environment: the launcher inherits this one.
        qunsetenv("QTWEBENGINE_DICTIONARIES_PATH");
    }

    void subraya_y_sugiere_data()
    {
        // false: the development layout, as scripts/ejecutar starts it from
        // the build folder, with the dictionary the build puts beside it.
        QTest::addColumn<bool>("empaquetado");
        QTest::addColumn<bool>("puesta");   // whether the variable is in the environment
        QTest::addColumn<QString>("variable");
        // The variable names a folder of the user's own that holds the
        // dictionary, and the copy has none: the user's is used.
        QTest::addColumn<bool>("carpeta_del_usuario");
        QTest::newRow("sin la variable") << true << false << QString() << false;
        // /etc/environment.d/90qt6webengine-dictionaries-path.conf
        QTest::newRow("la de la sesion de Debian") << true << true << QStringLiteral("/usr/share/hunspell-bdic/") << false;
        // A session that sets it to nothing counts as one that does not set it.
        QTest::newRow("vacia") << true << true << QString() << false;
        QTest::newRow("una carpeta propia con el diccionario") << true << true << QString() << true;
        QTest::newRow("arbol de desarrollo") << false << false << QString() << false;
    }

    void sin_diccionario_instalado_data()
    {
        QTest::addColumn<QString>("variable");   // empty: not set
        QTest::newRow("sin la variable") << QString();
        // Debian's folder holds es_ES, not the engine's es-ES: still nothing.
        QTest::newRow("la de la sesion de Debian") << QStringLiteral("/usr/share/hunspell-bdic/");
    }

    // Installed without the dictionary (the build found no converter): the
    // launcher starts, shows the page and closes as always, unchecked.
    void sin_diccionario_instalado()
    {
        QFETCH(QString, variable);
        QTemporaryDir tmp;
        const Arbol arbol = montar_arbol(tmp.path(), true);
        QVERIFY(QDir(arbol.distribucion + "/qtwebengine_dictionaries").removeRecursively());
        ServidorPaginas servidor;
        QVERIFY(servidor.escuchar());
        servidor.servir_html(QStringLiteral("/"), PAGINA);
        escribir_fichero(arbol.distribucion + "/servidor.txt", (servidor.base() + "\n").toUtf8());

        const quint16 depuracion = servidores_puerto_libre();
        QProcessEnvironment extra;
        extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(depuracion));
        if (!variable.isEmpty())
            extra.insert("QTWEBENGINE_DICTIONARIES_PATH", variable);
        ProcesoLanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos", extra);
        const VentanaX ventana = l.esperar_ventana(90000);
        QVERIFY2(ventana.id != 0, l.salida.constData());

        DevTools dt(depuracion);
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Notas").isEmpty(), 30000);
        const QJsonObject notas = dt.pagina_con_titulo("Notas");
        QTRY_VERIFY_WITH_TIMEOUT(!captura_ventana(ventana.id).isNull(), 10000);
        const int antes = rojos(captura_ventana(ventana.id));
        QTRY_COMPARE_WITH_TIMEOUT(
            dt.evaluar(notas, CAMPO + ".focus(); " + CAMPO + ".setSelectionRange(0, 0); document.activeElement.id")
                .toString(),
            QStringLiteral("notas"), 10000);
        // A fixed wait only to show that no mark comes: with the dictionary
        // the marks come well within it.
        QTest::qWait(3000);
        QVERIFY(rojos(captura_ventana(ventana.id)) <= antes + 20);

        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }
    void subraya_y_sugiere()
    {
        QFETCH(bool, empaquetado);
        QFETCH(bool, puesta);
        QFETCH(QString, variable);
        QFETCH(bool, carpeta_del_usuario);
        QTemporaryDir tmp;
        const Arbol arbol = montar_arbol(tmp.path(), empaquetado);
        const QString instalados = QFileInfo(arbol.ejecutable).absolutePath() + "/qtwebengine_dictionaries";
        if (!empaquetado) {
            QVERIFY(QDir().mkpath(instalados));
            QVERIFY(QFile::copy(QStringLiteral(LANZADOR_BIN "/qtwebengine_dictionaries/es-ES.bdic"),
                                instalados + "/es-ES.bdic"));
        }
        QVERIFY(QFile::exists(instalados + "/es-ES.bdic"));
        if (carpeta_del_usuario) {
            variable = tmp.path() + "/mis_diccionarios";
            QVERIFY(QDir().mkpath(variable));
            QVERIFY(QFile::copy(instalados + "/es-ES.bdic", variable + "/es-ES.bdic"));
            QVERIFY(QDir(instalados).removeRecursively());
        }
        ServidorPaginas servidor;
        QVERIFY(servidor.escuchar());
        servidor.servir_html(QStringLiteral("/"), PAGINA);
        escribir_fichero(arbol.distribucion + "/servidor.txt", (servidor.base() + "\n").toUtf8());

        const quint16 depuracion = servidores_puerto_libre();
        QProcessEnvironment extra;
        extra.insert("QTWEBENGINE_REMOTE_DEBUGGING", QStringLiteral("127.0.0.1:%1").arg(depuracion));
        if (puesta)
            extra.insert("QTWEBENGINE_DICTIONARIES_PATH", variable);
        ProcesoLanzador l;
        l.arrancar(arbol.ejecutable, tmp.path() + "/datos", extra);
        const VentanaX ventana = l.esperar_ventana(90000);
        QVERIFY2(ventana.id != 0, l.salida.constData());

        DevTools dt(depuracion);
        QTRY_VERIFY_WITH_TIMEOUT(!dt.pagina_con_titulo("Notas").isEmpty(), 30000);
        const QJsonObject notas = dt.pagina_con_titulo("Notas");
        // Nothing is marked before the field is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!captura_ventana(ventana.id).isNull(), 10000);
        const int antes = rojos(captura_ventana(ventana.id));

        // Into the field: the engine checks it once it has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(
            dt.evaluar(notas, CAMPO + ".focus(); " + CAMPO + ".setSelectionRange(0, 0); document.activeElement.id")
                .toString(),
            QStringLiteral("notas"), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(rojos(captura_ventana(ventana.id)) > antes + 20,
                                  "ninguna palabra subrayada", 30000);

        // A right click on the word; the menu's first entry is the suggestion,
        // which replaces it. The engine may drop the first clicks after a load:
        // the click is made again until a menu comes.
        bool con_menu = false;
        const QSet<quint32> sin_menu = visibles(l);
        for (int intento = 0; intento < 20 && !con_menu; ++intento) {
            dt.evaluar(notas, CAMPO + ".focus(); " + CAMPO + ".setSelectionRange(0, 0); true");
            for (const char *tipo : {"mousePressed", "mouseReleased"})
                QVERIFY(dt.orden(notas, QStringLiteral("Input.dispatchMouseEvent"),
                                 {{"type", tipo}, {"x", PALABRA_MAL.x()}, {"y", PALABRA_MAL.y()},
                                  {"button", "right"}, {"buttons", 2}, {"clickCount", 1}}));
            // The menu is a window of its own.
            con_menu = QTest::qWaitFor([&] { return !(visibles(l) - sin_menu).isEmpty(); }, 5000);
        }
        QVERIFY2(con_menu, "no se abrio el menu contextual");
        QVERIFY(teclas({QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_COMPARE_WITH_TIMEOUT(dt.evaluar(notas, CAMPO + ".value").toString(),
                                  QStringLiteral("prueba de hortografia\nes fazil"), 10000);

        QCOMPARE(l.cerrar_y_esperar(ventana.id), 0);
    }
};

QTEST_GUILESS_MAIN(PruebaOrtografiaInstalada)
#include "prueba_ortografia_instalada.moc"
