#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMainWindow;
class QShortcut;
class QWebEngineFullScreenRequest;
class QWebEngineView;

namespace lanzador {

class Aviso;
class Pestanas;

inline const QString TEXTO_SALIR_PANTALLA_COMPLETA = QStringLiteral("Salir de pantalla completa");
inline const QString TEXTO_INDICACION_PANTALLA_COMPLETA = QStringLiteral("Pulse Esc para salir de pantalla completa.");
// How long the way out stays on screen after entering.
inline constexpr int DURACION_INDICACION_MS = 5000;

// The current tab full screen: the window covers the screen and shows only
// the page, without tab bar or menu bar. F11 asks for it, and so does a
// page (a video, the PDF viewer). Escape or "Salir de pantalla completa"
// goes back to the window as it was; so does a change of tab, or the
// removal of the tab, when the page asked.
class PantallaCompleta : public QObject
{
    Q_OBJECT

public:
    // Full screen of `ventana`, whose tabs are `pestanas`. The profile's pages
    // may ask for it only where the profile allows them to.
    PantallaCompleta(QMainWindow *ventana, Pestanas *pestanas);

    // Answers the full-screen requests of the view's page.
    void vigilar(QWebEngineView *vista);

    void alternar();
    void entrar(QWebEngineView *por_pagina = nullptr);
    void salir();
    bool activa() const { return _activa; }

    // The way out, over the top of the window.
    Aviso *indicacion() const { return _indicacion; }

Q_SIGNALS:
    // The window is back as it was: the menu bar's own rule for the tab now
    // current applies again.
    void restaurada();

private:
    void _peticion(QWebEngineView *vista, QWebEngineFullScreenRequest &peticion);
    void _restaurar();

    QMainWindow *_ventana;   // the parent
    Pestanas *_pestanas;     // the window's
    Aviso *_indicacion = nullptr;
    QShortcut *_escape = nullptr;
    bool _activa = false;
    bool _por_pagina = false;
    Qt::WindowStates _estado_previo;
    QPointer<QWebEngineView> _vista_pagina;   // the view whose page asked, if one did
};

} // namespace lanzador
