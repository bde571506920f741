#pragma once

// Printing of pages and frames: the job that takes a view's print requests,
// the texts the user sees, and the arithmetic of drawing a PDF on a printer.

#include "integracion/turnos_impresion.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <functional>
#include <memory>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <optional>
#endif

class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace lanzador {

inline const QString AVISO_SIN_IMPRESION =
    QStringLiteral("La impresion no esta disponible en esta version del programa.");
inline const QString AVISO_SIN_IMPRESORA = QStringLiteral(
    "No hay ninguna impresora instalada en este equipo.\n"
    "\n"
    "Conecta o instala una impresora (o activa \"Microsoft Print to PDF\" para guardar el "
    "documento en PDF) y vuelve a intentar la impresion.");
// Followed by an empty line and what went wrong.
inline const QString AVISO_PREPARAR_IMPRESION =
    QStringLiteral("No se ha podido preparar la impresion del documento.");
inline const QString AVISO_SIN_DOCUMENTO =
    QStringLiteral("No se ha podido generar el documento para imprimir.");
inline const QString AVISO_SIN_PDF =
    QStringLiteral("La impresion de PDF no esta disponible en esta version del programa.");
inline const QString AVISO_DOCUMENTO_VACIO =
    QStringLiteral("El documento a imprimir esta vacio o danado.");
inline const QString AVISO_SIN_ACCESO_IMPRESORA =
    QStringLiteral("No se ha podido acceder a la impresora seleccionada.");
// Followed by an empty line and what went wrong.
inline const QString AVISO_FALLO_IMPRESION = QStringLiteral("No se ha podido imprimir el documento.");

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

// A page whose renderer has died cannot be printed: the engine would print
// nothing it still has, and crash doing it.
inline const QString AVISO_PAGINA_CAIDA_IMPRESION = QStringLiteral(
    "No se puede imprimir: la pagina se ha cerrado por un error. Vuelva a cargarla (F5) e intentelo de nuevo.");

inline const QString NOMBRE_TEMPORAL_IMPRESION = QStringLiteral("talvora_impresion.pdf");
// Frames are rasterised at this resolution whatever the printer's.
constexpr int PPP_IMPRESION = 300;

// A warning text followed by an empty line and the description.
QString _aviso_con_detalle(const QString &aviso, const QString &detalle);

// The PDF of a frame while it prints: the system temporary folder joined
// with NOMBRE_TEMPORAL_IMPRESION.
QString _ruta_temporal_impresion();

// Pixel size of a page of `puntos` (1/72 inch) at `ppp` dots per inch, each
// side truncated towards zero and at least 1.
QSize _tamano_pixeles(const QSizeF &puntos, int ppp = PPP_IMPRESION);

// Where an image of `imagen` pixels is drawn in `area`: as large as its
// proportions allow (enlarged or reduced), centred in the other direction.
QRectF _rectangulo_ajustado(const QSize &imagen, const QRectF &area);

// The printing of the main window: one job at a time, on a printer the user
// picks in the system print dialog. The dialog and every warning are modal
// over the window it is given, which is also its parent.
class Impresion : public QObject
{
    Q_OBJECT

public:
    explicit Impresion(QWidget *ventana);
    ~Impresion() override;

    // The view's print requests come here, and its end of printing; the
    // user's clicks and keys in its page and whether its renderer lives are
    // followed from here on.
    void vigilar(QWebEngineView *vista);

    // A tab is being removed: true when the engine is printing its view,
    // which this job then keeps, page and all, and deletes once the engine
    // is done with it; false when the caller may delete it. While the engine
    // prints a page, the job holds it: the engine aborts when a page it
    // prints is destroyed, even with its view.
    bool retener_vista(QWebEngineView *vista);

    bool imprimiendo() const { return _imprimiendo; }
    // Whether the engine is printing this view for the job under way.
    bool imprime(const QWebEngineView *vista) const;
    // The printer of the job under way; null when idle.
    QPrinter *impresora_activa() const { return _printer_activo.get(); }

    // A job on a printer that is already chosen, as the dialog's answer
    // would be: the state is raised with it and the printer is answered;
    // null, and nothing changes, while another job runs.
    QPrinter *empezar_con(std::unique_ptr<QPrinter> printer);

    std::unique_ptr<QPrinter> _pedir_impresora();
    void _imprimir_vista(QWebEngineView *vista);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A frame's request prints its document alone, as the PDF the engine
    // makes of it; before 6.8 the engine asks for the whole view instead.
    void _imprimir_vista(QWebEngineView *vista, const QWebEngineFrame &frame);
    void _frame_rasterizado(const QByteArray &datos, QPrinter *printer);
#endif
    void imprimir_datos_pdf(const QByteArray &datos, QPrinter *printer);
    void _impresion_finalizada(bool _ok);

    // The clock of the pages' turns (TurnosImpresion); tests set their own.
    RelojMs reloj = _reloj_monotono();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

Q_SIGNALS:
    // A tab asked while another tab's job runs: not taken, and the window
    // should say so without a box.
    void ocupada();
    // A page's own requests are refused from now on (TurnosImpresion): the
    // window should say so, once, without a box.
    void rechazada();
    // A printer was chosen and the job is under way.
    void trabajo_empezado();
    // The job under way has ended, whatever its outcome; the state is idle.
    void trabajo_terminado();

private:
    // A print request of a page (its window.print(), a frame's, the PDF
    // viewer's button), as opposed to the user's own Ctrl+P, which goes
    // straight to _imprimir_vista: taken only when the page's document may
    // ask now, and then handed to `imprimir`.
    void _peticion(QWebEngineView *vista, const std::function<void()> &imprimir);
    bool _empezar(QWebEngineView *vista);
    // Whether the renderer of the view's page has died and no load has
    // started since: such a page is never handed to the engine to print.
    bool _pagina_caida(const QWebEngineView *vista) const;
    void _aviso(const QString &texto);
    void _soltar_vista();

    QWidget *_ventana;
    bool _imprimiendo = false;
    std::unique_ptr<QPrinter> _printer_activo;   // held until the engine has printed to it
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    std::optional<QWebEngineFrame> _frame_activo;
#endif
    bool _eligiendo_impresora = false;
    quint64 _trabajo = 0;
    QPointer<QWebEngineView> _vista;   // the view the engine works for
    QPointer<QWebEnginePage> _pagina;  // its page, a child of this job meanwhile
    bool _vista_retirada = false;      // its tab has been removed
    QMetaObject::Connection _vigia;
    // What the job knows of each watched tab, until its view goes.
    struct Pestana {
        bool con_gesto = false;   // a click or key of the user in its page...
        qint64 gesto = 0;         // ...at this time, not yet taken by a request
        TurnosImpresion turnos;   // of the document at `direccion`
        QUrl direccion;           // without its fragment
        bool cargada = false;     // a load has started since the last request of the page
        bool caida = false;       // its renderer died, and no load has started since
        quint64 caidas = 0;       // how often its renderer has died
    };
    QHash<const QWebEngineView *, Pestana> _pestanas;
};

} // namespace lanzador
