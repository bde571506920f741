#pragma once

// The printing of the main window: a view's print requests go through the
// rule (ReglaImpresion) to the job (TrabajoImpresion), which prints a page
// through the engine or draws a frame's PDF (PdfEnImpresora), and whatever
// printing says without a box comes out of here.

#include "integracion/pdf_en_impresora.h"
#include "integracion/regla_impresion.h"
#include "integracion/trabajo_impresion.h"
#include "integracion/turnos_impresion.h"

#include <QObject>
#include <QString>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <functional>

class QWebEngineView;
class QWidget;

namespace lanzador {

// Shown in the window's notice area, no box, to a tab that asks while
// another one's job runs; it goes by itself after this long.
inline const QString AVISO_IMPRESION_OCUPADA =
    QStringLiteral("Ya se esta imprimiendo otro documento. Vuelva a intentarlo cuando termine.");
inline constexpr int DURACION_AVISO_IMPRESION_OCUPADA_MS = 4000;
// The same, once, to a page whose own requests the turns refuse
// (TurnosImpresion); a longer text, so it stays longer.
inline const QString AVISO_IMPRESION_RECHAZADA = QStringLiteral(
    "Esta pagina ha pedido imprimir demasiadas veces seguidas; se ignoran sus peticiones durante un minuto.");
inline constexpr int DURACION_AVISO_IMPRESION_RECHAZADA_MS = 8000;

// One job at a time for every tab of the window; the dialog and every box
// are modal over the window it is given, which is also its parent.
class Impresion : public QObject
{
    Q_OBJECT

public:
    // The rule's gestures and turns are timed on `reloj`.
    explicit Impresion(QWidget *ventana, RelojMs reloj = _reloj_monotono());

    // The view's print requests come here, and its end of printing.
    void vigilar(QWebEngineView *vista);
    // The user's own request (Ctrl+P): taken whenever the job is idle.
    void imprimir(QWebEngineView *vista);
    // The user's own preview (Ctrl+Shift+P, the page's context menu): a
    // job being prepared until its dialog closes or prints.
    void vista_previa(QWebEngineView *vista);

    bool imprimiendo() const { return _trabajo->imprimiendo(); }
    // Whether the engine is working for this view for the job under way.
    bool imprime(const QWebEngineView *vista) const { return _trabajo->imprime(vista); }

    // Says when the engine takes a view and lets it go (retiene, suelta).
    TrabajoImpresion *trabajo() const { return _trabajo; }

Q_SIGNALS:
    // Said without a box, in the window's notice area, for this long.
    void aviso(const QString &texto, int duracion_ms);

private:
    // A print request of a page (its window.print(), a frame's, the PDF
    // viewer's button), as opposed to the user's own Ctrl+P: taken only
    // when the page may ask now, and then handed to `imprimir`.
    void _peticion(QWebEngineView *vista, const std::function<void()> &imprimir);
    void _avisar(const QString &texto, int duracion_ms);
    // Whether the job is taken; says so to a tab other than the one the
    // engine is printing for, and to every tab while a preview is open.
    bool _ocupada(const QWebEngineView *vista);

    ReglaImpresion *_regla;       // child
    TrabajoImpresion *_trabajo;   // child
    QWidget *_ventana;
};

} // namespace lanzador
