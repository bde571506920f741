#include "util/disco_lleno.h"
#include "util/entorno.h"
#include "util/paginas.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QString PAGINA_CLARA = QStringLiteral("<!doctype html><title>Panel</title><body>panel</body>");
const QString PAGINA_OSCURA =
    QStringLiteral("<!doctype html><title>Panel</title><body class=\"menu dark-mode\">panel</body>");

// Counts the style changes of one widget: every setStyleSheet on the window
// is one, and nothing else in these tests causes them.
class ContadorEstilo : public QObject
{
public:
    explicit ContadorEstilo(QWidget *ventana) { ventana->installEventFilter(this); }
    int veces = 0;

protected:
    bool eventFilter(QObject *, QEvent *evento) override
    {
        if (evento->type() == QEvent::StyleChange)
            ++veces;
        return false;
    }
};

QWebEnginePage *_pagina_en(Navegador &navegador, int posicion)
{
    auto *vista = navegador.pestanas()->vista(posicion);
    return vista ? vista->page() : nullptr;
}

bool _esperar_carga(QWebEnginePage *pagina)
{
    // The blank document a view starts with is complete too.
    return pagina
           && esperar_js(pagina, QStringLiteral("location.protocol === 'http:' && document.readyState === 'complete'"));
}

// A theme alone, over a window of its own whose tabs hold pages on an
// off-the-record profile; its probe runs only when the test asks.
class TemaSolo
{
public:
    TemaSolo()
        : pestanas(new Pestanas)
    {
        ventana.setCentralWidget(pestanas);
        tema = new Tema(&ventana, pestanas, _storage());
    }
    QWebEngineView *abrir(const QUrl &url)
    {
        auto *vista = new QWebEngineView;
        auto *pagina = new QWebEnginePage(&perfil, vista);
        // As the window gives each new page.
        tema->vestir(pagina);
        vista->setPage(pagina);
        pestanas->addTab(vista, QStringLiteral("x"));
        vista->load(url);
        return vista;
    }
    // One probe, and its answer weighed.
    bool sondear()
    {
        QSignalSpy respondida(tema, &Tema::sonda_respondida);
        tema->_comprobar_tema();
        return respondida.wait(20000);
    }

    QWebEngineProfile perfil;   // before the window: its pages go first
    QMainWindow ventana;
    Pestanas *pestanas;
    Tema *tema;
};

// How many pixels of the area are the colour, give or take `tolerancia` in
// each channel.
int _pixeles_de(const QImage &imagen, const QRect &zona, const QColor &color, int tolerancia = 2)
{
    int cuantos = 0;
    const QRect dentro = zona & imagen.rect();
    for (int y = dentro.top(); y <= dentro.bottom(); ++y) {
        for (int x = dentro.left(); x <= dentro.right(); ++x) {
            const QColor punto = imagen.pixelColor(x, y);
            if (qAbs(punto.red() - color.red()) <= tolerancia && qAbs(punto.green() - color.green()) <= tolerancia
                && qAbs(punto.blue() - color.blue()) <= tolerancia)
                ++cuantos;
        }
    }
    return cuantos;
}

QString _nombre_en(const QImage &imagen, const QPoint &punto)
{
    return imagen.pixelColor(punto).name();
}

// Whether a close button shows the theme's cross: a few pixels in its
// stroke colour (at rest or under the mouse), which neither the style's own
// button nor an image of nothing has.
bool _muestra_la_cruz(QWidget *boton, const Paleta &paleta)
{
    const QImage imagen = boton->grab().toImage();
    int trazo = 0;
    for (const QString &clave : {QStringLiteral("close"), QStringLiteral("close_hover")}) {
        const QColor color(paleta.value(clave));
        for (int y = 0; y < imagen.height(); ++y) {
            for (int x = 0; x < imagen.width(); ++x) {
                const QColor punto = imagen.pixelColor(x, y);
                if (qAbs(punto.red() - color.red()) <= 16 && qAbs(punto.green() - color.green()) <= 16
                    && qAbs(punto.blue() - color.blue()) <= 16)
                    ++trazo;
            }
        }
    }
    return trazo >= 4;
}

