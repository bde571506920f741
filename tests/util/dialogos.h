#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>

class QTimer;

namespace lanzador::pruebas {

// What a modal message box showed before the test dismissed it.
struct DialogoVisto {
    bool visto = false;
    QString titulo;
    QString texto;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    bool con_padre = false;
};

// The box on screen: the application's active modal widget, or else the
// last shown of the visible top-level dialogs (a page's script boxes leave
// the window free, so they are not modal); null when there is none.
QDialog *caja_a_la_vista();

// Watches, while the event loop runs, for the box on screen
// (caja_a_la_vista); when a message box shows up, records it into *destino and closes
// it with its default button. Stops watching after limite_ms.
// The watch itself is returned: a caller whose `destino` ends before the
// limit deletes it then, or a later box would be written into what is gone.
QTimer *cerrar_dialogo_al_aparecer(DialogoVisto *destino, int limite_ms = 15000);

// Like cerrar_dialogo_al_aparecer, for a box with a choice: once the box has
// been up for espera_ms, runs `mientras` (when given) inside the box's own
// event loop, then answers with `boton` if the box is still open.
void responder_dialogo_al_aparecer(DialogoVisto *destino, QMessageBox::StandardButton boton,
                                   int espera_ms = 0, std::function<void()> mientras = {},
                                   int limite_ms = 15000);

} // namespace lanzador::pruebas
