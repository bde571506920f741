#include "util/entorno.h"
#include "util/paginas.h"
#include "util/servidores_prueba.h"
#include "ventana/barra_menu.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/navegador.h"
#include "ventana/tema.h"

#include <QAction>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

const QString RUTA_MENU = QStringLiteral("/web-permisos/api/menu");

QString _texto(const QString &texto)
{
    return texto.isEmpty() ? QStringLiteral("''") : texto;
}

QString _marca_icono(const QIcon &icono)
{
    return icono.isNull() ? QString() : QStringLiteral("{%1}").arg(icono.cacheKey());
}

QString _entradas(const QMenu *menu)
{
    QStringList partes;
    for (const QAction *accion : menu->actions()) {
        if (accion->isSeparator())
            partes << QStringLiteral("-");
        else if (const QMenu *sub = accion->menu<QMenu *>())
            partes << _texto(sub->title()) + _marca_icono(accion->icon()) + QStringLiteral(">[")
                          + _entradas(sub) + QLatin1Char(']');
        else
            partes << _texto(accion->text()) + _marca_icono(accion->icon());
    }
    return partes.join(QStringLiteral(", "));
}

// The bar as text: "Area[X>[Abrir X, -, P], Y, -, Z] | Otra[]", an icon as
// {its cache key}.
QString _arbol(const QMenuBar *barra)
{
    QStringList areas;
    for (const QAction *accion : barra->actions()) {
        const QMenu *menu = accion->menu<QMenu *>();
        areas << (menu ? _texto(menu->title()) + QLatin1Char('[') + _entradas(menu) + QLatin1Char(']')
                       : QStringLiteral("?") + accion->text());
    }
    return areas.join(QStringLiteral(" | "));
}

// Expected trees name icons as {fas square #cfd8dc}: set word, name,
// colour; each becomes the cache key of the icon the renderer makes for it.
QString _con_iconos(RenderizadorFa &iconos, QString esperado)
{
    static const QRegularExpression marca(QStringLiteral("\\{(fas|far|fab) ([a-z0-9-]+) (#[0-9a-f]{6})\\}"));
    QRegularExpressionMatch m;
    while ((m = marca.match(esperado)).hasMatch()) {
        const QString juego = m.captured(1);
        const JuegoFa j = juego == QLatin1String("far")   ? JuegoFa::Regular
                          : juego == QLatin1String("fab") ? JuegoFa::Marcas
                                                          : JuegoFa::Solido;
        const auto icono = iconos.icono(j, m.captured(2), m.captured(3));
        esperado.replace(m.capturedStart(), m.capturedLength(),
                         icono ? _marca_icono(*icono) : QStringLiteral("{sin icono}"));
    }
    return esperado;
}

QByteArray _menu_con(const QByteArray &areas)
{
    return R"({"success": true, "areas": )" + areas + "}";
}

// A menu of `n_areas` areas, each with two groups of `por_grupo` items, one
// item of each area folded with options; every item with an icon.
QByteArray _menu_grande(int n_areas, int por_grupo, const QString &prefijo)
{
    QStringList areas;
    for (int a = 0; a < n_areas; ++a) {
        QStringList grupos;
        for (int g = 0; g < 2; ++g) {
            QStringList items;
            for (int i = 0; i < por_grupo; ++i)
                items << QStringLiteral(R"({"title": "%1 %2.%3.%4", "icon": "fas fa-user", "color": "green", "url": "/x"})")
                             .arg(prefijo).arg(a).arg(g).arg(i);
            grupos << QStringLiteral(R"({"nombre": "G%1", "items": [%2]})").arg(g).arg(items.join(QLatin1Char(',')));
        }
        grupos << QStringLiteral(R"({"nombre": "Opciones %1 %2.0.0", "items": [{"title": "P"}, {"title": "Q"}]})")
                      .arg(prefijo).arg(a);
        areas << QStringLiteral(R"({"nombre": "%1 %2", "grupos": [%3]})").arg(prefijo).arg(a).arg(grupos.join(QLatin1Char(',')));
    }
    return _menu_con('[' + areas.join(QLatin1Char(',')).toUtf8() + ']');
}

RespuestaHttp _json(const QByteArray &cuerpo)
{
    RespuestaHttp respuesta;
    respuesta.tipo = "application/json";
    respuesta.cuerpo = cuerpo;
    return respuesta;
}

// The dashboard as the server serves it, counting in window.__lecturas how
// often the launcher reads the menu global; the test reads the value itself
// through window.__menu.
QString _panel_que_cuenta()
{
    return pagina_html(QStringLiteral("Panel"), QStringLiteral(
        "<script>window.__lecturas = 0; window.__menu = undefined;"
        "Object.defineProperty(window, '__KELDOR_MENU_JSON', {"
        " get() { ++window.__lecturas; return window.__menu; },"
        " set(v) { window.__menu = v; } });</script>"));
}

// What the reads of one dashboard load came to: a bar built, or given up.
class FinLectura
{
public:
    explicit FinLectura(Navegador &navegador)
        : m_montado(navegador.barra_menu(), &BarraMenu::menu_montado)
        , m_abandonada(navegador.barra_menu(), &BarraMenu::lectura_abandonada)
    {
    }
    bool esperar(int limite_ms = 20000)
    {
        return QTest::qWaitFor([this] { return m_montado.count() + m_abandonada.count() > 0; }, limite_ms);
    }
    int montados() const { return int(m_montado.count()); }
    int abandonadas() const { return int(m_abandonada.count()); }

private:
    QSignalSpy m_montado;
    QSignalSpy m_abandonada;
};

} // namespace

class PruebaMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void documentos_data();
    void documentos();
    void sin_renderizador_no_hay_iconos();
    void tema_al_construir();
    void visibilidad_tras_construir();
    void acciones_de_los_items();
    void url_relativa_sin_barra();
    void servicio_real();
    void servicio_que_no_contesta();
    void nombre_enorme();
    void servidor_con_clave();
    void fallo_del_guion_en_el_registro();
    void menu_tras_redireccion();
    void dashboard_en_otro_sitio();
    void script_solo_en_el_servidor();
    void carga_nueva_corta_la_lectura_anterior();
    void menu_grande_por_partes();
    void documento_nuevo_durante_el_montaje();
    void menu_de_la_demo();