QWidget *_boton_cerrar(QTabWidget *tabs, int posicion)
{
    QTabBar *barra = tabs->tabBar();
    if (QWidget *boton = barra->tabButton(posicion, QTabBar::RightSide))
        return boton;
    return barra->tabButton(posicion, QTabBar::LeftSide);
}

} // namespace

class PruebaTema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void colores_de_la_ventana_data();
    void colores_de_la_ventana();
    void iconos_de_cierre_data();
    void iconos_de_cierre();
    void sonda_data();
    void sonda();
    void respuestas_iguales_cambian_una_vez();
    void primera_sonda_del_temporizador();
    void sonda_en_la_posicion_0();
    void fondos_de_pagina_y_ventana_oculta();
    void iconos_sin_escribir_data();
    void iconos_sin_escribir();

private:
    QString _ruta_icono(const QString &nombre) const
    {
        return m_entorno.almacen().ruta() + QStringLiteral("/NOVARRA/webengine/") + nombre + QStringLiteral(".svg");
    }

    EntornoVentana m_entorno;
};

void PruebaTema::init()
{
    // Every warning fails, except the engine's own about a storage folder
    // that a test makes impossible on purpose.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(
        "^(?!Cannot create directory .*FILE_ERROR_EXISTS|Favicon database is not available)")));
    QVERIFY(m_entorno.preparar());
    m_entorno.servidor().servir_html(QStringLiteral("/"), PAGINA_CLARA);
}

void PruebaTema::cleanup()
{
    m_entorno.retirar();
}

void PruebaTema::colores_de_la_ventana_data()
{
    QTest::addColumn<bool>("oscuro");
    QTest::addColumn<QString>("icono");

    QTest::newRow("oscuro") << true << QStringLiteral("close_dark");
    QTest::newRow("claro") << false << QStringLiteral("close_light");
}

