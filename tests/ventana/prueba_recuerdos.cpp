// What the launcher remembers across starts: each host's zoom on real pages
// of real loopback servers, the file that keeps it (broken files, a full
// disk, the bound on hosts) and the choice of the window's screen.
#include "arranque/escritura.h"
#include "util/disco_lleno.h"
#include "util/entorno.h"
#include "util/teclas.h"
#include "ventana/navegador.h"
#include "ventana/recuerdos.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

bool escribir(const QString &ruta, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QJsonObject zooms_del_fichero(const QString &ruta)
{
    return QJsonDocument::fromJson(leer_fichero(ruta)).object().value("zoom").toObject();
}

// The view's image once the page's text is drawn in it (pixels unlike its
// corner's); a null image when it never is.
QImage imagen_con_texto(QWebEngineView *v)
{
    QImage imagen;
    const auto con_texto = [&] {
        imagen = v->grab().toImage();
        int distintos = 0;
        for (int y = 0; y < imagen.height(); y += 2)
            for (int x = 0; x < imagen.width(); x += 2)
                distintos += imagen.pixel(x, y) != imagen.pixel(0, 0);
        return distintos > 50;
    };
    return QTest::qWaitFor(con_texto, 10000) ? imagen : QImage();
}

int ancho_interior(QWebEngineView *v)
{
    return evaluar_js_sincrono(v->page(), "window.innerWidth").toInt();
}

} // namespace

class PruebaRecuerdos : public PruebaConHojas
{
    Q_OBJECT

