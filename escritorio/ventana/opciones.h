#pragma once

#include "arranque/ajustes.h"
#include "ventana/avisos.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMainWindow;
class QMenu;
class QToolButton;
class QWebEngineProfile;
class QWebEngineView;

namespace lanzador {

class Pestanas;
class RenderizadorFa;
class Tema;

// What the launcher's own menu offers, as the policies of the installation
// decide; by default no developer tools and clearing allowed.
struct OpcionesSoporte {
    bool herramientas_desarrollo = false;
    bool borrar_datos = true;
    // The About box's line on how the window is drawn.
    QString renderizado = QStringLiteral("Renderizado: acelerado");
};

// What the menu offers as the policies read at start-up set it.
OpcionesSoporte _opciones_de(const Ajustes &ajustes);

inline const QString TEXTO_OPCIONES = QStringLiteral("Opciones de KELDOR");
inline const QString TEXTO_ACERCA_DE = QStringLiteral("Acerca de KELDOR");
inline const QString TEXTO_BORRAR_DATOS = QStringLiteral("Borrar datos guardados y recargar");
inline const QString TEXTO_ABRIR_REGISTRO = QStringLiteral("Abrir la carpeta del registro");
inline const QString TEXTO_HERRAMIENTAS = QStringLiteral("Herramientas de desarrollo");
inline const QString TEXTO_COPIAR = QStringLiteral("Copiar");
inline const QString TEXTO_BORRAR = QStringLiteral("Borrar");
inline const QString TEXTO_PREGUNTA_BORRAR =
    QStringLiteral("Se borraran la cache y los datos que las paginas guardan en este equipo. "
                   "Las sesiones abiertas se cerraran. Desea continuar?");
inline const QString TEXTO_BORRADO_INCOMPLETO = QStringLiteral("No se han podido borrar todos los datos guardados.");
inline const QString TEXTO_REGISTRO_NO_ABIERTO = QStringLiteral("No se ha podido abrir la carpeta del registro.");
inline const QString TITULO_HERRAMIENTAS = QStringLiteral("Herramientas de desarrollo - KELDOR");

// A clearing of the pages' storage that has not ended after this long is
// reported with what is still left.
inline constexpr int ESPERA_BORRADO_MS = 10000;

// What the About box says, one item a line, as support asks for it: the
// launcher's, Qt's and the engine's versions, the server's address with its
// password masked, how the window is drawn, the storage folder and the log.
QStringList _lineas_acerca_de(const Ajustes &ajustes, const QString &renderizado);

// The launcher's own menu, behind a button at the right end of the tab bar:
// the About box (F1), clearing what the pages keep on this machine, the
// log's folder, and, where allowed, the engine's developer tools for the
// current tab (F12). The button and the About box take the theme's colours
// and follow its changes.
class MenuOpciones : public QObject
{
    Q_OBJECT

public:
    // `perfil` is the window's, and outlives it; `iconos` may be null (no
    // icons but the button's own three bars).
    MenuOpciones(QMainWindow *ventana, Pestanas *pestanas, const Tema *tema, RenderizadorFa *iconos,
                 const Ajustes &ajustes, QWebEngineProfile *perfil, const OpcionesSoporte &opciones);
    ~MenuOpciones() override;

    QToolButton *boton() const { return _boton; }
    QMenu *menu() const { return _menu; }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

Q_SIGNALS:
    // A clearing has ended, the dashboard reloaded; `fallos` says what
    // could not be cleared (empty when everything was). The box that tells
    // the user comes after it.
    void datos_borrados(const QStringList &fallos);

private:
    QAction *_accion(const QString &texto) const;
    void _vestir();
    void _acerca_de();
    void _preguntar_borrar();
    void _borrar();
    void _fin_borrado(const QStringList &fallos);
    void _abrir_registro();
    void _herramientas();

    QMainWindow *_ventana;       // the parent
    Pestanas *_pestanas;         // the window's
    const Tema *_tema;           // the window's
    RenderizadorFa *_iconos;     // not owned; none when null
    const Ajustes _ajustes;
    QWebEngineProfile *_perfil;  // not owned
    const OpcionesSoporte _opciones;
    QToolButton *_boton;         // the tab widget's corner
    QMenu *_menu;                // child of the button
    QPointer<QDialog> _caja_acerca;
    bool _borrando = false;
    // One developer tools window per inspected view; top-level windows of
    // their own, closed with their tab and with the window.
    QHash<QWebEngineView *, QPointer<QWebEngineView>> _herramientas_de;
};

} // namespace lanzador