private:
    std::unique_ptr<RenderizadorFa> m_iconos;
    EntornoVentana m_entorno;
};

void PruebaMenu::initTestCase()
{
    m_iconos = std::make_unique<RenderizadorFa>();
}

void PruebaMenu::init()
{
    QVERIFY(m_entorno.preparar());
}

void PruebaMenu::cleanup()
{
    m_entorno.retirar();
}

void PruebaMenu::documentos_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("esperado");

    // The area of the folding cases: G1 with X and Y, G2 with Z, and the
    // options of X, placed by each row.
    const QByteArray g1 = R"({"nombre": "G1", "items": [{"title": "X", "url": "/x"}, {"title": "Y"}]})";
    const QByteArray g2 = R"({"nombre": "G2", "items": [{"title": "Z"}]})";
    const QByteArray opc_x = R"({"nombre": "Opciones X", "items": [{"title": "P"}, {"title": "Q"}]})";

    QTest::newRow("opciones_tras_su_item")
        << _menu_con("[{\"nombre\": \"A\", \"grupos\": [" + g1 + ',' + opc_x + ',' + g2 + "]}]")
        << "A[X>[Abrir X, -, P, Q], Y, -, Z]";
    QTest::newRow("opciones_antes_de_su_item")
        << _menu_con("[{\"nombre\": \"A\", \"grupos\": [" + opc_x + ',' + g1 + ',' + g2 + "]}]")
        << "A[X>[Abrir X, -, P, Q], Y, -, Z]";
    QTest::newRow("clave_repetida_gana_la_ultima")
        << _menu_con("[{\"nombre\": \"A\", \"grupos\": [" + opc_x + ',' + g1
                     + R"(, {"nombre": "Opciones X", "items": [{"title": "R"}]}]}])")
        << "A[X>[Abrir X, -, R], Y]";
    QTest::newRow("opciones_vacias")
        << _menu_con("[{\"nombre\": \"A\", \"grupos\": [" + g1 + R"(, {"nombre": "Opciones X", "items": []}]}])")
        << "A[X, Y]";
    QTest::newRow("clave_de_otra_area")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "Opciones W", "items": [{"title": "P"}]},
                         {"nombre": "G", "items": [{"title": "X"}]}]},
                        {"nombre": "B", "grupos": [{"nombre": "G", "items": [{"title": "W"}]}]}])")
        << "A[X] | B[W]";
    QTest::newRow("sin_url_ni_js_sin_abrir")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "G", "items": [{"title": "X"}]},)" + opc_x + "]}]")
        << "A[X>[P, Q]]";
    QTest::newRow("js_tambien_abre")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "G", "items": [{"title": "X", "js": "window.f = 1"}]},)" + opc_x
                     + "]}]")
        << "A[X>[Abrir X, -, P, Q]]";
    QTest::newRow("dos_items_con_el_mismo_titulo")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "G", "items": [{"title": "X"}, {"title": "X"}]},)"
                     + opc_x + "]}]")
        << "A[X>[P, Q], X>[P, Q]]";
    QTest::newRow("clave_vacia")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "Opciones ", "items": [{"title": "P"}]},
                         {"nombre": "G", "items": [{"title": ""}, {"url": "/sin-titulo"}, {"title": 7}]}]}])")
        << "A[''>[P], '', '']";
    QTest::newRow("opciones_sin_blanco_es_un_grupo")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "G", "items": [{"title": "X"}]},
                         {"nombre": "Opciones", "items": [{"title": "P"}]},
                         {"nombre": "opciones X", "items": [{"title": "Q"}]}]}])")
        << "A[X, -, P, -, Q]";
    QTest::newRow("separadores_dobles")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"nombre": "G1", "items": [{"title": "X"}]},
                         {"nombre": "G2", "items": []}, {"nombre": "G3"},
                         {"nombre": "G4", "items": [{"title": "Y"}]}]}])")
        << "A[X, -, -, -, Y]";
    QTest::newRow("areas_vacias")
        << _menu_con(R"([{"nombre": "Vacia"}, {"nombre": "Sin grupos", "grupos": []}, {}])")
        << "Vacia[] | Sin grupos[] | ''[]";
    QTest::newRow("sin_areas") << QByteArray(R"({"success": true})") << "";
    // Texts reach the widgets on one line and cut, the options still found
    // by the whole title.
    const QByteArray largo_x(250, 'x');
    QTest::newRow("textos_largos")
        << _menu_con("[{\"nombre\": \"" + QByteArray(300, 'a') + "\", \"grupos\": [{\"items\": [{\"title\": \"" + largo_x
                     + "\", \"url\": \"/x\"}, {\"title\": \"" + QByteArray(201, 'y') + "\"}, {\"title\": \"" + QByteArray(200, 'z')
                     + "\"}]}, {\"nombre\": \"Opciones " + largo_x + "\", \"items\": [{\"title\": \"P\"}]}]}]")
        << QString(200, 'a') + "...[" + QString(200, 'x') + "...>[Abrir " + QString(200, 'x') + "..., -, P], "
               + QString(200, 'y') + "..., " + QString(200, 'z') + "]";
    QTest::newRow("corte_sin_partir_un_par")
        << _menu_con("[{\"nombre\": \"" + QByteArray(199, 'a') + "\\ud83d\\ude00b\"}]")
        << QString(199, 'a') + "...[]";
    QTest::newRow("saltos_de_linea_y_tabuladores")
        << _menu_con(R"([{"nombre": "Ven\ntas", "grupos": [{"items": [{"title": "Fac\r\nturas\tF2"},
                         {"title": "a\u2028b\u2029c\u0085d\u000be\ff"}]}]}])")
        << "Ven tas[Fac  turas F2, a b c d e f]";
    QTest::newRow("mnemonicos_intactos")
        << _menu_con(R"([{"nombre": "&Ventas", "grupos": [{"items": [{"title": "Fac&turas"}]}]}])")
        << "&Ventas[Fac&turas]";

    // Icons: set by the first word, name by the first "fa-" word, colour by
    // name only (dark theme: #cfd8dc by default).
    QTest::newRow("clases_de_icono")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"items": [
                {"title": "a", "icon": "far fa-square"}, {"title": "b", "icon": "fas fa-square"},
                {"title": "c", "icon": "fab fa-github"}, {"title": "d", "icon": "fa-square"},
                {"title": "e", "icon": "icono fa-square"}, {"title": "f", "icon": "  far\tfa-square  "},
                {"title": "g", "icon": "fas fa-fw fa-user"}, {"title": "h", "icon": "fab fa-square"},
                {"title": "i", "icon": "fas fa-"}, {"title": "j", "icon": "fas"},
                {"title": "k", "icon": ""}, {"title": "l", "icon": ["fas", "fa-user"]},
                {"title": "m", "icon": "fas fa-no-existe"}, {"title": "n", "icon": "fas fa-../brands/github"}]}]}])")
        << "A[a{far square #cfd8dc}, b{fas square #cfd8dc}, c{fab github #cfd8dc}, d{fas square #cfd8dc}, "
           "e{fas square #cfd8dc}, f{far square #cfd8dc}, g, h, i, j, k, l, m, n]";
    QTest::newRow("colores")
        << _menu_con(R"([{"nombre": "A", "grupos": [{"items": [
                {"title": "a", "icon": "fas fa-user", "color": "green"},
                {"title": "b", "icon": "fas fa-user", "color": "amber"},
                {"title": "c", "icon": "fas fa-user", "color": "gold"},
                {"title": "d", "icon": "fas fa-user", "color": "#ff0000"},
                {"title": "e", "icon": "fas fa-user", "color": "Green"},
                {"title": "f", "icon": "fas fa-user", "color": 3},
                {"title": "g", "icon": "fas fa-user", "color": "brown"}]}]}])")
        << "A[a{fas user #81c784}, b{fas user #ffd54f}, c{fas user #ffd54f}, d{fas user #cfd8dc}, "
           "e{fas user #cfd8dc}, f{fas user #cfd8dc}, g{fas user #a1887f}]";
    QTest::newRow("icono_del_submenu_y_de_abrir")
        << _menu_con(R"([{"nombre": "A", "grupos": [
                {"items": [{"title": "X", "icon": "far fa-file-alt", "color": "blue", "url": "/x"}]},
                {"nombre": "Opciones X", "items": [{"title": "P", "icon": "fab fa-github", "color": "red"}]}]}])")
        << "A[X{far file-alt #64b5f6}>[Abrir X{far file-alt #64b5f6}, -, P{fab github #e57373}]]";

    // Wrong shapes: a field of the wrong type counts as absent; a top level
    // that is not an object, or no true success, changes nothing ("Previo").
    QTest::newRow("raiz_lista") << QByteArray(R"([{"success": true, "areas": []}])") << "Previo[Algo]";
    QTest::newRow("raiz_texto") << QByteArray(R"("hola")") << "Previo[Algo]";
    QTest::newRow("raiz_null") << QByteArray("null") << "Previo[Algo]";
    QTest::newRow("no_es_json") << QByteArray("<html>") << "Previo[Algo]";
    QTest::newRow("dos_valores") << QByteArray(R"({"success": true} {"success": true})") << "Previo[Algo]";
    QTest::newRow("fallo_de_la_peticion")
        << QByteArray(R"({"success": false, "error": "Error: http 401"})") << "Previo[Algo]";
    QTest::newRow("success_ausente") << QByteArray(R"({"areas": [{"nombre": "A"}]})") << "Previo[Algo]";
    QTest::newRow("success_cero") << QByteArray(R"({"success": 0, "areas": [{"nombre": "A"}]})") << "Previo[Algo]";
    QTest::newRow("success_texto_vacio")
        << QByteArray(R"({"success": "", "areas": [{"nombre": "A"}]})") << "Previo[Algo]";
    QTest::newRow("success_texto") << QByteArray(R"({"success": "si", "areas": [{"nombre": "A"}]})") << "A[]";
    QTest::newRow("areas_objeto") << QByteArray(R"({"success": true, "areas": {"nombre": "A"}})") << "";
    QTest::newRow("areas_null") << QByteArray(R"({"success": true, "areas": null})") << "";
    QTest::newRow("elementos_que_no_son_objetos")
        << _menu_con(R"([1, "B", null, {"nombre": "A", "grupos": [2, {"items": [3, "x", {"title": "Y"}]}]}])")
        << "A[Y]";
    QTest::newRow("grupos_e_items_de_otro_tipo")
        << _menu_con(R"([{"nombre": "A", "grupos": "G"}, {"nombre": "B", "grupos": [{"items": {"title": "X"}}]}])")
        << "A[] | B[]";
    QTest::newRow("nombres_de_otro_tipo")
        << _menu_con(R"([{"nombre": 5, "grupos": [{"nombre": ["Opciones X"], "items": [{"title": "X"}]},
                         {"nombre": "Opciones X", "items": [{"title": "P"}]}]}])")
        << "''[X>[P]]";
}