void PruebaTema::colores_de_la_ventana()
{
    QFETCH(bool, oscuro);
    QFETCH(QString, icono);

    m_entorno.servidor().servir_html(QStringLiteral("/"), oscuro ? PAGINA_OSCURA : PAGINA_CLARA);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    if (!oscuro) {
        QSignalSpy cambio(navegador.tema(), &Tema::cambiado);
        QVERIFY(cambio.wait(20000));
    }
    QCOMPARE(navegador.tema()->oscuro(), oscuro);
    const Paleta &paleta = oscuro ? _PALETA_OSCURA : _PALETA_CLARA;
    QCOMPARE(&navegador.tema()->_paleta(), &paleta);

    // Both tables give every key a colour, so that no rule of the sheet is
    // left out in either theme; the sheet names this theme's crosses.
    QCOMPARE(_PALETA_OSCURA.size(), 12);
    QCOMPARE(_PALETA_CLARA.keys(), _PALETA_OSCURA.keys());
    for (auto it = paleta.cbegin(); it != paleta.cend(); ++it)
        QVERIFY2(it.value().size() == 7 && QColor::isValidColorName(it.value()), qPrintable(it.key()));
    const QString hoja = navegador.styleSheet();
    QCOMPARE(hoja.count(QStringLiteral("}\n")), _QSS_PLANTILLA.count(QStringLiteral("}\n")));
    QVERIFY2(!hoja.contains(QStringLiteral("{{")), qPrintable(hoja));
    QVERIFY(hoja.contains(QStringLiteral("url(\"%1\")").arg(_ruta_icono(icono))));
    QVERIFY(hoja.contains(QStringLiteral("url(\"%1\")").arg(_ruta_icono(icono + QStringLiteral("_hover")))));

    // What the user sees: the tab bar, a current tab and another one.
    navegador.resize(900, 600);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    Pestanas *pestanas = navegador.pestanas();
    navegador.nueva_pestana();
    QCOMPARE(pestanas->currentIndex(), 1);
    QTabBar *barra = pestanas->tabBar();
    const auto color = [&paleta](const char *clave) { return QColor(paleta.value(QLatin1String(clave))); };
    const auto texto_de = [barra, pestanas](int posicion) {
        // The tab less its close button, whose cross is near the text's colour.
        QRect zona = barra->tabRect(posicion);
        if (QWidget *boton = _boton_cerrar(pestanas, posicion))
            zona.setRight(boton->geometry().left() - 1);
        return zona;
    };
    const auto fondo_de = [barra](int posicion) {
        const QRect tab = barra->tabRect(posicion);
        return QPoint(tab.left() + 4, tab.bottom() - 2);
    };
    // The mouse on the bar past the tabs, where it lights none up.
    const QPoint sin_pestana(barra->width() - 3, barra->height() / 2);
    QTest::mouseMove(barra, sin_pestana);
    QTRY_COMPARE(_nombre_en(barra->grab().toImage(), fondo_de(0)), color("tab_bg").name());
    QImage imagen = barra->grab().toImage();
    QCOMPARE(_nombre_en(imagen, fondo_de(1)), color("tab_sel_bg").name());
    QVERIFY2(_pixeles_de(imagen, texto_de(1), color("tab_sel_fg"), 24) >= 4, "texto de la pestana actual");
    QVERIFY2(_pixeles_de(imagen, texto_de(0), color("tab_fg"), 24) >= 4, "texto de la otra pestana");
    const QRect arriba(barra->tabRect(1).left(), barra->tabRect(1).top(), barra->tabRect(1).width(), 6);
    QVERIFY2(_pixeles_de(imagen, arriba, QColor(ACENTO)) >= barra->tabRect(1).width() / 2, "borde de la actual");
    QVERIFY2(_pixeles_de(imagen, barra->tabRect(0), QColor(ACENTO)) == 0, "borde de la otra");
    // Dark means dark grounds with light text, and light the other way round.
    for (const char *fondo : {"bg", "tabbar", "tab_bg", "tab_sel_bg", "menu_bg"})
        QVERIFY2((color(fondo).lightness() < 128) == oscuro, fondo);
    for (const char *texto : {"tab_fg", "tab_sel_fg", "menu_fg"})
        QVERIFY2((color(texto).lightness() > 128) == oscuro, texto);
    // Past the last tab, the bar's own background; behind it all, the
    // window's.
    QCOMPARE(_nombre_en(imagen, sin_pestana), color("tabbar").name());
    QCOMPARE(navegador.palette().color(QPalette::Window).name(), color("bg").name());

    // Under the mouse another tab lights up; the current one keeps its
    // colours.
    QTest::mouseMove(barra, barra->tabRect(0).center());
    QTRY_COMPARE(_nombre_en(barra->grab().toImage(), fondo_de(0)), color("tab_hover").name());
    QTest::mouseMove(barra, barra->tabRect(1).center());
    QTRY_COMPARE(_nombre_en(barra->grab().toImage(), fondo_de(0)), color("tab_bg").name());
    QCOMPARE(_nombre_en(barra->grab().toImage(), fondo_de(1)), color("tab_sel_bg").name());

    // A menu of the window: its background, text, border and separator.
    QMenu menu(&navegador);
    menu.addAction(QStringLiteral("Uno"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Dos"));
    menu.ensurePolished();
    menu.adjustSize();
    imagen = menu.grab().toImage();
    QCOMPARE(_nombre_en(imagen, QPoint(0, 0)), color("menu_sep").name());
    QCOMPARE(_nombre_en(imagen, QPoint(menu.width() - 1, menu.height() - 1)), color("menu_sep").name());
    QCOMPARE(_nombre_en(imagen, QPoint(5, 5)), color("menu_bg").name());
    QCOMPARE(_nombre_en(imagen, QPoint(menu.width() / 2, menu.height() / 2)), color("menu_sep").name());
    QVERIFY2(_pixeles_de(imagen, imagen.rect(), color("menu_fg"), 24) >= 4, "texto del menu");
    // The item the user is on stands out in the accent, in white, in both.
    menu.setActiveAction(menu.actions().constFirst());
    imagen = menu.grab().toImage();
    const QRect elegido = menu.actionGeometry(menu.actions().constFirst());
    QCOMPARE(_nombre_en(imagen, elegido.topLeft() + QPoint(2, 2)), QColor(ACENTO).name());
    QVERIFY2(_pixeles_de(imagen, elegido, QColor(Qt::white), 24) >= 4, "texto del elegido");

    // The menu bar.
    QMenuBar barra_menu(&navegador);
    barra_menu.addMenu(QStringLiteral("Archivo"));
    barra_menu.ensurePolished();
    barra_menu.adjustSize();
    imagen = barra_menu.grab().toImage();
    QCOMPARE(_nombre_en(imagen, QPoint(barra_menu.width() - 2, barra_menu.height() / 2)), color("tabbar").name());
    QVERIFY2(_pixeles_de(imagen, imagen.rect(), color("tab_fg"), 24) >= 4, "texto de la barra de menus");
}

void PruebaTema::iconos_de_cierre_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QByteArray>("contenido");

    // The cross in the stroke colour of its theme and state.
    const auto svg = [](const Paleta &paleta, const char *clave) {
        return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
                          "<path d='M3 3L13 13M13 3L3 13' stroke='")
               + paleta.value(QLatin1String(clave)).toLatin1()
               + "' stroke-width='1.8' stroke-linecap='round' fill='none'/></svg>";
    };
    QTest::newRow("oscuro") << "close_dark" << "dark" << svg(_PALETA_OSCURA, "close");
    QTest::newRow("oscuro bajo el raton") << "close_dark_hover" << "dark_hover" << svg(_PALETA_OSCURA, "close_hover");
    QTest::newRow("claro") << "close_light" << "light" << svg(_PALETA_CLARA, "close");
    QTest::newRow("claro bajo el raton") << "close_light_hover" << "light_hover" << svg(_PALETA_CLARA, "close_hover");
}

