#pragma once

// The print preview of a tab: the engine lays the page out as a PDF for the
// chosen printer's page size and orientation, and the dialog shows that PDF,
// page by page. What the user then prints is that same PDF (PdfEnImpresora),
// so the sheets are the pages that were on screen.

#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPushButton;
class QRadioButton;
class QWebEngineView;

namespace lanzador {

inline const QString TITULO_VISTA_PREVIA = QStringLiteral("Vista previa de impresion");
// The entry of every tab's context menu.
inline const QString MENU_VISTA_PREVIA = QStringLiteral("Vista previa de impresion...");
inline const QString VISTA_PREVIA_PREPARANDO = QStringLiteral("Preparando la vista previa...");
// Pages are shown at this resolution: the preview keeps every page's image,
// and this is sharp enough on screen up to twice the page's size.
constexpr int PPP_VISTA_PREVIA = 150;
// The engine's margins round the page, as a browser's print has them.
constexpr qreal MARGEN_VISTA_PREVIA_MM = 10;

// The page layout asked of the engine for a printer's paper and an orientation.
QPageLayout _disposicion_vista_previa(const QPageSize &papel, QPageLayout::Orientation orientacion);
// Lays the printer's sheets out for pages of `disposicion` that carry their
// margins in them: the whole paper is painted, with no margin of the
// printer's own round it (which would shrink every page into it).
void _hoja_entera(QPrinter *printer, const QPageLayout &disposicion);
// The paper of the printer `nombre`, A4 when it says none.
QPageSize _papel_de(const QString &nombre);

// Adds MENU_VISTA_PREVIA to the engine's own context menu of the view,
// which otherwise stays as the engine makes it; choosing it calls `abrir`.
void _anadir_vista_previa_al_menu(QWebEngineView *vista, std::function<void()> abrir);

class VistaPrevia : public QDialog
{
    Q_OBJECT

public:
    // A preview of the page of `vista` on one of `impresoras`, `predeterminada`
    // chosen first; modal over `ventana` once opened. The view must live
    // until `sin_pedidos`.
    VistaPrevia(QWebEngineView *vista, const QStringList &impresoras, const QString &predeterminada,
                QWidget *ventana);
    ~VistaPrevia() override;

Q_SIGNALS:
    // The pages for the printer and orientation chosen now are on screen.
    void mostrada(int paginas);
    // The user prints what is shown: these bytes, on the printer `impresora`,
    // its sheets laid out as `disposicion`. The dialog closes after it.
    void imprimir(const QByteArray &datos, const QString &impresora, const QPageLayout &disposicion);
    // Closed, and the engine has answered every request of the preview:
    // nothing more is asked of the view.
    void sin_pedidos();

private:
    void _pedir();
    void _recibido(const QByteArray &datos);
    void _pintar(QPrinter *printer);
    void _pagina_mostrada();
    void _estado(const QString &texto);
    void _al_cerrar();
    QPageLayout _disposicion() const;

    QPointer<QWebEngineView> _vista;
    QComboBox *_impresoras = nullptr;
    QRadioButton *_vertical = nullptr;
    QRadioButton *_horizontal = nullptr;
    QLabel *_aviso = nullptr;
    QLabel *_pagina = nullptr;
    QPushButton *_anterior = nullptr;
    QPushButton *_siguiente = nullptr;
    QPushButton *_boton_imprimir = nullptr;
    // Painted on, never printed: the preview's own sheets, laid out as the
    // PDF shown. Outlives the widget, which does not own it.
    std::unique_ptr<QPrinter> _hojas;
    QPrintPreviewWidget *_previa = nullptr;

    QByteArray _datos;      // the PDF on screen
    QBuffer _fuente;        // read by the document while it is open
    QPdfDocument _documento;
    QPageLayout _disposicion_mostrada;
    quint64 _pedido = 0;        // drops the answers of requests made before the last
    bool _pendiente = false;    // a request the engine has not answered yet
    bool _cerrada = false;
};

} // namespace lanzador
