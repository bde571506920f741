// The dashboard menu bar with a large menu: 40 areas, 5000 items, every item
// with an icon. The first build (icons drawn for the first time), the rebuild
// with the icons already made, and the reading of the document, each against
// its floor timed in the same iterations: the same QMenus and plain QActions
// without icons, and a bare JSON parse of the same text. Then the longest
// stall of the window's event loop while a document is read and the bar
// built from it, for 5000 items and for 200,000.
#include "arranque/ajustes.h"
#include "informe.h"
#include "ventana/barra_menu.h"
#include "ventana/iconos.h"
#include "ventana/menu.h"
#include "ventana/barra_menu.h"
#include "ventana/navegador.h"
#include "ventana/perfil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace lanzador;

namespace {

constexpr int AREAS = 40;
constexpr int GRUPOS = 5;
constexpr int ITEMS_POR_GRUPO = 25;   // 40 * 5 * 25 = 5000 items

double ms(const QElapsedTimer &reloj)
{
    return reloj.nsecsElapsed() / 1e6;
}

// Every icon of the three sets in turn, each in one of the colour names, so
// that nearly every item asks for an icon of its own.
QByteArray documento_grande(int n_areas = AREAS, int n_grupos = GRUPOS, int items_por_grupo = ITEMS_POR_GRUPO)
{
    QStringList clases;
    const std::pair<const char *, const char *> juegos[] = {{"fas", "solid"}, {"far", "regular"}, {"fab", "brands"}};
    for (const auto &[palabra, carpeta] : juegos) {
        const QStringList nombres =
            QDir(QStringLiteral(":/fontawesome/") + QLatin1String(carpeta)).entryList({QStringLiteral("*.svg")});
        for (const QString &nombre : nombres)
            clases << QLatin1String(palabra) + QStringLiteral(" fa-") + nombre.chopped(4);
    }
    if (clases.isEmpty())
        clases << QStringLiteral("fas fa-user");

    QJsonArray areas;
    int n = 0;
    for (int a = 0; a < n_areas; ++a) {
        QJsonArray grupos;
        for (int g = 0; g < n_grupos; ++g) {
            QJsonArray items;
            for (int i = 0; i < items_por_grupo; ++i, ++n) {
                const ColorNombrado &color = _COLORES_HEX[n % std::size(_COLORES_HEX)];
                items.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("Elemento %1").arg(n)},
                                         {QStringLiteral("icon"), clases.at(n % clases.size())},
                                         {QStringLiteral("color"), QLatin1String(color.nombre)},
                                         {QStringLiteral("url"), QStringLiteral("/documento?n=%1").arg(n)}});
            }
            grupos.append(QJsonObject{{QStringLiteral("nombre"), QStringLiteral("Grupo %1").arg(g)},
                                      {QStringLiteral("items"), items}});
        }
        areas.append(QJsonObject{{QStringLiteral("nombre"), QStringLiteral("Area %1").arg(a)},
                                 {QStringLiteral("grupos"), grupos}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("areas"), areas}})
        .toJson(QJsonDocument::Compact);
}

struct Entorno {
    QTemporaryDir datos;
    RenderizadorFa iconos;
    std::unique_ptr<QWebEngineProfile> perfil;
    std::unique_ptr<Navegador> navegador;
    QByteArray json;
    QList<AreaMenu> areas;
    // The floor's bar sits in a window of its own, as the real one does.
    QMainWindow ventana_suelo;
    QMenuBar *barra_suelo = new QMenuBar(&ventana_suelo);

    Entorno()
    {
        qputenv("LOCALAPPDATA", datos.path().toUtf8());
        // Nothing listens there: the dashboard fails to load and asks for
        // no menu of its own.
        const Ajustes ajustes(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("dev"), _storage());
        perfil = _crear_perfil(ajustes);
        navegador = std::make_unique<Navegador>(ajustes, perfil.get(), &iconos);
        ventana_suelo.setMenuBar(barra_suelo);
        barra_suelo->hide();
        json = documento_grande();
        areas = _modelo_menu(json).areas;
    }
};