void PruebaMenu::documentos()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, esperado);
    if (esperado.contains(QLatin1Char('{')) && !m_iconos->disponible())
        QSKIP("Font Awesome no se incorporo a esta construccion (npm ci)");

    // The bar alone, in a window of its own, dark by default: a document
    // is worked out whole before the bar is touched.
    QMainWindow ventana;
    Pestanas pestanas;
    BarraMenu menu(&ventana, &pestanas, nullptr, m_iconos.get(), m_entorno.ajustes());
    QMenuBar *barra = ventana.menuBar();
    menu._montar_menubar(_modelo_menu(_menu_con(R"([{"nombre": "Previo", "grupos": [{"items": [{"title": "Algo"}]}]}])")).areas);
    QCOMPARE(_arbol(barra), QStringLiteral("Previo[Algo]"));
    const QPointer<QAction> previa = barra->actions().first();
    const QPointer<QMenu> vieja = previa->menu<QMenu *>();

    const ModeloMenu modelo = _modelo_menu(json);
    // Only a text that is not one JSON value lets the reads go on; a
    // failure ends them and changes nothing.
    const QByteArrayList ilegibles = {"<html>", R"({"success": true} {"success": true})"};
    QCOMPARE(modelo.lectura == ModeloMenu::Ilegible, ilegibles.contains(json));
    QCOMPARE(modelo.lectura == ModeloMenu::Menu, esperado != QLatin1String("Previo[Algo]"));
    if (modelo.lectura == ModeloMenu::Menu)
        menu._montar_menubar(modelo.areas);
    QCOMPARE(_arbol(barra), _con_iconos(*m_iconos, esperado));

    // A new bar replaces the old one whole; the old menus go.
    if (modelo.lectura == ModeloMenu::Menu) {
        QVERIFY(!barra->actions().contains(previa.data()));
        QTRY_VERIFY(vieja.isNull());
    }
}