    QString ruta() const { return entorno_.ajustes().almacen() + QLatin1Char('/') + FICHERO_RECUERDOS; }
    QString host() const { return _host_de_zoom(entorno_.servidor().url()); }

public:
    // Images of the views under Xvfb come out blank on the GPU path.
    static void initMain() { anadir_opcion_motor("--disable-gpu"); }

private slots:
    void zoom_por_host()
    {
        ServidorPaginas otro;
        QVERIFY(otro.escuchar());
        otro.servir_html("/otra", pagina_html("Otra"));
        Navegador &n = abrir(2);
        QWebEngineView *v = vista_en(n, 2);
        const int ancho = ancho_interior(v);
        QVERIFY(ancho > 0);
        QSignalSpy escritos(n.recuerdos(), &Recuerdos::escrito);

        pulsar(n, Qt::Key_Plus, Qt::ControlModifier);
        pulsar(n, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.25);
        // The other open tabs of the host follow, the dashboard included.
        QCOMPARE(vista_en(n, 1)->zoomFactor(), 1.25);
        QCOMPARE(vista_en(n, 0)->zoomFactor(), 1.25);
        QTRY_COMPARE(ancho_interior(vista_en(n, 1)), qRound(ancho / 1.25));

        // A new tab of the host opens at it, and lays out at it.
        QWebEngineView *nueva = n.nueva_pestana(entorno_.servidor().url("/hoja3"));
        // By the end of its load at the latest (Qt 6.8 takes the address
        // before the navigation commits, and the commit puts the zoom back).
        QTRY_COMPARE(nueva->zoomFactor(), 1.25);
        QTRY_COMPARE(ancho_interior(nueva), qRound(ancho / 1.25));

        // Another host does not, in a tab of its own or in one that goes there.
        QWebEngineView *ajena = n.nueva_pestana(otro.url("/otra"));
        QTRY_COMPARE(ajena->title(), QStringLiteral("Otra"));
        QCOMPARE(ajena->zoomFactor(), 1.0);
        QVERIFY(cargar_sincrono(nueva, otro.url("/otra")));
        QCOMPARE(nueva->zoomFactor(), 1.0);
        QTRY_COMPARE(ancho_interior(nueva), ancho);
        QVERIFY(cargar_sincrono(nueva, entorno_.servidor().url("/hoja1")));
        QCOMPARE(nueva->zoomFactor(), 1.25);

        // Both steps went into one write, soon after.
        QTRY_COMPARE_WITH_TIMEOUT(escritos.count(), 1, 10000);
        QCOMPARE(escritos.at(0).at(0).toBool(), true);
        QCOMPARE(zooms_del_fichero(ruta()).value(host()).toObject().value("factor").toDouble(), 1.25);
        QCOMPARE(zooms_del_fichero(ruta()).keys(), QStringList{host()});

        // A page of the launcher's own neither takes the host's zoom nor
        // gives it: zoomed there, it leaves the file and the other tabs be.
        QVERIFY(cargar_html_sincrono(ajena->page(), pagina_html("Propia"), QUrl()));
        QVERIFY(ajena->url().scheme() == QLatin1String("data"));
        n.pestanas()->setCurrentWidget(ajena);
        ajena->setFocus();
        pulsar(n, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(ajena->zoomFactor(), 0.9);
        QCOMPARE(v->zoomFactor(), 1.25);
        QTest::qWait(ESPERA_ESCRITURA_RECUERDOS_MS * 2);   // nothing to write comes
        QCOMPARE(escritos.count(), 1);

        // Ctrl+0 forgets: the entry goes from the file, every tab of the host
        // goes back to normal.
        n.pestanas()->setCurrentWidget(v);
        v->setFocus();
        pulsar(n, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(v->zoomFactor(), 1.0);
        QCOMPARE(vista_en(n, 1)->zoomFactor(), 1.0);
        QCOMPARE(nueva->zoomFactor(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(escritos.count(), 2, 10000);
        QVERIFY(zooms_del_fichero(ruta()).isEmpty());
        QCOMPARE(QJsonDocument::fromJson(leer_fichero(ruta())).object().value("version").toInt(), VERSION_RECUERDOS);
    }

    void se_restaura_al_volver_a_abrir()
    {
        // Some text, to see the zoom in the images.
        entorno_.servidor().servir_html(
            "/hoja1", pagina_html("Hoja 1", "<h1>Hoja 1</h1><p>Un texto de la hoja, a su zoom.</p>"));
        int ancho = 0;
        {
            Navegador &n = abrir(1);
            ancho = ancho_interior(vista_en(n, 1));
            QVERIFY(ancho > 0);
            QVERIFY(imagen_con_texto(vista_en(n, 1)).save(carpeta_capturas() + "/recuerdos_zoom_normal.png"));
            pulsar(n, Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(vista_en(n, 1)->zoomFactor(), 0.9);
            // Closed before its write was due: the close writes it.
            n.close();
            QTRY_VERIFY(!n.isVisible());
            QCOMPARE(zooms_del_fichero(ruta()).value(host()).toObject().value("factor").toDouble(), 0.9);
            navegador_.reset();
        }
        // The next start, on the same folder.
        entorno_.rehacer_perfil();
        Navegador &n = abrir(1);
        QTRY_COMPARE(vista_en(n, 0)->zoomFactor(), 0.9);
        QTRY_COMPARE(vista_en(n, 1)->zoomFactor(), 0.9);
        QTRY_COMPARE(ancho_interior(vista_en(n, 1)), qRound(ancho / 0.9));
        QVERIFY(imagen_con_texto(vista_en(n, 1)).save(carpeta_capturas() + "/recuerdos_zoom_restaurado.png"));
    }

    void ficheros_rotos_data()
    {
        // contenido: the file's bytes ("<carpeta>": a folder in its place);
        // aviso: one line in the log; zoom: what the server's host gets
        // (0 for nothing remembered); pantalla: whether a screen is kept.
        QTest::addColumn<QByteArray>("contenido");
        QTest::addColumn<bool>("aviso");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("pantalla");
        const QByteArray pantalla = R"("pantalla": {"nombre": "DP-1", "x": 0, "y": 0, "ancho": 800, "alto": 600})";
        QTest::newRow("bueno") << (R"({"version": 1, "zoom": {"HOST": {"factor": 1.5, "usado": 1}}, )" + pantalla + "}")
                               << false << 1.5 << true;
        QTest::newRow("truncado") << QByteArray("{\"version\": 1, \"zoom\": {\"HOST\": {\"factor\": 1.5, \"us") << true
                                  << 0.0 << false;
        QTest::newRow("vacio") << QByteArray() << true << 0.0 << false;
        QTest::newRow("no es un objeto") << QByteArray(R"([1, 2])") << true << 0.0 << false;
        QTest::newRow("version como texto") << QByteArray(R"({"version": "1", "zoom": {"HOST": {"factor": 1.5}}})")
                                            << true << 0.0 << false;
        QTest::newRow("version desconocida")
            << (R"({"version": 2, "zoom": {"HOST": {"factor": 1.5}}, )" + pantalla + "}") << true << 0.0 << false;
        QTest::newRow("zoom no es un objeto") << (R"({"version": 1, "zoom": [1.5], )" + pantalla + "}") << true
                                              << 0.0 << true;
        QTest::newRow("factor como texto") << QByteArray(R"({"version": 1, "zoom": {"HOST": {"factor": "1.5"}}})")
                                           << true << 0.0 << false;
        QTest::newRow("factor negativo") << QByteArray(R"({"version": 1, "zoom": {"HOST": {"factor": -2}}})") << true
                                         << 0.0 << false;
        QTest::newRow("zoom por encima de los pasos")
            << QByteArray(R"({"version": 1, "zoom": {"HOST": {"factor": 40}}})") << false << 5.0 << false;
        QTest::newRow("zoom por debajo de los pasos")
            << QByteArray(R"({"version": 1, "zoom": {"HOST": {"factor": 0.01}}})") << false << 0.25 << false;
        QTest::newRow("host basura junto a uno bueno")
            << QByteArray(R"({"version": 1, "zoom": {"a/b c": {"factor": 2}, "": {"factor": 2}, "HOST": {"factor": 2}}})")
            << true << 2.0 << false;
        QTest::newRow("pantalla sin tamano")
            << QByteArray(R"({"version": 1, "pantalla": {"nombre": "DP-1", "x": 0, "y": 0, "ancho": 0, "alto": 600}})")
            << true << 0.0 << false;
        QTest::newRow("carpeta en su lugar") << QByteArray("<carpeta>") << true << 0.0 << false;
    }

    void ficheros_rotos()
    {
        QFETCH(QByteArray, contenido);
        QFETCH(bool, aviso);
        QFETCH(double, zoom);
        QFETCH(bool, pantalla);
        const bool carpeta = contenido == "<carpeta>";
        if (carpeta)
            QVERIFY(QDir().mkpath(ruta()));
        else
            QVERIFY(escribir(ruta(), contenido.replace("HOST", host().toUtf8())));
        if (aviso)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Recuerdos"));
        QTest::failOnWarning(QRegularExpression("^Recuerdos"));

        Recuerdos recuerdos(ruta());
        const QUrl pagina = entorno_.servidor().url("/hoja1");
        QCOMPARE(recuerdos.zoom(pagina).value_or(0.0), zoom);
        QCOMPARE(recuerdos.pantalla().has_value(), pantalla);

        // The next change writes a good file over it; where a folder stands,
        // the write fails with a line in the log and the folder stays.
        QSignalSpy escritos(&recuerdos, &Recuerdos::escrito);
        if (carpeta)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No se han podido guardar los recuerdos"));
        recuerdos.fijar_zoom(pagina, 1.1);
        QVERIFY(escritos.wait(10000));
        QCOMPARE(escritos.at(0).at(0).toBool(), !carpeta);
        if (carpeta) {
            QVERIFY(QFileInfo(ruta()).isDir());
            return;
        }
        Recuerdos de_nuevo(ruta());
        QCOMPARE(de_nuevo.zoom(pagina).value_or(0.0), 1.1);
        QCOMPARE(de_nuevo.pantalla().has_value(), pantalla);
    }

    void disco_lleno_deja_el_fichero_anterior()
    {
        DiscoLleno disco;
        if (!disco.valido())
            QSKIP(qPrintable(disco.razon()));
        const QString en_disco = disco.ruta() + QLatin1Char('/') + FICHERO_RECUERDOS;
        const QUrl pagina = entorno_.servidor().url("/hoja1");
        {
            Recuerdos recuerdos(en_disco);
            recuerdos.fijar_zoom(pagina, 1.5);
            recuerdos.guardar();
        }
        const QByteArray antes = leer_fichero(en_disco);
        QVERIFY(antes.contains("1.5"));

        QVERIFY(disco.llenar());
        const QStringList ficheros = QDir(disco.ruta()).entryList(QDir::Files);
        {
            Recuerdos recuerdos(en_disco);
            QSignalSpy escritos(&recuerdos, &Recuerdos::escrito);
            // A host per step, so that the document outgrows the old one.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No se han podido guardar los recuerdos"));
            for (int i = 0; i < 100; ++i)
                recuerdos.fijar_zoom(QUrl(QStringLiteral("http://equipo%1.local/").arg(i)), 2.0);
            recuerdos.guardar();
            QCOMPARE(escritos.count(), 1);
            QCOMPARE(escritos.at(0).at(0).toBool(), false);
        }
        QCOMPARE(leer_fichero(en_disco), antes);
        // Nothing half-written left beside it.
        QCOMPARE(QDir(disco.ruta()).entryList(QDir::Files), ficheros);
        disco.vaciar();
    }

    void guarda_los_hosts_usados_mas_recientemente()
    {
        qint64 ahora = 1000;
        Recuerdos recuerdos(ruta(), {}, [&] { return QDateTime::fromMSecsSinceEpoch(ahora); });
        const auto url = [](int i) { return QUrl(QStringLiteral("http://equipo%1.local/").arg(i)); };
        for (int i = 0; i < MAXIMO_HOSTS_RECORDADOS; ++i) {
            ++ahora;
            recuerdos.fijar_zoom(url(i), 1.5);
        }
        // The first host's page is shown again, so it is not the oldest.
        ++ahora;
        recuerdos.usar(url(0));
        for (int i = MAXIMO_HOSTS_RECORDADOS; i < MAXIMO_HOSTS_RECORDADOS + 3; ++i) {
            ++ahora;
            recuerdos.fijar_zoom(url(i), 1.5);
        }
        recuerdos.guardar();

        Recuerdos leidos(ruta());
        QVERIFY(leidos.zoom(url(0)));
        for (int i : {1, 2, 3})
            QVERIFY2(!leidos.zoom(url(i)), qPrintable(url(i).host()));
        for (int i : {4, MAXIMO_HOSTS_RECORDADOS + 2})
            QVERIFY2(leidos.zoom(url(i)), qPrintable(url(i).host()));
        QCOMPARE(zooms_del_fichero(ruta()).size(), MAXIMO_HOSTS_RECORDADOS);
    }

    void host_de_zoom_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::newRow("con puerto") << "http://127.0.0.1:5000/a?b" << "127.0.0.1:5000";
        QTest::newRow("sin puerto") << "https://Servidor.Local/x" << "servidor.local";
        QTest::newRow("data") << "data:text/html,hola" << "";
        QTest::newRow("about:blank") << "about:blank" << "";
        QTest::newRow("fichero") << "file:///tmp/a.html" << "";
        QTest::newRow("vacia") << "" << "";
    }

    void host_de_zoom()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QCOMPARE(_host_de_zoom(QUrl(url)), host);
    }

    void elegir_pantalla_data()
    {
        QTest::addColumn<bool>("hay_recordada");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QRect>("geometria");
        QTest::addColumn<int>("primaria");
        QTest::addColumn<int>("elegida");
        const QRect izquierda(0, 0, 1920, 1080);
        const QRect derecha(1920, 0, 1280, 1024);
        QTest::newRow("nada recordado") << false << QString() << QRect() << 0 << 0;
        QTest::newRow("la segunda, conectada") << true << "DISPLAY2" << derecha << 0 << 1;
        QTest::newRow("la primaria recordada") << true << "DISPLAY1" << izquierda << 1 << 0;
        QTest::newRow("desconectada") << true << "DISPLAY3" << derecha << 0 << 0;
        QTest::newRow("mismo nombre, en otro sitio") << true << "DISPLAY2" << QRect(-1280, 0, 1280, 1024) << 0 << 0;
        QTest::newRow("mismo nombre, otra resolucion") << true << "DISPLAY2" << QRect(1920, 0, 1920, 1080) << 0 << 0;
        QTest::newRow("mismo sitio, otro nombre") << true << "HDMI-1" << derecha << 0 << 0;
        QTest::newRow("otra primaria") << true << "DISPLAY3" << derecha << 1 << 1;
    }

    void elegir_pantalla()
    {
        QFETCH(bool, hay_recordada);
        QFETCH(QString, nombre);
        QFETCH(QRect, geometria);
        QFETCH(int, primaria);
        QFETCH(int, elegida);
        const QList<IdentidadPantalla> pantallas = {{"DISPLAY1", QRect(0, 0, 1920, 1080)},
                                                    {"DISPLAY2", QRect(1920, 0, 1280, 1024)}};
        const std::optional<IdentidadPantalla> recordada =
            hay_recordada ? std::optional<IdentidadPantalla>(IdentidadPantalla{nombre, geometria}) : std::nullopt;
        QCOMPARE(_elegir_pantalla(recordada, pantallas, primaria), elegida);
        QCOMPARE(_elegir_pantalla(recordada, {}, -1), -1);
    }

    void pantalla_en_este_servidor_x()
    {
        // One screen here: one that is gone falls back to the primary one,
        // and the close remembers where the window was.
        QScreen *primaria = QGuiApplication::primaryScreen();
        QVERIFY(primaria);
        QVERIFY(escribir(ruta(), R"({"version": 1, "pantalla": {"nombre": "DP-9", "x": 5000, "y": 0, "ancho": 800, "alto": 600}})"));
        auto navegador = std::make_unique<Navegador>(entorno_.ajustes(), entorno_.perfil());
        QCOMPARE(navegador->recuerdos()->pantalla()->nombre, QStringLiteral("DP-9"));
        _colocar_en_pantalla(navegador.get(), navegador->recuerdos()->pantalla());
        navegador->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(navegador.get()));
        QCOMPARE(navegador->screen(), primaria);
        QVERIFY(navegador->isMaximized());
        QVERIFY(primaria->geometry().contains(navegador->geometry().center()));
        navegador->close();
        QTRY_VERIFY(!navegador->isVisible());
        navegador.reset();
        const QJsonObject guardada = QJsonDocument::fromJson(leer_fichero(ruta())).object().value("pantalla").toObject();
        QCOMPARE(guardada.value("nombre").toString(), primaria->name());
        QCOMPARE(guardada.value("ancho").toInt(), primaria->geometry().width());

        Recuerdos leidos(ruta());
        QCOMPARE(leidos.pantalla(), std::optional<IdentidadPantalla>(_identidad_de(primaria)));
    }
};

QTEST_MAIN(PruebaRecuerdos)
#include "prueba_recuerdos.moc"
