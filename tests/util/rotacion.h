#pragma once

// Tab churn against a real main window: its dashboard opens tabs by script
// (window.open) and they are closed again, some by their own window.close()
// and some through the window's close path, while renderer processes are
// killed at random in between. Shared by the churn test and the memory
// benchmark, so both put the window through the same run.

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace lanzador {
class Navegador;
}

namespace lanzador::pruebas {

class ServidorPaginas;

struct OpcionesRotacion {
    int pestanas = 300;           // tabs opened (and closed) in all
    int tanda_maxima = 12;        // tabs open at once, at most
    quint32 semilla = 12;         // of every random choice
    int por_ciento_muertes = 35;  // chance that a batch sees a renderer killed
    int limite_ms = 30000;        // for any one wait
};

struct ResultadoRotacion {
    QString fallo;   // the first thing that did not happen as it should; empty when all did
    int abiertas = 0;
    int cerradas_por_la_pagina = 0;   // its own window.close()
    int cerradas_por_la_ventana = 0;  // Pestanas::cerrar
    int muertes = 0;                  // renderers killed (SIGKILL or chrome://crash)
    int caidas_dashboard = 0;         // of which took the dashboard's renderer along
};

// The pages that the run needs, by path: "/" is a dashboard whose
// abrir(n, sin_opener) opens n tabs on "/hija", every sin_opener-th one
// with "noopener" (a renderer of its own); "/diez" is a dashboard that opens
// ten "/hija" tabs by itself as it loads.
QHash<QString, QString> paginas_rotacion();
void servir_paginas_rotacion(ServidorPaginas &servidor);

// Runs the churn on a window whose dashboard (position 0) shows "/" of
// paginas_rotacion() and has loaded. Returns with only the dashboard left,
// every removed view and page destroyed, and the dashboard alive again; or
// with the first failure described.
ResultadoRotacion rotar_pestanas(Navegador &navegador, const OpcionesRotacion &opciones = {});

} // namespace lanzador::pruebas