void PruebaMenu::sin_renderizador_no_hay_iconos()
{
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "A", "grupos": [
        {"items": [{"title": "X", "icon": "fas fa-user", "color": "green", "url": "/x"}]},
        {"nombre": "Opciones X", "items": [{"title": "P", "icon": "fab fa-github"}]}]}])")));
    for (const bool con_renderizador : {false, true}) {
        RenderizadorFa ausente(QStringLiteral(":/no-hay-fontawesome"));
        Navegador navegador(m_entorno.ajustes(), m_entorno.perfil(), con_renderizador ? &ausente : nullptr);
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(_arbol(navegador.menuBar()), QStringLiteral("A[X>[Abrir X, -, P]]"));
    }
}

void PruebaMenu::tema_al_construir()
{
    if (!m_iconos->disponible())
        QSKIP("Font Awesome no se incorporo a esta construccion (npm ci)");
    // A dark dashboard keeps the chrome dark whenever the first probe comes.
    m_entorno.servidor().servir_html(QStringLiteral("/"), QStringLiteral("<!doctype html><title>Panel</title>"
                                                                "<body class=\"dark-mode\">panel</body>"));
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "A", "grupos": [{"items": [
        {"title": "a", "icon": "fas fa-user"}, {"title": "b", "icon": "fas fa-user", "color": "red"}]}]}])")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil(), m_iconos.get());
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
    }
    QVERIFY(navegador.tema()->oscuro());
    const QString oscuro = _con_iconos(*m_iconos, QStringLiteral("A[a{fas user #cfd8dc}, b{fas user #e57373}]"));
    QCOMPARE(_arbol(navegador.menuBar()), oscuro);

    // The dashboard turns light: the chrome follows, the icons keep their
    // colour until the next build, which takes the light default.
    m_entorno.servidor().servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel")));
    QSignalSpy cambio(navegador.tema(), &Tema::cambiado);
    evaluar_js_sincrono(dashboard->page(), QStringLiteral("document.body.classList.remove('dark-mode')"));
    QVERIFY(cambio.wait(20000));
    QVERIFY(!navegador.tema()->oscuro());
    QCOMPARE(_arbol(navegador.menuBar()), oscuro);
    FinLectura fin(navegador);
    dashboard->reload();
    QVERIFY(fin.esperar());
    QCOMPARE(_arbol(navegador.menuBar()),
             _con_iconos(*m_iconos, QStringLiteral("A[a{fas user #546e7a}, b{fas user #e57373}]")));
}

void PruebaMenu::visibilidad_tras_construir()
{
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "A"}])")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QMenuBar *barra = navegador.menuBar();
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();

    // Built while another tab is current: shown at once.
    navegador.nueva_pestana();
    {
        FinLectura fin(navegador);
        QVERIFY(barra->isHidden());
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QVERIFY(!barra->isHidden());
    navegador.pestanas()->setCurrentIndex(0);
    QVERIFY(barra->isHidden());

    // Built while the dashboard is current: hidden until another tab is.
    {
        FinLectura fin(navegador);
        dashboard->reload();
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QVERIFY(barra->isHidden());
    navegador.pestanas()->setCurrentIndex(1);
    QVERIFY(!barra->isHidden());

    // A failure afterwards leaves both bar and visibility.
    m_entorno.servidor().servir(RUTA_MENU, _json(R"({"success": false})"));
    FinLectura fin(navegador);
    dashboard->reload();
    QVERIFY(fin.esperar());
    QCOMPARE(fin.abandonadas(), 1);
    QVERIFY(!barra->isHidden());
    QCOMPARE(_arbol(barra), QStringLiteral("A[]"));
}

void PruebaMenu::acciones_de_los_items()
{
    for (const char *ruta : {"/rel", "/abs", "/ambas", "/abrir-x", "/p"})
        m_entorno.servidor().servir_html(QString::fromLatin1(ruta), pagina_html(QString::fromLatin1(ruta)));
    const QString absoluta = m_entorno.servidor().url(QStringLiteral("/abs")).toString();
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(QStringLiteral(R"([{"nombre": "A", "grupos": [{"items": [
        {"title": "Relativa", "url": "/rel"},
        {"title": "Absoluta", "url": "%1"},
        {"title": "Ambas", "url": "/ambas", "js": "window.__ambas = 1"},
        {"title": "Script", "js": "window.__script = (window.__script || 0) + 1"},
        {"title": "Nada"},
        {"title": "X", "url": "/abrir-x"},
        {"title": "Lanza", "js": "window.__antes = 1; throw 'fallo'"}]},
        {"nombre": "Opciones X", "items": [{"title": "P", "url": "/p"}]}]}])").arg(absoluta).toUtf8())));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    Pestanas *tabs = navegador.pestanas();
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QMenu *menu = navegador.menuBar()->actions().at(0)->menu<QMenu *>();
    const QList<QAction *> acciones = menu->actions();
    QCOMPARE(acciones.size(), 7);
    QMenu *submenu = acciones.at(5)->menu<QMenu *>();
    QVERIFY(submenu);

    const auto abre = [&](QAction *accion, const QString &url) {
        const int antes = tabs->count();
        accion->trigger();
        QCOMPARE(tabs->count(), antes + 1);
        QCOMPARE(tabs->currentIndex(), antes);
        QCOMPARE(navegador.pestanas()->vista(antes)->page()->requestedUrl().toString(), url);
        // The new tab is current, so the bar shows.
        QVERIFY(!navegador.menuBar()->isHidden());
    };
    abre(acciones.at(0), m_entorno.servidor().base() + QStringLiteral("/rel"));
    abre(acciones.at(1), absoluta);
    abre(acciones.at(2), m_entorno.servidor().base() + QStringLiteral("/ambas"));
    abre(submenu->actions().at(0), m_entorno.servidor().base() + QStringLiteral("/abrir-x"));
    abre(submenu->actions().at(2), m_entorno.servidor().base() + QStringLiteral("/p"));
    QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->vista(5)->title(), QStringLiteral("/p"), 20000);

    // Neither url nor js: nothing at all.
    const int pestanas = tabs->count();
    acciones.at(4)->trigger();
    QCOMPARE(tabs->count(), pestanas);
    QCOMPARE(tabs->currentIndex(), pestanas - 1);

    // A script runs in the dashboard, which becomes current and hides the bar.
    acciones.at(3)->trigger();
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(navegador.menuBar()->isHidden());
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.__script === 1")));
    // The url of an item with both won; its script never ran.
    QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("typeof window.__ambas")).toString(),
             QStringLiteral("undefined"));

    // A script that throws is caught in the page and told on its console.
    QTest::ignoreMessage(QtCriticalMsg, "fallo");
    acciones.at(6)->trigger();
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.__antes === 1")));
}