void PruebaTema::iconos_de_cierre()
{
    QFETCH(QString, nombre);
    QFETCH(QString, clave);
    QFETCH(QByteArray, contenido);

    // The storage folder does not exist yet the first time; the second window
    // finds a file of an earlier run there and replaces it. The fixture's
    // profile has made its folder already: the windows get a folder of their
    // own and a profile that keeps nothing on disk, so only the icons make it.
    m_entorno.almacen_nuevo();
    const QString ruta = _ruta_icono(nombre);
    QVERIFY(!QFileInfo::exists(QFileInfo(ruta).path()));
    QWebEngineProfile efimero;
    for (int vez = 0; vez < 2; ++vez) {
        {
            Navegador navegador(m_entorno.ajustes(), &efimero);
            const QMap<QString, QString> &iconos = navegador.tema()->iconos_cierre();
            QCOMPARE(iconos.keys(), (QStringList{"dark", "dark_hover", "light", "light_hover"}));
            QCOMPARE(iconos.value(clave), ruta);
            QVERIFY(!ruta.contains(QLatin1Char('\\')));
            QVERIFY(QDir::isAbsolutePath(ruta));
        }
        QFile fichero(ruta);
        QVERIFY(fichero.open(QIODevice::ReadOnly));
        QCOMPARE(fichero.readAll(), contenido);
        fichero.close();

        QVERIFY(fichero.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fichero.write("<svg>de otra vez, y mas largo que el nuevo ............................................</svg>\n");
    }
}

void PruebaTema::sonda_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("antes");
    QTest::addColumn<bool>("despues");

    QTest::newRow("clara") << PAGINA_CLARA << true << false;
    QTest::newRow("oscura sigue oscura") << PAGINA_OSCURA << true << true;
    QTest::newRow("oscura desde clara") << PAGINA_OSCURA << false << true;
    QTest::newRow("clase parecida") << QStringLiteral("<!doctype html><body class=\"dark-mode-x dark\">x</body>")
                                    << true << false;
    // The class on the root element is not the body's.
    QTest::newRow("clase en html") << QStringLiteral("<!doctype html><html class=\"dark-mode\"><body>x</body></html>")
                                   << true << false;
    QTest::newRow("sin cuerpo") << QStringLiteral("<!doctype html><html><head><title>x</title></head>"
                                                  "<body class=\"dark-mode\"><script>document.body.remove();</script>")
                                << true << false;
    const QString lanza = QStringLiteral(
        "<!doctype html><body class=\"dark-mode\"><script>"
        "Object.defineProperty(document, 'body', { get() { throw new Error('roto'); } });"
        "</script></body>");
    QTest::newRow("lanza estando oscura") << lanza << true << true;
    QTest::newRow("lanza estando clara") << lanza << false << false;
}