// Made in main, once the application exists, and gone before it.
Entorno *g_entorno = nullptr;

Entorno &entorno()
{
    return *g_entorno;
}

// The floor: the same menus, separators and plain actions, without icons
// or handlers, replacing the previous ones as the real build does (the old
// menus destroyed from the event loop: deleting them on the spot is slower).
double ms_suelo(const QList<AreaMenu> &areas)
{
    QMenuBar &barra = *entorno().barra_suelo;
    QElapsedTimer reloj;
    reloj.start();
    const QList<QAction *> viejas = barra.actions();
    barra.clear();
    for (QAction *accion : viejas)
        accion->menu<QMenu *>()->deleteLater();
    for (const AreaMenu &area : areas) {
        auto *menu = new QMenu(area.nombre, &barra);
        for (const EntradaMenu &entrada : area.entradas) {
            if (entrada.tipo == EntradaMenu::Separador)
                menu->addSeparator();
            else
                menu->addAction(new QAction(entrada.item.texto(), menu));
        }
        barra.addMenu(menu);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms(reloj);
}

double ms_montar(Navegador &navegador, const QList<AreaMenu> &areas)
{
    QElapsedTimer reloj;
    reloj.start();
    navegador.barra_menu()->_montar_menubar(areas);
    // The old menus go from the event loop; their end is part of the rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms(reloj);
}

std::map<std::string, double> g_ratios;

void informar(benchmark::State &estado, const FiguraConSuelo &figura, const char *nombre)
{
    figura.informar(estado, "ms");
    g_ratios[nombre] = estado.counters["ratio"];
}

void menu_primera_construccion(benchmark::State &estado)
{
    Entorno &e = entorno();
    if (!e.iconos.disponible()) {
        estado.SkipWithError("Font Awesome no se incorporo a esta construccion");
        return;
    }
    FiguraConSuelo figura;
    for (auto _ : estado) {
        // A renderer of its own each time, in a window of its own: no icon
        // made yet.
        RenderizadorFa frio;
        const double propio = [&] {
            Navegador ventana(e.navegador->ajustes(), e.perfil.get(), &frio);
            return ms_montar(ventana, e.areas);
        }();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, ms_suelo(e.areas));
        estado.counters["iconos"] = double(frio.en_cache());
        // Pixmaps drawn by the build itself: none once icons wait for their first paint.
        estado.counters["svg_dibujados"] = double(frio.dibujados());
    }
    informar(estado, figura, "menu-first-build-vs-floor");
}
BENCHMARK(menu_primera_construccion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void menu_reconstruccion(benchmark::State &estado)
{
    Entorno &e = entorno();
    if (!e.iconos.disponible()) {
        estado.SkipWithError("Font Awesome no se incorporo a esta construccion");
        return;
    }
    ms_montar(*e.navegador, e.areas);   // the icons are made here, once
    FiguraConSuelo figura;
    for (auto _ : estado) {
        const double propio = ms_montar(*e.navegador, e.areas);
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, ms_suelo(e.areas));
    }
    informar(estado, figura, "menu-rebuild-vs-floor");
}
BENCHMARK(menu_reconstruccion)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

void menu_lectura_documento(benchmark::State &estado)
{
    Entorno &e = entorno();
    FiguraConSuelo figura;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        const ModeloMenu modelo = _modelo_menu(e.json);
        const double propio = ms(reloj);
        benchmark::DoNotOptimize(modelo.areas.size());
        reloj.restart();
        const QJsonDocument bruto = QJsonDocument::fromJson(e.json);
        const double suelo = ms(reloj);
        benchmark::DoNotOptimize(bruto.isObject());
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, suelo);
    }
    informar(estado, figura, "menu-document-vs-parse");
}
BENCHMARK(menu_lectura_documento)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