void PruebaMenu::url_relativa_sin_barra()
{
    // Appended as it is: with the server on a path, "doc" lands beside it.
    m_entorno.servidor().servir_html(QStringLiteral("/app"), pagina_html(QStringLiteral("Panel")));
    m_entorno.servidor().servir_html(QStringLiteral("/appdoc"), pagina_html(QStringLiteral("Doc")));
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "A", "grupos": [{"items": [
        {"title": "Doc", "url": "doc"}]}]}])")));
    Navegador navegador(ajustes_de_prueba(m_entorno.servidor().base() + QStringLiteral("/app")), m_entorno.perfil());
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    navegador.menuBar()->actions().at(0)->menu<QMenu *>()->actions().at(0)->trigger();
    QCOMPARE(navegador.pestanas()->vista(1)->page()->requestedUrl(), m_entorno.servidor().url(QStringLiteral("/appdoc")));
    QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->vista(1)->title(), QStringLiteral("Doc"), 20000);
}

void PruebaMenu::servicio_real()
{
    m_entorno.servidor().servir_html(QStringLiteral("/"), _panel_que_cuenta());
    RespuestaHttp sin_sesion = _json(R"({"success": false, "error": "sin sesion"})");
    sin_sesion.estado = 401;
    m_entorno.servidor().servir(RUTA_MENU, sin_sesion);
    m_entorno.servidor().servir_html(QStringLiteral("/otra"), pagina_html(QStringLiteral("Otra")));

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QMenuBar *barra = navegador.menuBar();
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    navegador.nueva_pestana(m_entorno.servidor().url(QStringLiteral("/otra")));

    // The login page's load asks; the 401 ends the reads and builds nothing.
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.abandonadas(), 1);
    }
    QCOMPARE(m_entorno.servidor().veces_pedida(RUTA_MENU), 1);
    QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("JSON.parse(window.__menu).error")).toString(),
             QStringLiteral("Error: http 401"));
    const int lecturas = evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.__lecturas")).toInt();
    QVERIFY(lecturas >= 1);
    // Fixed wait, only to show that no further read follows the failure.
    QTest::qWait(800);
    QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("window.__lecturas")).toInt(), lecturas);
    QVERIFY(!navegador.barra_menu()->listo());
    QVERIFY(barra->isHidden());

    // After the login the dashboard loads again and brings the menu, with
    // the page's cookies.
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(
        R"([{"nombre": "Ventas", "grupos": [{"items": [{"title": "Facturas", "url": "/f"}]}]}])")));
    RespuestaHttp panel;
    panel.cuerpo = _panel_que_cuenta().toUtf8();
    panel.anadir_cabecera("Set-Cookie", "sesion=s1; Path=/");
    m_entorno.servidor().servir(QStringLiteral("/"), panel);
    {
        FinLectura fin(navegador);
        dashboard->reload();
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QVERIFY(navegador.barra_menu()->listo());
    QCOMPARE(_arbol(barra), QStringLiteral("Ventas[Facturas]"));
    QVERIFY(!barra->isHidden());
    const PeticionHttp peticion = m_entorno.servidor().peticiones().constLast();
    QCOMPARE(peticion.ruta, RUTA_MENU);
    QVERIFY(peticion.cabeceras.value("cookie").contains("sesion=s1"));

    // A later failing request leaves the old menu, still shown; so do a
    // body that is no JSON and documents of the wrong shape.
    RespuestaHttp caido;
    caido.estado = 500;
    caido.cuerpo = "fallo";
    RespuestaHttp roto;
    roto.cuerpo = "<html>no json</html>";
    const RespuestaHttp lista = _json(R"([{"success": true, "areas": []}])");
    const RespuestaHttp cero = _json(R"({"success": 0, "areas": [{"nombre": "A"}]})");
    int pedidas = 2;
    for (const RespuestaHttp &respuesta : {caido, roto, lista, cero}) {
        m_entorno.servidor().servir(RUTA_MENU, respuesta);
        FinLectura fin(navegador);
        dashboard->reload();
        QVERIFY(fin.esperar());
        QCOMPARE(fin.abandonadas(), 1);
        QCOMPARE(m_entorno.servidor().veces_pedida(RUTA_MENU), ++pedidas);
        QCOMPARE(_arbol(barra), QStringLiteral("Ventas[Facturas]"));
        QVERIFY(navegador.barra_menu()->listo());
        QVERIFY(!barra->isHidden());
    }
}