void PruebaTema::sonda()
{
    QFETCH(QString, html);
    QFETCH(bool, antes);
    QFETCH(bool, despues);

    m_entorno.servidor().servir_html(QStringLiteral("/fila"), html);
    TemaSolo solo;
    QWebEngineView *vista = solo.abrir(m_entorno.servidor().url());
    QWebEnginePage *pagina = vista->page();
    QVERIFY(_esperar_carga(pagina));
    if (!antes) {
        // A light dashboard first.
        QVERIFY(solo.sondear());
        QVERIFY(!solo.tema->oscuro());
    }
    // Probed only once the row's own document is complete: the end of the
    // first load may still be on its way.
    vista->load(m_entorno.servidor().url(QStringLiteral("/fila")));
    QVERIFY(esperar_js(pagina, QStringLiteral("location.pathname === '/fila' && document.readyState === 'complete'")));

    const QString hoja_antes = solo.ventana.styleSheet();
    ContadorEstilo contador(&solo.ventana);
    QVERIFY(solo.sondear());

    QCOMPARE(solo.tema->oscuro(), despues);
    QCOMPARE(contador.veces, antes == despues ? 0 : 1);
    QCOMPARE(solo.ventana.styleSheet() == hoja_antes, antes == despues);
    QCOMPARE(pagina->backgroundColor(), QColor(solo.tema->_paleta()["bg"]));
}

void PruebaTema::respuestas_iguales_cambian_una_vez()
{
    TemaSolo solo;
    QWebEnginePage *pagina = solo.abrir(m_entorno.servidor().url())->page();
    QVERIFY(_esperar_carga(pagina));

    ContadorEstilo contador(&solo.ventana);
    QSignalSpy respondidas(solo.tema, &Tema::sonda_respondida);
    QSignalSpy cambios(solo.tema, &Tema::cambiado);
    // Both are in flight before either answer is back; each answer is
    // weighed against the flag as it then stands.
    solo.tema->_comprobar_tema();
    solo.tema->_comprobar_tema();
    QTRY_COMPARE_WITH_TIMEOUT(respondidas.count(), 2, 20000);
    QVERIFY(!solo.tema->oscuro());
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(contador.veces, 1);

    QVERIFY(solo.sondear());
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(contador.veces, 1);
}

void PruebaTema::primera_sonda_del_temporizador()
{
    // The page counts how often its body is read, which is once per probe.
    m_entorno.servidor().servir_html(QStringLiteral("/"), QStringLiteral(
        "<!doctype html><body>x<script>"
        "window.lecturas = 0;"
        "const leer = Object.getOwnPropertyDescriptor(Document.prototype, 'body').get;"
        "Object.defineProperty(document, 'body', { get() { ++window.lecturas; return leer.call(document); } });"
        "</script></body>"));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QSignalSpy cambios(navegador.tema(), &Tema::cambiado);
    QWebEnginePage *pagina = _pagina_en(navegador, 0);
    QVERIFY(_esperar_carga(pagina));
    ContadorEstilo contador(&navegador);

    // Dark until the first tick, whatever the dashboard shows; the probe
    // runs by itself from then on.
    QVERIFY(navegador.tema()->oscuro());
    QVERIFY(cambios.wait(20000));
    QVERIFY(!navegador.tema()->oscuro());
    QCOMPARE(contador.veces, 1);

    QVERIFY(esperar_js(pagina, QStringLiteral("window.lecturas >= 3"), 30000));
    QCoreApplication::processEvents();
    QCOMPARE(contador.veces, 1);
    QCOMPARE(cambios.count(), 1);
}