// The bar has been rebuilt from the document and nothing of the build is
// left for later.
bool menu_terminado(Navegador &navegador, int montados)
{
    return montados > 0 && !navegador.barra_menu()->construyendo();
}

// The longest time the event loop went without a turn, in ms, from the
// moment trabajo runs from it until the bar is complete and the old menus
// are gone (a quiet 200 ms after that).
double ms_parada_mas_larga(Navegador &navegador, const std::function<void()> &trabajo)
{
    QElapsedTimer reloj;
    reloj.start();
    qint64 anterior = 0, peor = 0, listo_desde = -1;
    bool hecho = false;
    int montados = 0;
    QEventLoop bucle;
    QObject::connect(navegador.barra_menu(), &BarraMenu::menu_montado, &bucle, [&montados] { ++montados; });
    QTimer latido;
    latido.setTimerType(Qt::PreciseTimer);
    latido.setInterval(1);
    QObject::connect(&latido, &QTimer::timeout, &bucle, [&] {
        const qint64 ahora = reloj.nsecsElapsed();
        peor = std::max(peor, ahora - anterior);
        anterior = ahora;
        if (!hecho || !menu_terminado(navegador, montados)) {
            listo_desde = -1;
            return;
        }
        if (listo_desde < 0)
            listo_desde = ahora;
        else if (ahora - listo_desde > 200'000'000)
            bucle.quit();
    });
    QTimer::singleShot(0, &bucle, [&] {
        anterior = reloj.nsecsElapsed();
        latido.start();
        trabajo();
        hecho = true;
    });
    bucle.exec();
    return peor / 1e6;
}

// A document read and built twice over, as each load of the dashboard does:
// first over an empty bar with no icon made yet, then over its own bar.
double ms_parada_documento(const QByteArray &json)
{
    // A window of its own, with a renderer that has made no icon yet.
    RenderizadorFa frio;
    Navegador navegador(entorno().navegador->ajustes(), entorno().perfil.get(), &frio);
    BarraMenu &barra = *navegador.barra_menu();
    // Its dashboard's failed load, and what the engine does after it, are
    // no part of the build.
    {
        QEventLoop carga;
        QObject::connect(qobject_cast<QWebEngineView *>(navegador.pestanas()->widget(0)), &QWebEngineView::loadFinished,
                         &carga, [&carga] { QTimer::singleShot(500, &carga, &QEventLoop::quit); });
        QTimer::singleShot(20000, &carga, &QEventLoop::quit);
        carga.exec();
    }
    double peor = 0;
    // As the reads hand it over: the text the page's script left.
    const QString texto = QString::fromUtf8(json);
    for (int vez = 0; vez < 2; ++vez)
        peor = std::max(peor, ms_parada_mas_larga(navegador, [&] { barra._documento_leido(texto); }));
    ms_parada_mas_larga(navegador, [&] { barra._documento_leido(QStringLiteral(R"({"success": true, "areas": []})")); });
    return peor;
}

void informar_paradas()
{
    const double comun = ms_parada_documento(entorno().json);
    // 200,000 items: 40 areas of 5000 each.
    const double enorme = ms_parada_documento(documento_grande(AREAS, GRUPOS, 1000));
    std::printf("menu-huge-longest-stall-ms: %.1f\n", enorme);
    std::printf("menu_5000_parada_mas_larga_ms: %.1f\n", comun);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto e = std::make_unique<Entorno>();
    g_entorno = e.get();
    benchmark::Initialize(&argc, argv);
    InformeNombreValor informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    benchmark::Shutdown();
    informar_paradas();
    g_entorno = nullptr;
    e.reset();
    for (const auto &[nombre, ratio] : g_ratios)
        std::printf("%s: %.3f\n", nombre.c_str(), ratio);
    std::fflush(stdout);
    return 0;
}
