#include "util/rotacion.h"

#include "util/paginas.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace lanzador::pruebas {

namespace {

const QString SCRIPT_DASHBOARD = QStringLiteral(R"(
<script>
var abiertas = 0;
function abrir(n, sin_opener) {
  for (var i = 0; i < n; ++i) {
    abiertas++;
    var propia = sin_opener > 0 && abiertas % sin_opener == 0;
    window.open('/hija?n=' + abiertas, '_blank', propia ? 'noopener' : '');
  }
  return abiertas;
}
</script>)");

// A document of some weight: a table, a drawn canvas, a title set by script.
const QString HTML_HIJA = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Hija</title>
<style>body{font-family:sans-serif} td{padding:2px 6px;border-bottom:1px solid #ccc}</style></head>
<body><h2>Documento</h2><canvas id="lienzo" width="480" height="240"></canvas><table id="tabla"></table>
<script>
var tabla = document.getElementById('tabla');
for (var i = 0; i < 200; ++i) {
  var fila = tabla.insertRow();
  for (var j = 0; j < 5; ++j) fila.insertCell().textContent = 'Fila ' + i + ' columna ' + j;
}
var g = document.getElementById('lienzo').getContext('2d');
for (var k = 0; k < 60; ++k) { g.fillStyle = 'hsl(' + (k * 6) + ',60%,50%)'; g.fillRect(k * 8, (k * 13) % 200, 40, 40); }
document.title = 'Hija ' + new URLSearchParams(location.search).get('n');
</script></body></html>)");

QString _dashboard(const QString &al_cargar)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Panel</title></head>"
                          "<body><h1>Panel</h1>%1%2</body></html>")
        .arg(SCRIPT_DASHBOARD, al_cargar);
}

constexpr int CADA_SIN_OPENER = 4;

// Pages whose renderer has ended, as the engine reported it.
class Defunciones : public QObject
{
public:
    void vigilar(QWebEnginePage *pagina)
    {
        if (!pagina || vigiladas.contains(pagina))
            return;
        vigiladas.insert(pagina);
        connect(pagina, &QWebEnginePage::renderProcessTerminated, this,
                [this, pagina] { muertas.insert(pagina); });
        // A later page may come to live at the same address.
        connect(pagina, &QObject::destroyed, this, [this, pagina] {
            muertas.remove(pagina);
            vigiladas.remove(pagina);
        });
    }
    bool muerta(QWebEnginePage *pagina) const { return muertas.contains(pagina); }
    // A reloaded page has a renderer again.
    void revivida(QWebEnginePage *pagina) { muertas.remove(pagina); }

private:
    QSet<QWebEnginePage *> muertas;
    QSet<QWebEnginePage *> vigiladas;
};

} // namespace

QHash<QString, QString> paginas_rotacion()
{
    return {
        {QStringLiteral("/"), _dashboard(QString())},
        {QStringLiteral("/diez"), _dashboard(QStringLiteral("<script>abrir(10, 0);</script>"))},
        {QStringLiteral("/hija"), HTML_HIJA},
    };
}

void servir_paginas_rotacion(ServidorPaginas &servidor)
{
    const QHash<QString, QString> paginas = paginas_rotacion();
    for (auto it = paginas.cbegin(); it != paginas.cend(); ++it)
        servidor.servir_html(it.key(), it.value());
}

