#pragma once

// The real launcher executable as a process, in trees laid out like a
// user's installation, for the tests that run it from outside.
#include "util/ventanas_x11.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace lanzador::pruebas {

void escribir_fichero(const QString &ruta, const QByteArray &bytes);

struct Arbol {
    QString ejecutable;     // the launcher inside the tree
    QString distribucion;   // where servidor.txt and version.json go
    QString servidor;       // where KELDOR.exe goes (ejecutable/ of the tree)
};

// Packaged: what cmake --install lays out in <raiz>/KELDOR. Development: a
// project root <raiz>/proyecto with escritorio/, static/images and the
// executable in build/bin beside its development mark.
Arbol montar_arbol(const QString &raiz, bool empaquetado);

// Puts a copy of the demo server into arbol.servidor, listening on puerto.
bool poner_demo(const Arbol &arbol, quint16 puerto);


class ProcesoLanzador
{
public:
    QProcess proceso;
    QByteArray salida;
    // Milliseconds from the start to the first console line, and to the
    // moment esperar_ventana saw the window; -1 until then.
    qint64 ms_primera_linea = -1;
    qint64 ms_ventana = -1;

    // LOCALAPPDATA=datos; QTWEBENGINE_CHROMIUM_FLAGS removed unless given.
    void arrancar(const QString &ejecutable, const QString &datos,
                  const QProcessEnvironment &extra = QProcessEnvironment());
    ~ProcesoLanzador();

    QList<VentanaX> ventanas_visibles() const;
    // The first visible window titled KELDOR other than the splash (the main
    // window or a message box); id 0 if the process ended or none came
    // within the limit.
    VentanaX esperar_ventana(int limite_ms = 60000);
    // Asks the window to close, waits for the process; its exit code, or -1
    // when it crashed or did not end.
    int cerrar_y_esperar(quint32 ventana);

private:
    QElapsedTimer reloj_;
};

} // namespace lanzador::pruebas