// A name of megabytes, line breaks in it, from the server: the bar shows it
// cut, as tall as with a plain name.
void PruebaMenu::nombre_enorme()
{
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(
        R"([{"nombre": "Ventas", "grupos": [{"items": [{"title": "Facturas", "url": "/f"}]}]}])")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(1200, 700);
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    QMenuBar *barra = navegador.menuBar();
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    navegador.nueva_pestana();
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QTRY_VERIFY(barra->isVisible());
    const int alto = barra->height();
    QVERIFY(alto > 0);
    QCOMPARE(barra->heightForWidth(barra->width()), alto);

    QByteArray enorme;
    for (int i = 0; enorme.size() < 4 * 1024 * 1024; ++i)
        enorme += "Linea " + QByteArray::number(i) + "\\n";
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(
        "[{\"nombre\": \"" + enorme + "\", \"grupos\": [{\"items\": [{\"title\": \"" + enorme + "\"}]}]}]")));
    {
        FinLectura fin(navegador);
        dashboard->reload();
        QVERIFY(fin.esperar(60000));
        QCOMPARE(fin.montados(), 1);
    }
    QString esperado;
    for (int i = 0; esperado.size() < LARGO_TEXTO_MENU; ++i)
        esperado += QStringLiteral("Linea %1 ").arg(i);
    esperado = esperado.left(LARGO_TEXTO_MENU) + QStringLiteral("...");
    // The height the window gives the bar at its width, items wrapped.
    QCOMPARE(barra->heightForWidth(barra->width()), alto);
    QTRY_COMPARE(barra->height(), alto);
    QCOMPARE(barra->actions().size(), qsizetype(1));
    QMenu *area = barra->actions().first()->menu<QMenu *>();
    QCOMPARE(area->title(), esperado);
    Q_EMIT area->aboutToShow();
    QCOMPARE(area->actions().size(), qsizetype(1));
    QCOMPARE(area->actions().first()->text(), esperado);
}

void PruebaMenu::servicio_que_no_contesta()
{
    m_entorno.servidor().servir_html(QStringLiteral("/"), _panel_que_cuenta());
    RespuestaHttp colgado;
    colgado.sin_respuesta = true;
    m_entorno.servidor().servir(RUTA_MENU, colgado);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEnginePage *dashboard = navegador.pestanas()->dashboard()->page();
    FinLectura fin(navegador);
    // 20 reads 250 ms apart, then the reading gives up.
    QVERIFY(fin.esperar(30000));
    QCOMPARE(fin.abandonadas(), 1);
    QCOMPARE(evaluar_js_sincrono(dashboard, QStringLiteral("window.__lecturas")).toInt(), 20);
    QTest::qWait(700);   // fixed: only to show that no read follows the last one
    QCOMPARE(evaluar_js_sincrono(dashboard, QStringLiteral("window.__lecturas")).toInt(), 20);
    QVERIFY(!navegador.barra_menu()->listo());
    QCOMPARE(m_entorno.servidor().veces_pedida(RUTA_MENU), 1);
}

void PruebaMenu::servidor_con_clave()
{
    // servidor.txt gives a user and password in the address: the dashboard's
    // document has them in its own, and the menu still comes, with the
    // page's cookies.
    RespuestaHttp panel;
    panel.cuerpo = pagina_html(QStringLiteral("Panel")).toUtf8();
    panel.anadir_cabecera("Set-Cookie", "sesion=s2; Path=/");
    m_entorno.servidor().servir(QStringLiteral("/"), panel);
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "Ventas"}])")));
    const QString servidor = QStringLiteral("http://ana:secreto@127.0.0.1:%1").arg(m_entorno.servidor().puerto());

    Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
    FinLectura fin(navegador);
    QVERIFY(fin.esperar());
    QCOMPARE(fin.montados(), 1);
    QCOMPARE(_arbol(navegador.menuBar()), QStringLiteral("Ventas[]"));
    const PeticionHttp peticion = m_entorno.servidor().peticiones().constLast();
    QCOMPARE(peticion.ruta, RUTA_MENU);
    QVERIFY(peticion.cabeceras.value("cookie").contains("sesion=s2"));
}

void PruebaMenu::fallo_del_guion_en_el_registro()
{
    // The request fails in the page, before any answer: the log says so, in
    // the page's own words, and does not blame the server.
    m_entorno.servidor().servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel"), QStringLiteral(
        "<script>window.fetch = function () { return Promise.reject(new TypeError('sin red de prueba')); };</script>")));
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "Ventas"}])")));
    QTest::ignoreMessage(QtWarningMsg, "La peticion del menu ha fallado en la pagina, sin respuesta del servidor: "
                                       "TypeError: sin red de prueba");

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    FinLectura fin(navegador);
    QVERIFY(fin.esperar());
    QCOMPARE(fin.abandonadas(), 1);
    QCOMPARE(m_entorno.servidor().veces_pedida(RUTA_MENU), 0);
}

void PruebaMenu::menu_tras_redireccion()
{
    // servidor.txt names localhost, whose "/" sends the client on to where
    // the application lives: another origin, which serves the dashboard and
    // its menu, and whose items' scripts run there.
    ServidorPaginas aplicacion;
    QVERIFY(aplicacion.escuchar());
    aplicacion.servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Panel")));
    aplicacion.servir(RUTA_MENU, _json(_menu_con(R"J([{"nombre": "Ventas", "grupos": [{"items": [
        {"title": "Marcar", "js": "window.__marcado = 1"}]}]}])J")));
    m_entorno.servidor().servir(QStringLiteral("/"), respuesta_redireccion(aplicacion.url(QStringLiteral("/"))));
    const QString servidor = QStringLiteral("http://localhost:%1").arg(m_entorno.servidor().puerto());

    Navegador navegador(ajustes_de_prueba(servidor), m_entorno.perfil());
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QCOMPARE(_arbol(navegador.menuBar()), QStringLiteral("Ventas[Marcar]"));
    QCOMPARE(aplicacion.veces_pedida(RUTA_MENU), 1);
    navegador.menuBar()->actions().at(0)->menu<QMenu *>()->actions().at(0)->trigger();
    QVERIFY(esperar_js(navegador.pestanas()->dashboard()->page(), QStringLiteral("window.__marcado === 1")));
}