void PruebaTema::sonda_en_la_posicion_0()
{
    m_entorno.servidor().servir_html(QStringLiteral("/"), PAGINA_OSCURA);
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), PAGINA_CLARA);
    TemaSolo solo;
    QWebEngineView *panel = solo.abrir(m_entorno.servidor().url());
    QWebEngineView *otra = solo.abrir(m_entorno.servidor().url(QStringLiteral("/otra")));
    QVERIFY(_esperar_carga(panel->page()));
    QVERIFY(_esperar_carga(otra->page()));

    QVERIFY(solo.sondear());
    QVERIFY(solo.tema->oscuro());

    // Whatever page stands first is the one asked.
    solo.pestanas->tabBar()->moveTab(1, 0);
    QCOMPARE(solo.pestanas->vista(0), otra);
    QVERIFY(solo.sondear());
    QVERIFY(!solo.tema->oscuro());
}

void PruebaTema::fondos_de_pagina_y_ventana_oculta()
{
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), PAGINA_OSCURA);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QSignalSpy cambios(navegador.tema(), &Tema::cambiado);
    QVERIFY(!navegador.isVisible());
    QWebEnginePage *panel = _pagina_en(navegador, 0);
    QWebEnginePage *otra = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/otra")))->page();
    QCOMPARE(panel->backgroundColor(), QColor(_PALETA_OSCURA.value(QStringLiteral("bg"))));
    QCOMPARE(otra->backgroundColor(), QColor(_PALETA_OSCURA.value(QStringLiteral("bg"))));

    // A hidden window restyles all the same: sheet and every page.
    QVERIFY(cambios.wait(20000));
    QVERIFY(!navegador.tema()->oscuro());
    QCOMPARE(panel->backgroundColor(), QColor(_PALETA_CLARA.value(QStringLiteral("bg"))));
    QCOMPARE(otra->backgroundColor(), QColor(_PALETA_CLARA.value(QStringLiteral("bg"))));
    QVERIFY(navegador.styleSheet().contains(QStringLiteral("close_light.svg")));

    // A page opened later takes the theme in force.
    QCOMPARE(navegador.nueva_pestana()->page()->backgroundColor(), QColor(_PALETA_CLARA.value(QStringLiteral("bg"))));

    // Showing the window does not restyle it again.
    ContadorEstilo contador(&navegador);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    QCOMPARE(contador.veces, 0);

    // Shown, a changed answer restyles once and recolours every page.
    navegador.pestanas()->setCurrentIndex(0);
    m_entorno.servidor().servir_html(QStringLiteral("/"), PAGINA_OSCURA);
    QVERIFY(cargar_sincrono(navegador.pestanas()->dashboard(), m_entorno.servidor().url()));
    QVERIFY(cambios.wait(20000));
    QVERIFY(navegador.tema()->oscuro());
    QCOMPARE(contador.veces, 1);
    QCOMPARE(otra->backgroundColor(), QColor(_PALETA_OSCURA.value(QStringLiteral("bg"))));
}

void PruebaTema::iconos_sin_escribir_data()
{
    QTest::addColumn<QString>("estorbo");   // what stands in the way, under the private folder
    QTest::addColumn<bool>("carpeta");      // the storage folder itself cannot be made
    QTest::addColumn<bool>("lleno");        // the storage folder is on a full disk
    QTest::addColumn<bool>("viejos");       // ... holding the icons of an earlier run, in other bytes
    QTest::addColumn<bool>("oscuro_con_imagen");
    QTest::addColumn<bool>("claro_con_imagen");

    // A file where the folder should be: nothing can be written.
    QTest::newRow("almacen imposible") << QStringLiteral("ocupado") << true << false << false << false << false;
    // A folder where one image should be: only the light pair is affected.
    QTest::newRow("imagen ocupada") << QStringLiteral("NOVARRA/webengine/close_light_hover.svg") << false << false
                                    << false << true << false;
    // Files can be made but not one byte written into them.
    QTest::newRow("disco lleno") << QString() << false << true << false << false << false;
    QTest::newRow("disco lleno, iconos de antes") << QString() << false << true << true << false << false;
}

