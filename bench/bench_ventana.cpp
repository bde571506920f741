// What the user waits for once the server answers: the main window with its
// dashboard loaded, and a further tab with its page loaded; each against a
// bare QWebEngineView doing the same load in the same process.
#include "arranque/ajustes.h"
#include "informe.h"
#include "servidor_pagina.h"
#include "ventana/navegador.h"
#include "ventana/perfil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSize>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

using namespace lanzador;

namespace {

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

double g_ratio_ventana = 0;

double ms(const QElapsedTimer &reloj)
{
    return reloj.nsecsElapsed() / 1e6;
}

// Floor of the main window: a bare profile of its own (fresh storage,
// nothing installed) and a bare view loading the same page, in a window of
// the main window's size; -1 on failure, or when its size was not kept.
double ms_vista_desnuda(const QString &url, const QSize &tamano)
{
    QTemporaryDir datos;
    QElapsedTimer reloj;
    reloj.start();
    auto *perfil = new QWebEngineProfile(QStringLiteral("suelo"));
    perfil->setPersistentStoragePath(datos.filePath(QStringLiteral("data")));
    perfil->setCachePath(datos.filePath(QStringLiteral("cache")));
    auto *vista = new QWebEngineView;
    vista->setPage(new QWebEnginePage(perfil, vista));
    // The first load makes the engine create the window anew; a size set by
    // hand survives that; the default one shrinks to 200 x 100.
    vista->resize(tamano);
    vista->show();
    vista->load(QUrl(url));
    const double t = esperar_carga(vista) && vista->size() == tamano ? ms(reloj) : -1;
    delete vista;
    delete perfil;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

void ventana_con_dashboard(benchmark::State &estado)
{
    QTemporaryDir datos;
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    ServidorPagina servidor;
    FiguraConSuelo figura;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        const Ajustes ajustes(servidor.url(), QStringLiteral("dev"), _storage());
        auto perfil = _crear_perfil(ajustes);
        auto *navegador = new Navegador(ajustes, perfil.get());
        navegador->show();
        const bool ok = esperar_carga(qobject_cast<QWebEngineView *>(navegador->pestanas()->widget(0)));
        const double propio = ms(reloj);
        const QSize tamano = navegador->size();
        delete navegador;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        perfil.reset();
        const double suelo = ms_vista_desnuda(servidor.url(), tamano);
        if (!ok || suelo < 0) {
            estado.SkipWithError("el dashboard o la vista desnuda no cargo");
            break;
        }
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, suelo);
    }
    figura.informar(estado, "ms");
    g_ratio_ventana = estado.counters["ratio"];
}
BENCHMARK(ventana_con_dashboard)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void pestana_nueva(benchmark::State &estado)
{
    QTemporaryDir datos;
    qputenv("LOCALAPPDATA", datos.path().toUtf8());
    ServidorPagina servidor;
    const Ajustes ajustes(servidor.url(), QStringLiteral("dev"), _storage());
    const auto perfil = _crear_perfil(ajustes);
    Navegador navegador(ajustes, perfil.get());
    navegador.show();
    esperar_carga(qobject_cast<QWebEngineView *>(navegador.pestanas()->widget(0)));
    const QUrl documento(servidor.url() + "/documento");
    FiguraConSuelo figura;
    for (auto _ : estado) {
        QElapsedTimer reloj;
        reloj.start();
        QWebEngineView *vista = navegador.nueva_pestana();
        vista->load(documento);
        const bool ok = esperar_carga(vista);
        const double propio = ms(reloj);
        const QSize tamano = vista->size();
        navegador.pestanas()->quitar(vista);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Floor: a bare view and page on the same profile, same load.
        reloj.restart();
        auto *desnuda = new QWebEngineView;
        desnuda->setPage(new QWebEnginePage(navegador.perfil(), desnuda));
        desnuda->resize(tamano);
        desnuda->show();
        desnuda->load(documento);
        const bool ok_suelo = esperar_carga(desnuda);
        const double suelo = ms(reloj);
        delete desnuda;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!ok || !ok_suelo) {
            estado.SkipWithError("la pestana o la vista desnuda no cargo");
            break;
        }
        estado.SetIterationTime(propio / 1000);
        figura.anadir(propio, suelo);
    }
    figura.informar(estado, "ms");
}
BENCHMARK(pestana_nueva)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    InformeNombreValor informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    benchmark::Shutdown();
    std::printf("window-dashboard-vs-floor: %.3f\n", g_ratio_ventana);
    std::fflush(stdout);
    return 0;
}
