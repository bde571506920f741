#pragma once

// The print job: one at a time, on a printer the user picks in the system
// print dialog, kept until the engine has printed to it. The dialog and
// every warning box are modal over the window it is given.

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <functional>
#include <memory>

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#endif

class QWebEngineView;
class QWidget;

namespace lanzador {

class PaginaTalvora;
class PdfEnImpresora;

inline const QString AVISO_SIN_IMPRESION =
    QStringLiteral("La impresion no esta disponible en esta version del programa.");
inline const QString AVISO_SIN_IMPRESORA = QStringLiteral(
    "No hay ninguna impresora instalada en este equipo.\n"
    "\n"
    "Conecta o instala una impresora (o activa \"Microsoft Print to PDF\" para guardar el "
    "documento en PDF) y vuelve a intentar la impresion.");
// A page whose renderer has died cannot be printed: the engine would print
// nothing it still has, and crash doing it.
inline const QString AVISO_PAGINA_CAIDA_IMPRESION = QStringLiteral(
    "No se puede imprimir: la pagina se ha cerrado por un error. Vuelva a cargarla (F5) e intentelo de nuevo.");

class TrabajoImpresion : public QObject
{
    Q_OBJECT

public:
    // The dialog and the boxes are modal over `ventana`.
    explicit TrabajoImpresion(QWidget *ventana, QObject *padre = nullptr);
    ~TrabajoImpresion() override;

    bool imprimiendo() const { return _imprimiendo; }
    // Neither a job under way nor one being prepared (a printer being
    // chosen, a preview open).
    bool libre() const { return !_imprimiendo && !_eligiendo_impresora && !_en_vista_previa; }
    // Whether the engine is working for this view for the job under way.
    bool imprime(const QWebEngineView *vista) const;
    // The printer of the job under way; null when idle.
    QPrinter *impresora_activa() const { return _printer_activo.get(); }
    // Where a frame's PDF is drawn on the job's printer.
    PdfEnImpresora *pdf() const { return _pdf; }

    // Asks for a printer and prints the view's page on it, or, from 6.8
    // on, a frame's document alone, as the PDF the engine makes of it.
    // `imprimible` answers, before the dialog and after it, whether the
    // page is still there to print; when it is not, the user is told.
    void imprimir_vista(QWebEngineView *vista, const std::function<bool()> &imprimible);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void imprimir_marco(QWebEngineView *vista, const QWebEngineFrame &frame,
                        const std::function<bool()> &imprimible);
#endif

    // A job on a printer that is already chosen, as the dialog's answer
    // would be: the state is raised with it and the printer is answered;
    // null, and nothing changes, while another job runs.
    QPrinter *empezar_con(std::unique_ptr<QPrinter> printer);
    // A preview of the view's page, prepared as a job is: taken only when
    // the job is idle, after the same checks (the page alive, a printer
    // installed), the user told when one fails; the view is held until
    // soltar_vista_previa.
    bool empezar_vista_previa(QWebEngineView *vista, const std::function<bool()> &imprimible);
    bool en_vista_previa() const { return _en_vista_previa; }
    // The preview prints the PDF it shows on `printer`, when its page is
    // still the one previewed; the job then runs as a frame's does.
    bool imprimir_vista_previa(const QByteArray &datos, std::unique_ptr<QPrinter> printer,
                               const std::function<bool()> &imprimible);
    // Closed: other requests are taken again.
    void cerrar_vista_previa() { _en_vista_previa = false; }
    // The engine has nothing more to answer for the preview of the view.
    void soltar_vista_previa(QWebEngineView *vista);

    // The job under way has ended, whatever its outcome: the engine's
    // printFinished, the frame's PDF drawn or given up.
    void terminar();

Q_SIGNALS:
    // The engine starts working for the view: it must not be destroyed
    // until `suelta` for it.
    void retiene(QWebEngineView *vista);
    // The engine is done with the view. Not said for a view destroyed
    // meanwhile: that one has ended the job by going.
    void suelta(QWebEngineView *vista);
    // A printer was chosen and the job is under way.
    void trabajo_empezado();
    // The job under way has ended, whatever its outcome; the state is idle.
    void trabajo_terminado();

private:
    // Every warning box of printing.
    void avisar(const QString &texto);
    std::unique_ptr<QPrinter> _pedir_impresora();
    // Takes the request when the job is idle and the user picks a printer;
    // answers whether the job has begun for the view.
    bool _empezar(QWebEngineView *vista, const std::function<bool()> &imprimible);
    void _soltar_vista();

    QWidget *_ventana;
    PdfEnImpresora *_pdf;   // child
    bool _imprimiendo = false;
    bool _eligiendo_impresora = false;
    bool _en_vista_previa = false;
    std::unique_ptr<QPrinter> _printer_activo;   // held until the engine has printed to it
    QPointer<QWebEngineView> _vista;             // the view the engine works for
    QMetaObject::Connection _vigia;
    QPointer<PaginaTalvora> _papel;              // its page, on white paper meanwhile
};

} // namespace lanzador