void PruebaTema::iconos_sin_escribir()
{
    QFETCH(QString, estorbo);
    QFETCH(bool, carpeta);
    QFETCH(bool, lleno);
    QFETCH(bool, viejos);
    QFETCH(bool, oscuro_con_imagen);
    QFETCH(bool, claro_con_imagen);

    DiscoLleno disco;   // before the window, which must go first
    const QByteArray de_antes = "<svg>de otra vez</svg>\n";
    const QStringList nombres = {"close_dark.svg", "close_dark_hover.svg", "close_light.svg", "close_light_hover.svg"};
    const QString carpeta_iconos = disco.ruta() + QStringLiteral("/NOVARRA/webengine");
    if (lleno) {
        if (!disco.valido())
            QSKIP(qPrintable(disco.razon()));
        QVERIFY(QDir().mkpath(carpeta_iconos));
        for (const QString &nombre : viejos ? nombres : QStringList()) {
            QFile fichero(carpeta_iconos + QLatin1Char('/') + nombre);
            QVERIFY(fichero.open(QIODevice::WriteOnly) && fichero.write(de_antes) == de_antes.size());
        }
        QVERIFY(disco.llenar());
        qputenv("LOCALAPPDATA", disco.ruta().toUtf8());
    } else if (carpeta) {
        const QString ruta_estorbo = m_entorno.almacen().ruta() + QLatin1Char('/') + estorbo;
        QFile fichero(ruta_estorbo);
        QVERIFY(fichero.open(QIODevice::WriteOnly));
        qputenv("LOCALAPPDATA", ruta_estorbo.toUtf8());
    } else {
        QVERIFY(QDir().mkpath(m_entorno.almacen().ruta() + QLatin1Char('/') + estorbo));
    }

    // Dark until the dashboard drops its class.
    m_entorno.servidor().servir_html(QStringLiteral("/"), PAGINA_OSCURA);
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), PAGINA_CLARA);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(900, 600);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    QWebEnginePage *panel = _pagina_en(navegador, 0);
    QVERIFY(_esperar_carga(panel));
    QWebEngineView *otra = navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/otra")));
    QVERIFY(_esperar_carga(otra->page()));

    for (const bool oscuro : {true, false}) {
        if (!oscuro) {
            QSignalSpy cambio(navegador.tema(), &Tema::cambiado);
            evaluar_js_sincrono(panel, QStringLiteral("document.body.classList.remove('dark-mode')"));
            QVERIFY(cambio.wait(20000));
        }
        QCOMPARE(navegador.tema()->oscuro(), oscuro);
        const bool con_imagen = oscuro ? oscuro_con_imagen : claro_con_imagen;
        QCOMPARE(navegador.styleSheet().contains(QStringLiteral("QTabBar::close-button")), con_imagen);
        // The rest of the sheet is there either way.
        QVERIFY(navegador.styleSheet().contains(QStringLiteral("QMenu::separator")));
        // With or without the images, the tab shows the theme's cross.
        QWidget *boton = _boton_cerrar(navegador.pestanas(), 1);
        QVERIFY(boton);
        QVERIFY(boton->isVisible());
        QTRY_VERIFY(_muestra_la_cruz(boton, oscuro ? _PALETA_OSCURA : _PALETA_CLARA));
    }

    QTest::mouseClick(_boton_cerrar(navegador.pestanas(), 1), Qt::LeftButton);
    QTRY_COMPARE(navegador.pestanas()->count(), 1);

    // What was there stays as it was, and nothing is left half written.
    if (lleno) {
        const QStringList quedan = QDir(carpeta_iconos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(quedan, viejos ? nombres : QStringList());
        for (const QString &nombre : quedan) {
            QFile fichero(carpeta_iconos + QLatin1Char('/') + nombre);
            QVERIFY(fichero.open(QIODevice::ReadOnly));
            QCOMPARE(fichero.readAll(), de_antes);
        }
    }
}

QTEST_MAIN(PruebaTema)
#include "prueba_tema.moc"
