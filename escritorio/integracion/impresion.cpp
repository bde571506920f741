#include "integracion/impresion.h"

#include "arranque/escritura.h"
#include "arranque/globales.h"
#include "arranque/registro.h"
#include "plataforma/plataforma.h"

#include <QChildEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QtPrintSupport/qtprintsupportglobal.h>

#if QT_CONFIG(printdialog)
#include <QPrintDialog>
#endif
#if defined(QT_PDF_LIB)
#include <QPdfDocument>
#endif

#include <algorithm>
#include <cmath>

namespace lanzador {

QString _aviso_con_detalle(const QString &aviso, const QString &detalle)
{
    return aviso + QStringLiteral("\n\n") + detalle;
}

QString _ruta_temporal_impresion()
{
    return QDir(QDir::tempPath()).filePath(NOMBRE_TEMPORAL_IMPRESION);
}

QSize _tamano_pixeles(const QSizeF &puntos, int ppp)
{
    // Truncated, not rounded: 595.28 x 841.89 points give 2480 x 3507 at 300 dpi.
    const auto lado = [ppp](qreal medida) {
        return std::max(1, static_cast<int>(std::trunc(medida / 72.0 * ppp)));
    };
    return QSize(lado(puntos.width()), lado(puntos.height()));
}

QRectF _rectangulo_ajustado(const QSize &imagen, const QRectF &area)
{
    const qreal escala = std::min(area.width() / imagen.width(), area.height() / imagen.height());
    const qreal ancho = imagen.width() * escala;
    const qreal alto = imagen.height() * escala;
    return QRectF(area.x() + (area.width() - ancho) / 2, area.y() + (area.height() - alto) / 2, ancho, alto);
}

Impresion::Impresion(QWidget *ventana)
    : QObject(ventana)
    , _ventana(ventana)
{
}

Impresion::~Impresion() = default;

void Impresion::vigilar(QWebEngineView *vista)
{
    // The print dialog runs an event loop of its own: open it once the
    // engine's signal has returned.
    const QPointer<QWebEngineView> guardada(vista);
    connect(vista, &QWebEngineView::printRequested, this, [this, guardada] {
        QTimer::singleShot(0, this, [this, guardada] {
            if (guardada)
                _peticion(guardada, [this, guardada] { _imprimir_vista(guardada); });
        });
    });
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(vista, &QWebEngineView::printRequestedByFrame, this, [this, guardada](const QWebEngineFrame &frame) {
        QTimer::singleShot(0, this, [this, guardada, frame] {
            if (guardada)
                _peticion(guardada, [this, guardada, frame] { _imprimir_vista(guardada, frame); });
        });
    });
#endif
    connect(vista, &QWebEngineView::printFinished, this, &Impresion::_impresion_finalizada);

    // The engine does not say whether a request follows the user's action,
    // so the job sees the user's clicks and keys itself: in the widget that
    // shows the page, which the view makes anew with each renderer.
    const QWebEngineView *clave = vista;
    _pestanas.insert(clave, Pestana());
    vista->installEventFilter(this);
    for (QObject *hijo : vista->children())
        if (hijo->isWidgetType())
            hijo->installEventFilter(this);
    // The view follows whatever page it holds, the fresh page after a crash too.
    connect(vista, &QWebEngineView::renderProcessTerminated, this, [this, clave] {
        const auto pestana = _pestanas.find(clave);
        if (pestana != _pestanas.end()) {
            pestana->caida = true;
            ++pestana->caidas;
        }
    });
    connect(vista, &QWebEngineView::loadStarted, this, [this, clave] {
        const auto pestana = _pestanas.find(clave);
        if (pestana != _pestanas.end()) {
            pestana->caida = false;
            pestana->cargada = true;
        }
    });
    connect(vista, &QObject::destroyed, this, [this, clave] { _pestanas.remove(clave); });
}

bool Impresion::eventFilter(QObject *objeto, QEvent *evento)
{
    switch (evento->type()) {
    case QEvent::ChildAdded:
        if (auto *vista = qobject_cast<QWebEngineView *>(objeto); vista && _pestanas.contains(vista)) {
            QObject *hijo = static_cast<QChildEvent *>(evento)->child();
            if (hijo->isWidgetType())
                hijo->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (objeto->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(objeto);
            auto *vista = qobject_cast<QWebEngineView *>(widget->parentWidget());
            if (vista && vista->focusProxy() == widget) {
                const auto pestana = _pestanas.find(vista);
                if (pestana != _pestanas.end()) {
                    pestana->con_gesto = true;
                    pestana->gesto = reloj();
                }
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(objeto, evento);
}

void Impresion::_peticion(QWebEngineView *vista, const std::function<void()> &imprimir)
{
    const auto pestana = _pestanas.find(vista);
    if (pestana == _pestanas.end())
        return;
    const qint64 ahora = reloj();
    // One action of the user, one request: a page that asks in a loop gets
    // a single dialog out of a click.
    const bool del_usuario = pestana->con_gesto && ahora - pestana->gesto <= GESTO_RECIENTE_MS;
    pestana->con_gesto = false;
    if (_imprimiendo || _eligiendo_impresora) {
        // Not taken while another job runs, but the window says so to
        // whoever asked from another tab.
        if (_imprimiendo && vista != _vista)
            emit ocupada();
        return;
    }
    if (!del_usuario) {
        // The turns are the document's: a page's reloads of its own address,
        // and its changes of address without a load, keep them; a document
        // loaded from another address starts anew.
        const QUrl direccion = vista->url().adjusted(QUrl::RemoveFragment);
        if (pestana->cargada && direccion != pestana->direccion)
            pestana->turnos = TurnosImpresion();
        pestana->cargada = false;
        pestana->direccion = direccion;
        switch (pestana->turnos.pedida(ahora)) {
        case Turno::Tomada:
            break;
        case Turno::Rechazada:
            qCWarning(registro_cat).noquote() << "Impresion rechazada: la pagina la pide una y otra vez:"
                                              << _direccion_para_registro(vista->url());
            emit rechazada();
            return;
        case Turno::Ignorada:
            return;
        }
    }
    const QPointer<QWebEngineView> guardada(vista);
    imprimir();
    // Answered, whatever the answer: the warning, the dialog cancelled or a
    // printer chosen. The dialog's event loop may have closed the tab.
    if (del_usuario || !guardada)
        return;
    const auto despues = _pestanas.find(guardada.data());
    if (despues != _pestanas.end())
        despues->turnos.respondida(reloj());
}

bool Impresion::_pagina_caida(const QWebEngineView *vista) const
{
    const auto pestana = _pestanas.constFind(vista);
    return pestana != _pestanas.constEnd() && pestana->caida;
}

void Impresion::_aviso(const QString &texto)
{
    qCWarning(registro_cat).noquote() << "Impresion fallida:" << texto;
    QMessageBox::warning(_ventana, TITULO, texto);
}

std::unique_ptr<QPrinter> Impresion::_pedir_impresora()
{
#if QT_CONFIG(printdialog)
    // With no printer installed the engine's printing blocks in the spooler's
    // enumeration and freezes the whole window, so check before anything else.
    // The names are the cheap query; an error gives an empty list.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        _aviso(AVISO_SIN_IMPRESORA);
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialogo(printer.get(), _ventana);
    if (dialogo.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
#else
    _aviso(AVISO_SIN_IMPRESION);
    return nullptr;
#endif
}

QPrinter *Impresion::empezar_con(std::unique_ptr<QPrinter> printer)
{
    if (_imprimiendo || !printer)
        return nullptr;
    _imprimiendo = true;
    _printer_activo = std::move(printer);
    ++_trabajo;
    emit trabajo_empezado();
    return _printer_activo.get();
}

// Takes the request when the job is idle and the user picks a printer;
// answers whether the job has begun.
bool Impresion::_empezar(QWebEngineView *vista)
{
    // A request while the dialog is open would stack a second dialog whose job
    // the first one's answer would then overwrite.
    if (_imprimiendo || _eligiendo_impresora || !vista)
        return false;
    const QPointer<QWebEngineView> guardada(vista);
    std::unique_ptr<QPrinter> printer;
    _eligiendo_impresora = true;
    if (_pagina_caida(vista)) {
        _aviso(AVISO_PAGINA_CAIDA_IMPRESION);
    } else {
        const quint64 caidas = _pestanas.value(vista).caidas;
        const QPointer<QWebEnginePage> pagina = vista->page();
        printer = _pedir_impresora();
        // The renderer may have died while the user chose, whether or not
        // the page has been reloaded or replaced since: what the user chose
        // to print is gone.
        if (printer && guardada
            && (_pagina_caida(guardada) || _pestanas.value(guardada).caidas != caidas || guardada->page() != pagina)) {
            printer.reset();
            _aviso(AVISO_PAGINA_CAIDA_IMPRESION);
        }
    }
    _eligiendo_impresora = false;
    // The dialog's event loop may have closed the tab.
    if (!printer || !guardada)
        return false;

    _vista = vista;
    _vista_retirada = false;
    // The page goes with its view, except while the engine prints it: then
    // it stays with the job, and a view destroyed outright leaves it here
    // until the window goes.
    _pagina = vista->page();
    if (_pagina && _pagina->parent() == vista)
        _pagina->setParent(this);
    // A view destroyed while the engine works for it never reports the end:
    // without this the launcher would refuse to print for the rest of the run.
    // The view is half destroyed by then: forget it before the end of the job
    // is handled, so nothing reads or deletes it again.
    _vigia = connect(vista, &QObject::destroyed, this, [this] {
        _vista = nullptr;
        _impresion_finalizada(false);
    });
    empezar_con(std::move(printer));
    return true;
}

bool Impresion::imprime(const QWebEngineView *vista) const
{
    return vista && vista == _vista;
}

bool Impresion::retener_vista(QWebEngineView *vista)
{
    if (!vista || vista != _vista)
        return false;
    _vista_retirada = true;
    return true;
}

// The engine is done with the view of the job: a view whose tab went
// meanwhile goes now, with its page; a view still open takes its page back.
void Impresion::_soltar_vista()
{
    disconnect(_vigia);
    const QPointer<QWebEngineView> vista = _vista;
    const QPointer<QWebEnginePage> pagina = _pagina;
    const bool retirada = _vista_retirada;
    _vista = nullptr;
    _pagina = nullptr;
    _vista_retirada = false;
    if (!vista)
        return;
    if (pagina && pagina->parent() == this)
        pagina->setParent(vista);
    if (retirada)
        vista->deleteLater();
}

void Impresion::_imprimir_vista(QWebEngineView *vista)
{
    if (!_empezar(vista))
        return;
    // Ends with the view's printFinished, which clears the state.
    vista->print(_printer_activo.get());
}

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)

void Impresion::_imprimir_vista(QWebEngineView *vista, const QWebEngineFrame &frame)
{
    if (!_empezar(vista))
        return;
    _frame_activo = frame;
    if (!frame.isValid()) {
        _impresion_finalizada(false);
        _aviso(_aviso_con_detalle(AVISO_PREPARAR_IMPRESION,
                                  QStringLiteral("El marco que pidio la impresion ya no existe.")));
        return;
    }
    const quint64 trabajo = _trabajo;
    const QPointer<Impresion> impresion(this);
    // printToPdf is not const: ask through the frame the job holds.
    _frame_activo->printToPdf([impresion, trabajo](const QByteArray &datos) {
        if (!impresion)
            return;
        // Drawing and any warning happen once the engine's callback has
        // returned; a job released meanwhile (its tab closed) takes nothing.
        QTimer::singleShot(0, impresion, [impresion, trabajo, datos] {
            if (!impresion || !impresion->_imprimiendo || impresion->_trabajo != trabajo
                || !impresion->_frame_activo)
                return;
            impresion->_frame_rasterizado(datos, impresion->_printer_activo.get());
        });
    });
}

void Impresion::_frame_rasterizado(const QByteArray &datos, QPrinter *printer)
{
    _frame_activo.reset();
    // From here on the job owns its bytes and no longer needs the tab.
    _soltar_vista();
    if (datos.isEmpty()) {
        _impresion_finalizada(false);
        _aviso(AVISO_SIN_DOCUMENTO);
        return;
    }
    imprimir_datos_pdf(datos, printer);
}

#endif

void Impresion::imprimir_datos_pdf(const QByteArray &datos, QPrinter *printer)
{
#if defined(QT_PDF_LIB)
    const QString ruta = _ruta_temporal_impresion();
    QPainter painter;
    QString fallo;   // what went wrong in the steps below, for the warning

    // The document lives inside this block: it keeps its file open, and an
    // open file cannot be deleted on Windows.
    [&] {
        if (!_escribir_sin_seguir_enlaces(ruta, datos, &fallo))
            return;
        QPdfDocument documento;
        documento.load(ruta);   // a file that does not load has no pages
        const int paginas = documento.pageCount();
        if (paginas <= 0) {
            _aviso(AVISO_DOCUMENTO_VACIO);
            return;
        }
        if (!printer || !painter.begin(printer)) {
            _aviso(AVISO_SIN_ACCESO_IMPRESORA);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < paginas; ++i) {
            // The sheet comes before the checks: a page skipped below still
            // leaves its empty sheet, so sheets and pages stay one to one.
            if (i > 0 && !printer->newPage()) {
                fallo = QStringLiteral("La impresora no ha aceptado la hoja %1.").arg(i + 1);
                return;
            }
            const QSizeF puntos = documento.pagePointSize(i);
            if (puntos.width() <= 0 || puntos.height() <= 0)
                continue;
            const QSize pixeles = _tamano_pixeles(puntos);
            // One page image at a time: about 34 MB for a letter page.
            const QImage imagen = documento.render(i, pixeles);
            if (imagen.isNull())
                continue;
            painter.drawImage(_rectangulo_ajustado(pixeles, QRectF(painter.viewport())), imagen);
        }
    }();

    // Shown while the job still holds the state, so requests meanwhile are ignored.
    if (!fallo.isEmpty())
        _aviso(_aviso_con_detalle(AVISO_FALLO_IMPRESION, fallo));
    if (painter.isActive())
        painter.end();
    QFile::remove(ruta);
    _impresion_finalizada(false);
#else
    Q_UNUSED(datos);
    Q_UNUSED(printer);
    _impresion_finalizada(false);
    _aviso(AVISO_SIN_PDF);
#endif
}

void Impresion::_impresion_finalizada(bool _ok)
{
    // Success or not, the end is the end: a failed page print shows nothing.
    Q_UNUSED(_ok);
    _soltar_vista();
    const bool habia_trabajo = _imprimiendo;
    _imprimiendo = false;
    _printer_activo.reset();
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    _frame_activo.reset();
#endif
    if (habia_trabajo)
        emit trabajo_terminado();
}

} // namespace lanzador
