#include "integracion/impresion.h"

#include "integracion/vista_previa.h"

#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <utility>

namespace lanzador {

Impresion::Impresion(QWidget *ventana, RelojMs reloj)
    : QObject(ventana)
    , _regla(new ReglaImpresion(std::move(reloj), this))
    , _trabajo(new TrabajoImpresion(ventana, this))
    , _ventana(ventana)
{
}

void Impresion::vigilar(QWebEngineView *vista)
{
    _regla->vigilar(vista);
    // The print dialog runs an event loop of its own: open it once the
    // engine's signal has returned.
    const QPointer<QWebEngineView> guardada(vista);
    connect(vista, &QWebEngineView::printRequested, this, [this, guardada] {
        QTimer::singleShot(0, this, [this, guardada] {
            if (guardada)
                _peticion(guardada, [this, guardada] { imprimir(guardada); });
        });
    });
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(vista, &QWebEngineView::printRequestedByFrame, this, [this, guardada](const QWebEngineFrame &frame) {
        QTimer::singleShot(0, this, [this, guardada, frame] {
            if (guardada)
                _peticion(guardada, [this, guardada, frame] {
                    _trabajo->imprimir_marco(guardada, frame, _regla->imprimible(guardada));
                });
        });
    });
#endif
    connect(vista, &QWebEngineView::printFinished, _trabajo, &TrabajoImpresion::terminar);
    _anadir_vista_previa_al_menu(vista, [this, guardada] {
        if (guardada)
            vista_previa(guardada);
    });
}

void Impresion::imprimir(QWebEngineView *vista)
{
    if (vista && !_ocupada(vista))
        _trabajo->imprimir_vista(vista, _regla->imprimible(vista));
}

void Impresion::vista_previa(QWebEngineView *vista)
{
    if (!vista || _ocupada(vista))
        return;
    const std::function<bool()> imprimible = _regla->imprimible(vista);
    if (!_trabajo->empezar_vista_previa(vista, imprimible))
        return;
    // Opened, not run: the window's loop goes on under it, and it ends in
    // its own signals.
    auto *dialogo = new VistaPrevia(vista, QPrinterInfo::availablePrinterNames(),
                                    QPrinterInfo::defaultPrinterName(), _ventana);
    const QPointer<QWebEngineView> guardada(vista);
    connect(dialogo, &VistaPrevia::imprimir, _trabajo,
            [this, imprimible](const QByteArray &datos, const QString &impresora, const QPageLayout &disposicion) {
                // The sheets are the pages shown, as the preview lays them out.
                auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                printer->setPrinterName(impresora);
                _hoja_entera(printer.get(), disposicion);
                _trabajo->imprimir_vista_previa(datos, std::move(printer), imprimible);
            });
    connect(dialogo, &QDialog::finished, _trabajo, &TrabajoImpresion::cerrar_vista_previa);
    connect(dialogo, &VistaPrevia::sin_pedidos, _trabajo, [this, dialogo, guardada] {
        dialogo->deleteLater();
        _trabajo->soltar_vista_previa(guardada);
    });
    dialogo->open();
}

bool Impresion::_ocupada(const QWebEngineView *vista)
{
    if (_trabajo->libre())
        return false;
    if (_trabajo->en_vista_previa() || (_trabajo->imprimiendo() && !_trabajo->imprime(vista)))
        _avisar(AVISO_IMPRESION_OCUPADA, DURACION_AVISO_IMPRESION_OCUPADA_MS);
    return true;
}

void Impresion::_peticion(QWebEngineView *vista, const std::function<void()> &imprimir)
{
    if (!_regla->vigila(vista))
        return;
    // One action of the user, one request: a page that asks in a loop gets
    // a single dialog out of a click.
    const bool del_usuario = _regla->tomar_gesto(vista);
    // Not taken while another job runs, but the window says so to whoever
    // asked from another tab.
    if (_ocupada(vista))
        return;
    if (!del_usuario) {
        switch (_regla->turno(vista)) {
        case Turno::Tomada:
            break;
        case Turno::Rechazada:
            _avisar(AVISO_IMPRESION_RECHAZADA, DURACION_AVISO_IMPRESION_RECHAZADA_MS);
            return;
        case Turno::Ignorada:
            return;
        }
    }
    const QPointer<QWebEngineView> guardada(vista);
    imprimir();
    // Answered, whatever the answer: the warning, the dialog cancelled or a
    // printer chosen. The dialog's event loop may have closed the tab.
    if (!del_usuario && guardada)
        _regla->respondida(guardada);
}

void Impresion::_avisar(const QString &texto, int duracion_ms)
{
    emit aviso(texto, duracion_ms);
}

} // namespace lanzador
