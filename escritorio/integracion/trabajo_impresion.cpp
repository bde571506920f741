#include "integracion/trabajo_impresion.h"

#include "arranque/globales.h"
#include "arranque/registro.h"
#include "integracion/pdf_en_impresora.h"
#include "ventana/pagina.h"

#include <QMessageBox>
#include <QPrinterInfo>
#include <QWebEngineView>
#include <QWidget>
#include <QtPrintSupport/qtprintsupportglobal.h>

#if QT_CONFIG(printdialog)
#include <QPrintDialog>
#endif

namespace lanzador {

TrabajoImpresion::TrabajoImpresion(QWidget *ventana, QObject *padre)
    : QObject(padre)
    , _ventana(ventana)
    , _pdf(new PdfEnImpresora([this](const QString &texto) { avisar(texto); }, this))
{
    connect(_pdf, &PdfEnImpresora::recibido, this, &TrabajoImpresion::_soltar_vista);
    connect(_pdf, &PdfEnImpresora::terminado, this, &TrabajoImpresion::terminar);
}

TrabajoImpresion::~TrabajoImpresion() = default;

void TrabajoImpresion::avisar(const QString &texto)
{
    qCWarning(registro_cat).noquote() << "Impresion fallida:" << texto;
    QMessageBox::warning(_ventana, TITULO, texto);
}

std::unique_ptr<QPrinter> TrabajoImpresion::_pedir_impresora()
{
#if QT_CONFIG(printdialog)
    // With no printer installed the engine's printing blocks in the spooler's
    // enumeration and freezes the whole window, so check before anything else.
    // The names are the cheap query; an error gives an empty list.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        avisar(AVISO_SIN_IMPRESORA);
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialogo(printer.get(), _ventana);
    if (dialogo.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
#else
    avisar(AVISO_SIN_IMPRESION);
    return nullptr;
#endif
}

QPrinter *TrabajoImpresion::empezar_con(std::unique_ptr<QPrinter> printer)
{
    if (_imprimiendo || !printer)
        return nullptr;
    _imprimiendo = true;
    _printer_activo = std::move(printer);
    emit trabajo_empezado();
    return _printer_activo.get();
}

bool TrabajoImpresion::_empezar(QWebEngineView *vista, const std::function<bool()> &imprimible)
{
    // A request while the dialog is open would stack a second dialog whose job
    // the first one's answer would then overwrite.
    if (!libre() || !vista)
        return false;
    const QPointer<QWebEngineView> guardada(vista);
    std::unique_ptr<QPrinter> printer;
    _eligiendo_impresora = true;
    if (!imprimible()) {
        avisar(AVISO_PAGINA_CAIDA_IMPRESION);
    } else {
        printer = _pedir_impresora();
        // The renderer may have died while the user chose, whether or not
        // the page has been reloaded or replaced since: what the user chose
        // to print is gone.
        if (printer && guardada && !imprimible()) {
            printer.reset();
            avisar(AVISO_PAGINA_CAIDA_IMPRESION);
        }
    }
    _eligiendo_impresora = false;
    // The dialog's event loop may have closed the tab.
    if (!printer || !guardada)
        return false;

    _vista = vista;
    // A view destroyed while the engine works for it never reports the end:
    // without this the launcher would refuse to print for the rest of the run.
    // The view is half destroyed by then: forget it before the end of the job
    // is handled, so nothing reads it again.
    _vigia = connect(vista, &QObject::destroyed, this, [this] {
        _vista = nullptr;
        terminar();
    });
    empezar_con(std::move(printer));
    emit retiene(vista);
    // Laid out on white paper until the engine has the page (see _soltar_vista).
    _papel = qobject_cast<PaginaTalvora *>(vista->page());
    if (_papel)
        _papel->_poner_papel();
    return true;
}

bool TrabajoImpresion::imprime(const QWebEngineView *vista) const
{
    return vista && vista == _vista;
}

void TrabajoImpresion::_soltar_vista()
{
    if (_papel)
        _papel->_quitar_papel();
    _papel = nullptr;
    disconnect(_vigia);
    const QPointer<QWebEngineView> vista = _vista;
    _vista = nullptr;
    if (vista)
        emit suelta(vista);
}

void TrabajoImpresion::imprimir_vista(QWebEngineView *vista, const std::function<bool()> &imprimible)
{
    if (!_empezar(vista, imprimible))
        return;
    // Ends with the view's printFinished, which the caller hands to terminar().
    vista->print(_printer_activo.get());
}

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void TrabajoImpresion::imprimir_marco(QWebEngineView *vista, const QWebEngineFrame &frame,
                                      const std::function<bool()> &imprimible)
{
    if (!_empezar(vista, imprimible))
        return;
    // The view is let go as soon as the frame's bytes are in; the job ends
    // once they are drawn.
    _pdf->imprimir_marco(frame, _printer_activo.get());
}

#endif

bool TrabajoImpresion::empezar_vista_previa(QWebEngineView *vista, const std::function<bool()> &imprimible)
{
    if (!libre() || !vista)
        return false;
    if (!imprimible()) {
        avisar(AVISO_PAGINA_CAIDA_IMPRESION);
        return false;
    }
    // The same check as before the dialog: the engine is asked nothing on a
    // machine without printers.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        avisar(AVISO_SIN_IMPRESORA);
        return false;
    }
    _en_vista_previa = true;
    emit retiene(vista);
    return true;
}

bool TrabajoImpresion::imprimir_vista_previa(const QByteArray &datos, std::unique_ptr<QPrinter> printer,
                                             const std::function<bool()> &imprimible)
{
    if (!_en_vista_previa || _imprimiendo || !printer)
        return false;
    if (!imprimible()) {
        avisar(AVISO_PAGINA_CAIDA_IMPRESION);
        return false;
    }
    _en_vista_previa = false;
    empezar_con(std::move(printer));
    _pdf->imprimir_datos_pdf(datos, _printer_activo.get());
    return true;
}

void TrabajoImpresion::soltar_vista_previa(QWebEngineView *vista)
{
    if (vista)
        emit suelta(vista);
}

void TrabajoImpresion::terminar()
{
    _soltar_vista();
    const bool habia_trabajo = _imprimiendo;
    _imprimiendo = false;
    _printer_activo.reset();
    _pdf->cancelar();
    if (habia_trabajo)
        emit trabajo_terminado();
}

} // namespace lanzador