ResultadoRotacion rotar_pestanas(Navegador &navegador, const OpcionesRotacion &opciones)
{
    ResultadoRotacion r;
    Pestanas *tabs = navegador.pestanas();
    QPointer<QWebEngineView> dashboard = tabs->dashboard();
    if (!dashboard || tabs->count() != 1) {
        r.fallo = QStringLiteral("la ventana no empieza con el dashboard solo");
        return r;
    }
    QRandomGenerator azar(opciones.semilla);
    const int limite = opciones.limite_ms;
    Defunciones defunciones;
    defunciones.vigilar(dashboard->page());
    QList<QPointer<QWebEngineView>> vistas_vistas;
    QList<QPointer<QWebEnginePage>> paginas_vistas;

    // Asked of the view: a reload after a dead renderer gives it a fresh page
    // while this waits, and the old one is deleted.
    const auto dashboard_listo = [&] {
        return esperar_js(dashboard.data(), QStringLiteral("typeof abrir === 'function'"), limite);
    };

    while (r.abiertas < opciones.pestanas) {
        const int tanda = qMin(1 + int(azar.bounded(opciones.tanda_maxima)), opciones.pestanas - r.abiertas);

        const QString llamada = QStringLiteral("abrir(%1, %2)").arg(tanda).arg(CADA_SIN_OPENER);
        dashboard->page()->runJavaScript(llamada);
        bool abiertas = esperar_que([&] { return tabs->count() == 1 + tanda; }, limite);
        // A dashboard back from a dead renderer can be given a fresh page
        // after it answered as ready: a call that reached it while it was
        // still loading opened nothing, so it is asked once more when ready.
        if (!abiertas && tabs->count() == 1 && dashboard_listo()) {
            dashboard->page()->runJavaScript(llamada);
            abiertas = esperar_que([&] { return tabs->count() == 1 + tanda; }, limite);
        }
        if (!abiertas) {
            r.fallo = QStringLiteral("tras abrir %1 hay %2 pestanas").arg(tanda).arg(tabs->count());
            return r;
        }
        QList<QWebEngineView *> hijas;
        for (int i = 1; i < tabs->count(); ++i) {
            auto *vista = tabs->vista(i);
            hijas.append(vista);
            vistas_vistas.append(vista);
            paginas_vistas.append(vista->page());
            defunciones.vigilar(vista->page());
        }
        const bool cargadas = esperar_que([&] {
            for (int i = 1; i < tabs->count(); ++i) {
                if (!tabs->tabText(i).startsWith(QStringLiteral("Hija ")))
                    return false;
            }
            return true;
        }, limite);
        if (!cargadas) {
            r.fallo = QStringLiteral("las pestanas abiertas no cargaron");
            return r;
        }
        r.abiertas += tanda;

        // Closed in random order. A kill falls somewhere among the closes, or
        // not at all; sometimes while a close through the window is still
        // under way, so the tab's page dies before it could answer.
        std::shuffle(hijas.begin(), hijas.end(), azar);
        const int punto_muerte = int(azar.bounded(100)) < opciones.por_ciento_muertes
                                     ? int(azar.bounded(tanda + 1)) : -1;
        const bool muerte_en_vuelo = azar.bounded(2);
        QSignalSpy recarga(dashboard->page(), &QWebEnginePage::loadStarted);

        // Kills the renderer of the dashboard or of a tab from hijas[desde]
        // on, and waits until every page on it knows.
        const auto matar = [&](int desde) {
            // A tab whose renderer died before has a fresh page by now.
            defunciones.vigilar(dashboard->page());
            for (int j = desde; j < tanda; ++j) {
                if (hijas.at(j))
                    defunciones.vigilar(hijas.at(j)->page());
            }
            QList<QWebEnginePage *> vivas;
            if (!defunciones.muerta(dashboard->page()))
                vivas.append(dashboard->page());
            for (int j = desde; j < tanda; ++j) {
                if (hijas.at(j) && !defunciones.muerta(hijas.at(j)->page()))
                    vivas.append(hijas.at(j)->page());
            }
            if (vivas.isEmpty())
                return true;
            QWebEnginePage *victima = vivas.at(int(azar.bounded(vivas.size())));
            const qint64 pid = victima->renderProcessPid();
            QList<QWebEnginePage *> companeras;   // on the same renderer: they go with it
            for (QWebEnginePage *pagina : std::as_const(vivas)) {
                if (pagina->renderProcessPid() == pid)
                    companeras.append(pagina);
            }
            bool por_senal = victima == dashboard->page() || azar.bounded(2);
#ifdef Q_OS_UNIX
            if (por_senal && pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            else
                por_senal = false;
#else
            por_senal = false;
#endif
            if (!por_senal)
                victima->load(QUrl(QStringLiteral("chrome://crash")));
            ++r.muertes;
            if (companeras.contains(dashboard->page()))
                ++r.caidas_dashboard;
            QList<QPointer<QWebEnginePage>> esperadas(companeras.cbegin(), companeras.cend());
            const bool caidas = esperar_que([&] {
                return std::all_of(esperadas.cbegin(), esperadas.cend(),
                                   [&](const QPointer<QWebEnginePage> &p) { return !p || defunciones.muerta(p); });
            }, limite);
            if (!caidas)
                r.fallo = QStringLiteral("el renderizador %1 no termino").arg(pid);
            return caidas;
        };

        for (int i = 0; i <= tanda; ++i) {
            const bool matar_aqui = i == punto_muerte;
            if (matar_aqui && (i == tanda || !muerte_en_vuelo) && !matar(i))
                return r;
            if (i == tanda)
                break;

            QPointer<QWebEngineView> vista = hijas.at(i);
            if (!(matar_aqui && muerte_en_vuelo) && !defunciones.muerta(vista->page()) && azar.bounded(2)) {
                vista->page()->runJavaScript(QStringLiteral("window.close()"));
                ++r.cerradas_por_la_pagina;
            } else {
                navegador.pestanas()->cerrar(tabs->indexOf(vista));
                ++r.cerradas_por_la_ventana;
                if (matar_aqui && muerte_en_vuelo && !matar(i))
                    return r;
            }
            if (!esperar_que([&] { return !vista || tabs->indexOf(vista) < 0; }, limite)) {
                r.fallo = QStringLiteral("la pestana %1 no se cerro").arg(tabs->tabText(tabs->indexOf(vista)));
                return r;
            }
        }
        if (tabs->count() != 1 || tabs->dashboard() != dashboard) {
            r.fallo = QStringLiteral("tras cerrar quedan %1 pestanas").arg(tabs->count());
            return r;
        }

        // A dashboard whose renderer went comes back: by itself, or as the
        // user would bring it back.
        if (defunciones.muerta(dashboard->page())) {
            if (recarga.isEmpty())
                dashboard->reload();
            defunciones.revivida(dashboard->page());
            if (!dashboard_listo()) {
                r.fallo = QStringLiteral("el dashboard no volvio tras caer su renderizador");
                return r;
            }
        }
    }

    const bool destruidas = esperar_que([&] {
        return std::all_of(vistas_vistas.cbegin(), vistas_vistas.cend(), [](const auto &v) { return v.isNull(); })
               && std::all_of(paginas_vistas.cbegin(), paginas_vistas.cend(), [](const auto &p) { return p.isNull(); });
    }, limite);
    if (!destruidas) {
        r.fallo = QStringLiteral("quedan vistas o paginas quitadas sin destruir");
        return r;
    }
    const QList<PaginaTalvora *> vivas = navegador.findChildren<PaginaTalvora *>();
    if (vivas.size() != 1 || vivas.constFirst() != dashboard->page()) {
        r.fallo = QStringLiteral("quedan %1 paginas en la ventana").arg(vivas.size());
        return r;
    }
    if (!dashboard_listo())
        r.fallo = QStringLiteral("el dashboard no responde al final");
    return r;
}

} // namespace lanzador::pruebas