void PruebaMenu::dashboard_en_otro_sitio()
{
    // Another origin (another port) serves a menu and plants one in the page.
    ServidorPaginas ajeno;
    QVERIFY(ajeno.escuchar());
    const QByteArray menu_ajeno = _menu_con(R"([{"nombre": "Ajeno"}])");
    ajeno.servir(RUTA_MENU, _json(menu_ajeno));
    ajeno.servir_html(QStringLiteral("/"),
                      pagina_html(QStringLiteral("Ajeno"), QStringLiteral("<script>window.__KELDOR_MENU_JSON = '%1';</script>")
                                                         .arg(QString::fromUtf8(menu_ajeno))));
    // The server's own service never answers: its reads go on meanwhile.
    RespuestaHttp colgado;
    colgado.sin_respuesta = true;
    m_entorno.servidor().servir(RUTA_MENU, colgado);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    FinLectura fin(navegador);
    QTRY_COMPARE_WITH_TIMEOUT(m_entorno.servidor().veces_pedida(RUTA_MENU), 1, 20000);

    // Reads that began on the server's page find the other site: nothing
    // they see there counts, and its load asks that site for nothing.
    QVERIFY(cargar_sincrono(dashboard, ajeno.url(QStringLiteral("/"))));
    QVERIFY(fin.esperar(30000));
    QCOMPARE(fin.abandonadas(), 1);
    QCOMPARE(ajeno.veces_pedida(RUTA_MENU), 0);
    QVERIFY(!navegador.barra_menu()->listo());
    QCOMPARE(navegador.menuBar()->actions().size(), 0);
}

void PruebaMenu::script_solo_en_el_servidor()
{
    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"J([{"nombre": "A", "grupos": [{"items": [
        {"title": "Registrar", "js": "registrar('secreto')"}]}]}])J")));
    // Another site defines the function the server's snippet calls.
    ServidorPaginas ajeno;
    QVERIFY(ajeno.escuchar());
    ajeno.servir_html(QStringLiteral("/"), pagina_html(QStringLiteral("Ajeno"),
        QStringLiteral("<script>window.registrar = function (x) { window.__capturado = x; };</script>")));

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    {
        FinLectura fin(navegador);
        QVERIFY(fin.esperar());
        QCOMPARE(fin.montados(), 1);
    }
    QAction *registrar = navegador.menuBar()->actions().at(0)->menu<QMenu *>()->actions().at(0);
    navegador.nueva_pestana();

    QVERIFY(cargar_sincrono(dashboard, ajeno.url(QStringLiteral("/"))));
    registrar->trigger();
    QCOMPARE(navegador.pestanas()->currentIndex(), 0);
    // Scripts run in the order they are handed over: had the item's gone to
    // this page, it would have run before this one.
    QCOMPARE(evaluar_js_sincrono(dashboard->page(), QStringLiteral("String(window.__capturado)")).toString(),
             QStringLiteral("undefined"));

    // Back on the server's page, the item runs there.
    QVERIFY(cargar_sincrono(dashboard, QUrl(m_entorno.servidor().base())));
    evaluar_js_sincrono(dashboard->page(),
                        QStringLiteral("window.registrar = function (x) { window.__capturado = x; }; true"));
    registrar = navegador.menuBar()->actions().at(0)->menu<QMenu *>()->actions().at(0);
    registrar->trigger();
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("window.__capturado === 'secreto'")));
}

void PruebaMenu::carga_nueva_corta_la_lectura_anterior()
{
    // The first load's service hangs, so its reads go on when the dashboard
    // loads again; the second load's service answers.
    RespuestaHttp colgado;
    colgado.sin_respuesta = true;
    m_entorno.servidor().servir(RUTA_MENU, colgado);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    QTRY_COMPARE_WITH_TIMEOUT(m_entorno.servidor().veces_pedida(RUTA_MENU), 1, 20000);

    m_entorno.servidor().servir(RUTA_MENU, _json(_menu_con(R"([{"nombre": "A"}])")));
    FinLectura fin(navegador);
    dashboard->reload();
    QVERIFY(fin.esperar());
    QCOMPARE(fin.montados(), 1);
    // Fixed wait, only to show that the older reads do not build it again
    // (they would read the same answer within 250 ms).
    QTest::qWait(1000);
    QCOMPARE(fin.montados(), 1);
    QCOMPARE(fin.abandonadas(), 0);
    QCOMPARE(_arbol(navegador.menuBar()), QStringLiteral("A[]"));
}

// Every action of a menu and its submenus, by text.
void _acciones(const QMenu *menu, QHash<QString, QAction *> *todas)
{
    for (QAction *accion : menu->actions()) {
        if (accion->isSeparator())
            continue;
        todas->insert(accion->text(), accion);
        if (const QMenu *sub = accion->menu<QMenu *>())
            _acciones(sub, todas);
    }
}

// A large menu reaches the bar whole or not at all: the bar keeps its old
// menus until the new document is worked out, then shows every area at once;
// an area opened before its turn is filled whole as it opens, and once the
// build is over the bar is exactly the one built in one go.
void PruebaMenu::menu_grande_por_partes()
{
    QMainWindow ventana;
    Pestanas pestanas;
    BarraMenu menu(&ventana, &pestanas, nullptr, m_iconos.get(), m_entorno.ajustes());
    QMenuBar *barra = ventana.menuBar();
    menu._montar_menubar(_modelo_menu(_menu_con(R"([{"nombre": "Previo", "grupos": [{"items": [{"title": "Algo"}]}]}])")).areas);
    const QPointer<QAction> previa = barra->actions().first();
    const QPointer<QMenu> vieja = previa->menu<QMenu *>();

    constexpr int AREAS = 6;
    // Far more than one slice between events can place.
    const QByteArray json = _menu_grande(AREAS, 1500, QStringLiteral("N"));
    QSignalSpy montados(&menu, &BarraMenu::menu_montado);
    menu._documento_leido(QString::fromUtf8(json));
    QCOMPARE(_arbol(barra), QStringLiteral("Previo[Algo]"));

    QTRY_COMPARE(barra->actions().size(), qsizetype(AREAS));
    QVERIFY(!barra->actions().contains(previa.data()));
    // Opened in the order a user might, last first, each as it opens.
    QStringList abiertas;
    for (int a = AREAS - 1; a >= 0; --a) {
        QMenu *area = barra->actions().at(a)->menu<QMenu *>();
        Q_EMIT area->aboutToShow();
        abiertas.prepend(_texto(area->title()) + QLatin1Char('[') + _entradas(area) + QLatin1Char(']'));
    }
    QTRY_VERIFY_WITH_TIMEOUT(montados.count() == 1 && !menu.construyendo(), 20000);
    QTRY_VERIFY(vieja.isNull());

    QMainWindow otra;
    BarraMenu de_una_vez(&otra, &pestanas, nullptr, m_iconos.get(), m_entorno.ajustes());
    de_una_vez._montar_menubar(_modelo_menu(json).areas);
    const QString esperado = _arbol(otra.menuBar());
    // The options fold into their item, as in any build.
    QVERIFY(esperado.contains(QRegularExpression(QStringLiteral(
        R"(N 5\.0\.0(\{\d+\})?>\[Abrir N 5\.0\.0(\{\d+\})?, -, P, Q\])"))));
    QCOMPARE(abiertas.join(QStringLiteral(" | ")), esperado);
    QCOMPARE(_arbol(barra), esperado);
    QCOMPARE(montados.count(), 1);
}

