/*
 * Shows the PDF the engine makes of a page, sheet by sheet, for a chosen printer and orientation.
 * Each change of either goes through _pedir, whose answer reaches _recibido; that loads the PDF
 * and has the preview widget repaint itself through _pintar. A request number and a pending flag
 * keep one request under way and drop outdated answers. Nothing is printed here: the button emits
 * the PDF with the printer's name and the layout it was made for. Free functions supply the
 * layout, the paper and the entry in the view's context menu.
 */
#include "integracion/vista_previa.h"

#include "integracion/pdf_en_impresora.h"
#include "ventana/pagina.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace lanzador {

namespace {

// Zooming in multiplies by this and zooming out divides by it, so one step each way returns to the
// same size.
constexpr qreal PASO_ZOOM_VISTA_PREVIA = 1.25;

} // namespace

QPageLayout _disposicion_vista_previa(const QPageSize &papel, QPageLayout::Orientation orientacion)
{
    const qreal m = MARGEN_VISTA_PREVIA_MM;
    return QPageLayout(papel, orientacion, QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

void _hoja_entera(QPrinter *printer, const QPageLayout &disposicion)
{
    // In this order: a new layout brings its margins back.
    printer->setPageLayout(disposicion);
    printer->setFullPage(true);
    // The PDF was made with the margins of this same layout, so its pages already contain them;
    // margins here as well would apply them twice.
    printer->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
}

QPageSize _papel_de(const QString &nombre)
{
    const QPageSize papel = QPrinterInfo::printerInfo(nombre).defaultPageSize();
    // A printer that reports no valid default paper, or a name no printer has, still gets a
    // layout, on A4.
    return papel.isValid() ? papel : QPageSize(QPageSize::A4);
}

void _anadir_vista_previa_al_menu(QWebEngineView *vista, std::function<void()> abrir)
{
    // The engine's own menu, built as it builds it, with the entry added
    // after "save page" where the menu has it, else at the end.
    vista->setContextMenuPolicy(Qt::CustomContextMenu);
    // `abrir` is kept in this connection and copied into each menu's entry, so it serves every
    // time the menu is opened.
    QObject::connect(vista, &QWidget::customContextMenuRequested, vista,
                     [vista, abrir = std::move(abrir)](const QPoint &punto) {
                         QMenu *menu = vista->createStandardContextMenu();
                         // The menu is made anew for each request and belongs to the caller. It
                         // deletes itself on closing and takes the entry, its child, with it.
                         menu->setAttribute(Qt::WA_DeleteOnClose, true);
                         auto *entrada = new QAction(MENU_VISTA_PREVIA, menu);
                         QObject::connect(entrada, &QAction::triggered, vista, abrir);
                         const QList<QAction *> acciones = menu->actions();
                         const auto guardar = acciones.indexOf(vista->pageAction(QWebEnginePage::SavePage));
                         // insertAction puts the entry before the action it is given, hence the
                         // +1. With "save page" at 1 of 3 actions, the entry goes before action 2.
                         // When it is the last one, or absent (-1), the entry goes to the end
                         // after a separator.
                         if (guardar >= 0 && guardar + 1 < acciones.size()) {
                             menu->insertAction(acciones.at(guardar + 1), entrada);
                         } else {
                             if (!acciones.isEmpty())
                                 menu->addSeparator();
                             menu->addAction(entrada);
                         }
                         menu->popup(vista->mapToGlobal(punto));
                     });
}

VistaPrevia::VistaPrevia(QWebEngineView *vista, const QStringList &impresoras, const QString &predeterminada,
                         QWidget *ventana)
    : QDialog(ventana)
    , _vista(vista)
    , _hojas(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    setWindowTitle(TITULO_VISTA_PREVIA);
    setWindowModality(Qt::WindowModal);

    // The preview's sheets only record what is painted: a PDF printer never
    // asks a real one what paper it takes.
    _hojas->setOutputFormat(QPrinter::PdfFormat);

    _impresoras = new QComboBox(this);
    _impresoras->addItems(impresoras);
    // indexOf gives -1 for a default printer that is not in the list; the first one is then
    // chosen.
    _impresoras->setCurrentIndex(std::max<qsizetype>(0, impresoras.indexOf(predeterminada)));
    _vertical = new QRadioButton(QStringLiteral("Vertical"), this);
    _horizontal = new QRadioButton(QStringLiteral("Horizontal"), this);
    _vertical->setChecked(true);
    auto *orientaciones = new QButtonGroup(this);
    orientaciones->addButton(_vertical);
    orientaciones->addButton(_horizontal);

    auto *alejar = new QPushButton(QStringLiteral("Alejar"), this);
    auto *acercar = new QPushButton(QStringLiteral("Acercar"), this);
    auto *completa = new QPushButton(QStringLiteral("Pagina completa"), this);
    auto *ancho = new QPushButton(QStringLiteral("Ancho de pagina"), this);
    _anterior = new QPushButton(QStringLiteral("Anterior"), this);
    _siguiente = new QPushButton(QStringLiteral("Siguiente"), this);
    _pagina = new QLabel(this);
    _aviso = new QLabel(this);
    _boton_imprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    _boton_imprimir->setDefault(true);
    _boton_imprimir->setEnabled(false);

    // The widget uses the printer without owning it, so `_hojas` must outlive it; the destructor
    // sees to that.
    _previa = new QPrintPreviewWidget(_hojas.get(), this);
    _previa->fitInView();

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Impresora:"), this));
    arriba->addWidget(_impresoras, 1);
    arriba->addSpacing(12);
    arriba->addWidget(new QLabel(QStringLiteral("Orientacion:"), this));
    arriba->addWidget(_vertical);
    arriba->addWidget(_horizontal);
    arriba->addSpacing(12);
    arriba->addWidget(alejar);
    arriba->addWidget(acercar);
    arriba->addWidget(completa);
    arriba->addWidget(ancho);

    auto *abajo = new QHBoxLayout;
    abajo->addWidget(_anterior);
    abajo->addWidget(_pagina);
    abajo->addWidget(_siguiente);
    abajo->addSpacing(12);
    abajo->addWidget(_aviso, 1);
    abajo->addWidget(_boton_imprimir);
    abajo->addWidget(cerrar);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(_previa, 1);
    todo->addLayout(abajo);

    if (ventana)
        resize(std::max(640, ventana->width() * 4 / 5), std::max(480, ventana->height() * 4 / 5));
    else
        resize(900, 700);

    // Connected only after the controls have their first values, so setting them up asks the
    // engine for nothing; the call to _pedir at the end makes the first request.
    connect(_previa, &QPrintPreviewWidget::paintRequested, this, &VistaPrevia::_pintar);
    connect(_previa, &QPrintPreviewWidget::previewChanged, this, &VistaPrevia::_pagina_mostrada);
    connect(_impresoras, &QComboBox::currentIndexChanged, this, &VistaPrevia::_pedir);
    // One of the two buttons is enough: they exclude each other, so any change of orientation
    // toggles this one once. Connecting both would ask twice.
    connect(_horizontal, &QRadioButton::toggled, this, &VistaPrevia::_pedir);
    connect(alejar, &QPushButton::clicked, _previa, [this] { _previa->zoomOut(PASO_ZOOM_VISTA_PREVIA); });
    connect(acercar, &QPushButton::clicked, _previa, [this] { _previa->zoomIn(PASO_ZOOM_VISTA_PREVIA); });
    connect(completa, &QPushButton::clicked, _previa, &QPrintPreviewWidget::fitInView);
    connect(ancho, &QPushButton::clicked, _previa, &QPrintPreviewWidget::fitToWidth);
    // The widget says nothing of a page it was told to show.
    connect(_anterior, &QPushButton::clicked, _previa, [this] {
        _previa->setCurrentPage(_previa->currentPage() - 1);
        _pagina_mostrada();
    });
    connect(_siguiente, &QPushButton::clicked, _previa, [this] {
        _previa->setCurrentPage(_previa->currentPage() + 1);
        _pagina_mostrada();
    });
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_boton_imprimir, &QPushButton::clicked, this, [this] {
        // Off the screen first: the drawing holds the window until the last sheet.
        hide();
        // The stored PDF goes out with the layout it was made for. The button is disabled from
        // each change until its answer has been loaded, so both match the controls. accept() comes
        // last, so _al_cerrar runs after the signal has been emitted.
        emit imprimir(_datos, _impresoras->currentText(), _disposicion_mostrada);
        accept();
    });
    connect(this, &QDialog::finished, this, &VistaPrevia::_al_cerrar);

    _pagina_mostrada();
    _pedir();
}

VistaPrevia::~VistaPrevia()
{
    // The widget paints on the sheets to its last moment: it goes first.
    delete _previa;
    // The document reads from `_fuente`, so it is closed while the buffer still exists.
    _documento.close();
}

QPageLayout VistaPrevia::_disposicion() const
{
    return _disposicion_vista_previa(_papel_de(_impresoras->currentText()),
                                     _horizontal->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void VistaPrevia::_pedir()
{
    // From here on the PDF shown no longer matches the controls; _recibido enables the button
    // again once the new one has pages.
    _boton_imprimir->setEnabled(false);
    if (!_vista || !_vista->page()) {
        _estado(AVISO_SIN_DOCUMENTO);
        return;
    }
    _estado(VISTA_PREVIA_PREPARANDO);
    // The number tells a current answer from an outdated one. With request 1 under way, a change
    // of printer takes 2 and one of orientation takes 3, and both return below. When answer 1
    // arrives, 1 is not 3, so _pedir runs again as 4 with the controls as they are then; 2 and 3
    // never reach the engine.
    const quint64 pedido = ++_pedido;
    // One request at a time: the engine answers a second one, while the
    // first is under way, with nothing. The one under way is answered, and
    // its answer dropped, first.
    if (_pendiente)
        return;
    _pendiente = true;
    const QPageLayout disposicion = _disposicion();
    // The answer may come after the dialog is gone; the guarded pointer then reads as null and the
    // answer is dropped.
    const QPointer<VistaPrevia> yo(this);
    const auto respuesta = [yo, pedido, disposicion](const QByteArray &datos) {
        if (!yo)
            return;
        // Out of the engine's callback before anything is painted or said.
        QTimer::singleShot(0, yo, [yo, pedido, disposicion, datos] {
            if (!yo)
                return;
            // Cleared before the cases below, since the repeated _pedir would otherwise return
            // without asking.
            yo->_pendiente = false;
            // A dialog closed while waiting shows nothing more, but it must still say that no
            // answer is due; _al_cerrar left that to this point.
            if (yo->_cerrada) {
                emit yo->sin_pedidos();
            } else if (pedido != yo->_pedido) {
                yo->_pedir();
            } else {
                // The layout travels with its own answer, so the sheets take the one this PDF was
                // made for.
                yo->_disposicion_mostrada = disposicion;
                yo->_recibido(datos);
            }
        });
    };
    // The engine lays the page out again for each paper and orientation;
    // the launcher's page waits for the answer whatever becomes of its tab.
    if (auto *pagina = qobject_cast<PaginaTalvora *>(_vista->page()))
        pagina->_pdf(respuesta, disposicion);
    else
        _vista->page()->printToPdf(respuesta, disposicion);
}

void VistaPrevia::_recibido(const QByteArray &datos)
{
    // The order matters: the document lets go of the buffer first, and QBuffer ignores setData
    // while it is open.
    _documento.close();
    _fuente.close();
    _datos = datos;
    _fuente.setData(_datos);
    if (!_datos.isEmpty() && _fuente.open(QIODevice::ReadOnly))
        _documento.load(&_fuente);
    const int paginas = _documento.pageCount();
    _hoja_entera(_hojas.get(), _disposicion_mostrada);
    // Repaints through _pintar, so the document and the sheets' layout must be ready by now. It
    // also runs when there are no pages, to clear the sheets of the previous PDF.
    _previa->updatePreview();
    if (paginas <= 0) {
        // Tells an engine that answered with no bytes from a PDF that came but gave no pages.
        _estado(_datos.isEmpty() ? AVISO_SIN_DOCUMENTO : AVISO_DOCUMENTO_VACIO);
        return;
    }
    _estado(QString());
    _boton_imprimir->setEnabled(true);
    emit mostrada(paginas);
}

void VistaPrevia::_pintar(QPrinter *printer)
{
    const int paginas = _documento.pageCount();
    if (paginas <= 0)
        return;
    QPainter painter;
    if (!painter.begin(printer))
        return;
    // The image has the pixels of PPP_VISTA_PREVIA, not those of the sheet, so drawing it may
    // scale it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < paginas; ++i) {
        // As on paper: a sheet for every page, even one that cannot be drawn.
        if (i > 0)
            printer->newPage();
        const QSizeF puntos = _documento.pagePointSize(i);
        if (puntos.width() <= 0 || puntos.height() <= 0)
            continue;
        const QSize pixeles = _tamano_pixeles(puntos, PPP_VISTA_PREVIA);
        const QImage imagen = _documento.render(i, pixeles);
        if (!imagen.isNull())
            painter.drawImage(_rectangulo_ajustado(pixeles, QRectF(painter.viewport())), imagen);
    }
    painter.end();
}

void VistaPrevia::_pagina_mostrada()
{
    const int total = _previa->pageCount();
    // The widget counts pages from 1. With none, the label reads 0 of 0 and both buttons are off;
    // on page 3 of 3 only the previous one is on.
    const int actual = total > 0 ? _previa->currentPage() : 0;
    _pagina->setText(QStringLiteral("Pagina %1 de %2").arg(actual).arg(total));
    _anterior->setEnabled(actual > 1);
    _siguiente->setEnabled(actual < total);
}

void VistaPrevia::_estado(const QString &texto)
{
    _aviso->setText(texto);
}

void VistaPrevia::_al_cerrar()
{
    _cerrada = true;
    // With an answer still due, the signal waits until that answer arrives and finds `_cerrada`
    // set.
    if (!_pendiente)
        emit sin_pedidos();
}

} // namespace lanzador