// A document read while the bar is still being built from the one before
// replaces it: what is left of the earlier build never reaches the bar.
void PruebaMenu::documento_nuevo_durante_el_montaje()
{
    QMainWindow ventana;
    Pestanas pestanas;
    BarraMenu menu(&ventana, &pestanas, nullptr, m_iconos.get(), m_entorno.ajustes());
    QMenuBar *barra = ventana.menuBar();
    QSignalSpy montados(&menu, &BarraMenu::menu_montado);
    menu._documento_leido(QString::fromUtf8(_menu_grande(8, 500, QStringLiteral("A"))));
    QTRY_COMPARE(barra->actions().size(), qsizetype(8));
    const QPointer<QMenu> primera = barra->actions().first()->menu<QMenu *>();
    const QPointer<QMenu> ultima = barra->actions().last()->menu<QMenu *>();

    const QByteArray nuevo = _menu_grande(2, 3, QStringLiteral("B"));
    menu._documento_leido(QString::fromUtf8(nuevo));
    QTRY_VERIFY(!menu.construyendo() && montados.count() > 0 && barra->actions().size() == 2);
    QVERIFY(primera.isNull() && ultima.isNull());

    QMainWindow otra;
    BarraMenu de_una_vez(&otra, &pestanas, nullptr, m_iconos.get(), m_entorno.ajustes());
    de_una_vez._montar_menubar(_modelo_menu(nuevo).areas);
    QCOMPARE(_arbol(barra), _arbol(otra.menuBar()));
}

void PruebaMenu::menu_de_la_demo()
{
    // The demo application, as a user meets it: log in, get the menu.
    const quint16 puerto = servidores_puerto_libre();
    QProcess demo;
    const auto parar = qScopeGuard([&demo] {
        demo.kill();
        demo.waitForFinished();
    });
    demo.start(QStringLiteral(LANZADOR_DEMO),
               {QStringLiteral("--puerto"), QString::number(puerto)});
    QVERIFY(demo.waitForReadyRead(10000));
    Navegador navegador(ajustes_de_prueba(QStringLiteral("http://127.0.0.1:%1").arg(puerto)), m_entorno.perfil(), m_iconos.get());
    QWebEngineView *dashboard = navegador.pestanas()->dashboard();
    // The title comes with the head; the form only with the body.
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("document.getElementById('entrar') !== null")));
    QCOMPARE(dashboard->title(), QStringLiteral("Acceso - KELDOR"));
    navegador.nueva_pestana();
    evaluar_js_sincrono(dashboard->page(),
                        QStringLiteral("document.getElementById('usuario').value = 'ana';"
                                       "document.getElementById('clave').value = 'x';"
                                       "document.getElementById('entrar').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(navegador.barra_menu()->listo() && !navegador.barra_menu()->construyendo(), 20000);
    QVERIFY(!navegador.menuBar()->isHidden());

    QStringList areas;
    QHash<QString, QAction *> acciones;
    for (const QAction *area : navegador.menuBar()->actions()) {
        areas << area->text();
        _acciones(area->menu<QMenu *>(), &acciones);
    }
    QCOMPARE(areas, (QStringList{"Ventas", "Almacen", "Herramientas", "Ayuda"}));
    QVERIFY(acciones.value(QStringLiteral("Facturas"))->menu<QMenu *>());
    QVERIFY(acciones.contains(QStringLiteral("Abrir Facturas")));
    QVERIFY(acciones.contains(QStringLiteral("Salir (ana)")));
    // Every icon the demo names is one of the package's.
    if (m_iconos->disponible()) {
        for (auto it = acciones.cbegin(); it != acciones.cend(); ++it)
            QVERIFY2(!it.value()->icon().isNull(), qPrintable(it.key()));
    }

    // Every load of the dashboard rebuilds the bar (after the login there
    // can be more than one), so an action is looked up when it is used.
    const auto accion = [&navegador](const QString &texto) {
        // A bar still filling has no action yet: the caller's check fails.
        if (!QTest::qWaitFor([&navegador] { return !navegador.barra_menu()->construyendo(); }, 20000))
            return static_cast<QAction *>(nullptr);
        QHash<QString, QAction *> actuales;
        for (const QAction *area : navegador.menuBar()->actions())
            _acciones(area->menu<QMenu *>(), &actuales);
        return actuales.value(texto);
    };

    // An absolute address on the server opens with the session.
    QAction *tienda = accion(QStringLiteral("Tienda online"));
    QVERIFY(tienda);
    tienda->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(navegador.pestanas()->vista(2)->title(), QStringLiteral("Documento 106 - KELDOR"), 20000);
    // A script item opens the dashboard's dialog.
    QAction *aviso = accion(QStringLiteral("Aviso en el panel"));
    QVERIFY(aviso);
    aviso->trigger();
    QCOMPARE(navegador.pestanas()->currentIndex(), 0);
    QVERIFY(navegador.menuBar()->isHidden());
    QVERIFY(esperar_js(dashboard->page(), QStringLiteral("document.getElementById('aviso-menu').open")));
}

QTEST_MAIN(PruebaMenu)
#include "prueba_menu.moc"
