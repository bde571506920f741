/*
 * Checks printing from the page's request down to the finished PDF. The window tests load a page
 * from the environment's server, ask for a print by script, click, key or direct call, answer the
 * dialog through a watcher, and look for the page's colours in what the CUPS test printer
 * delivers. The others call the size helpers or feed PDF bytes straight to a TrabajoImpresion.
 * Watchers have to be set before the request, because dialogs and message boxes are modal and hold
 * up the code that opened them. The printer list is shared by all tests, so cleanup restores the
 * printer that one of them removes.
 */
#include "arranque/globales.h"
#include "integracion/impresion.h"
#include "integracion/turnos_impresion.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"
#include "util/teclas.h"
#include "ventana/avisos.h"
#include "ventana/navegador.h"
#include "ventana/pagina.h"
#include "ventana/tema.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPdfDocument>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebEngineProfile>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <memory>

#include <signal.h>

using namespace lanzador;
using namespace lanzador::pruebas;

// The data tables carry lists of PaginaPrueba, and a QTest column can hold a type only if the
// meta-type system knows it.
Q_DECLARE_METATYPE(lanzador::pruebas::PaginaPrueba)

namespace {

// A page whose printout is easy to recognise: a block of one colour, which
// the engine prints although it is a background.
QString _pagina_de_color(const QString &titulo, const QString &color, const QString &extra = QString())
{
    // The three texts go in with one call to arg, so a %1 or %2 inside a title or the extra markup
    // would not be taken for a placeholder.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>* { print-color-adjust: exact; -webkit-print-color-adjust: exact; }"
                          "body { margin: 0; } #bloque { width: 500px; height: 400px; background: %2; }"
                          "</style></head><body><div id=\"bloque\"></div>%3</body></html>")
        .arg(titulo, color, extra);
}

// Pixels of an image close to a pure colour.
int _pixeles_de(const QImage &imagen, QColor color)
{
    // Each channel may be up to 49 away from the wanted one, which leaves room for colour
    // conversion and smoothed edges. For pure blue, (40, 40, 210) counts and (60, 0, 255) does
    // not; white is far off in two channels. A null image has no rows and gives 0.
    int cuantos = 0;
    for (int y = 0; y < imagen.height(); ++y) {
        for (int x = 0; x < imagen.width(); ++x) {
            const QColor c = imagen.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 50 && qAbs(c.green() - color.green()) < 50
                && qAbs(c.blue() - color.blue()) < 50)
                ++cuantos;
        }
    }
    return cuantos;
}

// The watcher that fills it dies with it.
struct AvisoVisto : QObject {
    // Stays false until a message box has been recorded; the fields below hold just their defaults
    // until then.
    bool visto = false;
    QString titulo;
    QString texto;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    // Compared by address, to prove which window the box belongs to.
    QWidget *padre = nullptr;
    bool imprimiendo = false;   // the window's state while the box was open
};

// Records the first message box and the window's print state at that moment,
// then closes the box.
void _anotar_aviso(const TrabajoImpresion *trabajo, AvisoVisto *destino)
{
    // The function runs after _anotar_aviso has returned, so it copies the two pointers;
    // references to the parameters would dangle. Returning false keeps the watch on for a later
    // modal, and true ends it. The job has to outlive the watch, as its state is read from inside.
    al_aparecer_modal(destino, [=](QWidget *modal) {
        auto *caja = qobject_cast<QMessageBox *>(modal);
        if (!caja)
            return false;
        destino->visto = true;
        destino->titulo = caja->windowTitle();
        destino->texto = caja->text();
        destino->icono = caja->icon();
        destino->padre = caja->parentWidget();
        // Read while the box is still open: once it is closed, the job can go on to its end and
        // the state changes.
        destino->imprimiendo = trabajo->imprimiendo();
        // A box without a default button is rejected, so that it cannot stay open and hold up the
        // test.
        caja->defaultButton() ? caja->defaultButton()->click() : caja->reject();
        return true;
    });
}

// Ownership passes to the job through empezar_con, which gives back a plain pointer for the test
// to use.
std::unique_ptr<QPrinter> _impresora_cups()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(IMPRESORA_PRUEBA);
    return printer;
}

// Prints into a PDF file without going through CUPS. A path inside a folder that does not exist
// gives a printer on which QPainter::begin fails, which avisos_de_datos relies on.
std::unique_ptr<QPrinter> _impresora_archivo(const QString &ruta)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(ruta);
    // Paper and orientation are fixed here so that the expected positions do not depend on the
    // system's default paper.
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    return printer;
}

// Both sizes are in points, 72 to the inch: 612 by 792 is 8.5 by 11 inches. A4 keeps its decimals
// because the truncation row of tamano_pixeles depends on them.
const QSizeF CARTA(612, 792);
const QSizeF A4(595.28, 841.89);

} // namespace

// A test with a _data twin runs once for each row of its table. QtTest calls init and cleanup
// around each row, so a row starts with its own temporary folder and no printouts from the row
// before.
class PruebaImpresion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tamano_pixeles_data();
    void tamano_pixeles();
    void rectangulo_ajustado_data();
    void rectangulo_ajustado();

    void sin_impresora();
    void imprime_la_pagina();
    void papel_blanco_en_tema_oscuro_data();
    void papel_blanco_en_tema_oscuro();
    void segunda_peticion_durante_un_trabajo();
    void cancelar_y_volver_a_pedir();
    void fallo_de_la_pagina_no_muestra_nada();
    void pestana_cerrada_mientras_imprime_data();
    void pestana_cerrada_mientras_imprime();
    void marco_imprime_su_documento();
    void retiene_y_suelta_la_vista_data();
    void retiene_y_suelta_la_vista();
    void facturas_seguidas_por_clic();
    void pagina_caida_data();
    void pagina_caida();

    void una_hoja_por_pagina_data();
    void una_hoja_por_pagina();
    void ajuste_y_centrado_data();
    void ajuste_y_centrado();
    void avisos_de_datos_data();
    void avisos_de_datos();
    void enlace_en_la_ruta_temporal();

private:
    // The dashboard tab, once its page has loaded.
    QWebEngineView *_dashboard(Navegador &navegador);

    EntornoVentana m_entorno;
};

void PruebaImpresion::initTestCase()
{
    // A failure in initTestCase stops the run before any test function, so a missing fixture shows
    // up as one clear message and not as a series of timeouts.
    QVERIFY2(hay_planificador_cups(), "sin planificador CUPS: la prueba necesita su fixture (CUPS_SERVER)");
    QVERIFY2(!carpeta_impresiones().isEmpty(), "falta LANZADOR_IMPRESIONES");
    QVERIFY2(qEnvironmentVariableIsSet("LANZADOR_CUPS_PDF"), "falta LANZADOR_CUPS_PDF");
    // The scheduler being up is not enough: Qt itself has to list the printer, because
    // _impresora_cups selects it by name.
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(IMPRESORA_PRUEBA));
}

void PruebaImpresion::init()
{
    QVERIFY(m_entorno.preparar());
    // _dashboard waits for this title and the printing tests look for this blue. A test that needs
    // another page replaces it before it opens its window.
    m_entorno.servidor().servir_html(QStringLiteral("/"), _pagina_de_color(QStringLiteral("Panel"), QStringLiteral("#0000ff")));
    // The system temporary folder of each test is its own.
    QVERIFY(m_entorno.desviar_temporal());
    // Proves that the redirection took effect before any test puts a folder or a link at this path
    // or expects nothing to be left there.
    QCOMPARE(_ruta_temporal_impresion(), QDir(m_entorno.temporal()).filePath(QStringLiteral("talvora_impresion.pdf")));
    // The tests compare exact numbers of printouts, so those of an earlier test have to be gone.
    vaciar_impresiones();
}

void PruebaImpresion::cleanup()
{
    m_entorno.retirar();
    // QtTest runs cleanup after a failed check too, so the printer comes back even if
    // sin_impresora stops halfway.
    if (!QPrinterInfo::availablePrinterNames().contains(IMPRESORA_PRUEBA))
        poner_impresora_prueba();
}

QWebEngineView *PruebaImpresion::_dashboard(Navegador &navegador)
{
    auto *vista = navegador.pestanas()->dashboard();
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer. A
    // missing tab or a timeout therefore comes back as nullptr, which the callers check.
    if (!vista || !QTest::qWaitFor([vista] { return vista->title() == QStringLiteral("Panel"); }, 20000))
        return nullptr;
    return vista;
}

void PruebaImpresion::tamano_pixeles_data()
{
    QTest::addColumn<QSizeF>("puntos");
    QTest::addColumn<QSize>("pixeles");
    // The expected sizes are points times 300/72, cut to whole pixels. Letter comes out even: 612
    // * 300 / 72 = 2550 and 792 * 300 / 72 = 3300.
    QTest::newRow("carta") << CARTA << QSize(2550, 3300);
    // 841.89 * 300 / 72 is 3507.875, so rounding would give 3508. The width, 2480.33, would be
    // 2480 either way, and the height alone tells the two apart.
    QTest::newRow("A4 truncado, no redondeado") << A4 << QSize(2480, 3507);
    QTest::newRow("A4 apaisado") << QSizeF(842, 595) << QSize(3508, 2479);
    // 0.1 and 0.2 points come to 0.42 and 0.83 pixels, both cut to 0 and then raised to 1, since
    // an image with a side of 0 could not be drawn on.
    QTest::newRow("diminuta, al menos un pixel") << QSizeF(0.1, 0.2) << QSize(1, 1);
}

void PruebaImpresion::tamano_pixeles()
{
    QFETCH(QSizeF, puntos);
    QFETCH(QSize, pixeles);
    QCOMPARE(_tamano_pixeles(puntos), pixeles);
}

void PruebaImpresion::rectangulo_ajustado_data()
{
    QTest::addColumn<QSize>("imagen");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("esperado");
    // Landscape into portrait: full width, centred vertically, fractions kept.
    QTest::newRow("apaisada en vertical") << QSize(3508, 2479) << QRectF(100, 50, 4760, 6814)
                                          << QRectF(100, 50 + (6814 - 2479 * (4760.0 / 3508)) / 2, 4760,
                                                    2479 * (4760.0 / 3508));
    // Here the height is the limit. The scale is 2550 / 3300, about 0.773, so the image becomes
    // 1970.45 wide and 664.77 is left on each side.
    QTest::newRow("vertical en apaisada") << QSize(2550, 3300) << QRectF(0, 0, 3300, 2550)
                                          << QRectF((3300 - 2550 * (2550.0 / 3300)) / 2, 0,
                                                    2550 * (2550.0 / 3300), 2550);
    // Width allows a scale of 10 and height one of 20; the smaller wins. The image grows to 100 by
    // 100, and the spare 100 of height is split into 50 above and 50 below.
    QTest::newRow("pequena se amplia") << QSize(10, 10) << QRectF(0, 0, 100, 200) << QRectF(0, 50, 100, 100);
}

void PruebaImpresion::rectangulo_ajustado()
{
    QFETCH(QSize, imagen);
    QFETCH(QRectF, area);
    QFETCH(QRectF, esperado);
    const QRectF rect = _rectangulo_ajustado(imagen, area);
    // The tolerance absorbs floating-point differences between two ways of writing the same sum,
    // yet it is tight enough to catch a result rounded to whole units.
    QVERIFY2(qAbs(rect.x() - esperado.x()) < 1e-6 && qAbs(rect.y() - esperado.y()) < 1e-6
                 && qAbs(rect.width() - esperado.width()) < 1e-6 && qAbs(rect.height() - esperado.height()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
}

void PruebaImpresion::sin_impresora()
{
    QVERIFY(quitar_impresora_prueba());
    // The test needs a system with no printer at all, as Qt sees it, so it waits until Qt's own
    // list is empty and does not go by the removal alone.
    QTRY_VERIFY_WITH_TIMEOUT(QPrinterInfo::availablePrinterNames().isEmpty(), 10000);

    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = _dashboard(navegador);
    QVERIFY(vista);
    QSignalSpy pedidas(vista, &QWebEngineView::printRequested);
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    // No dialog is expected. The watcher is here so that its count can prove it, and so that one
    // that did come would be answered.
    responder_dialogos_impresion(&dialogos, 1);
    AvisoVisto aviso;
    _anotar_aviso(navegador.impresion()->trabajo(), &aviso);

    evaluar_js_sincrono(vista->page(), QStringLiteral("window.print(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(pedidas.count(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(aviso.visto, 20000);
    QCOMPARE(aviso.titulo, TITULO);
    QCOMPARE(aviso.texto, AVISO_SIN_IMPRESORA);
    // The comparison above holds whatever the constant says, so this part of its wording is
    // checked on its own.
    QVERIFY(aviso.texto.contains(QStringLiteral("(o activa \"Microsoft Print to PDF\" para guardar")));
    QCOMPARE(aviso.icono, QMessageBox::Warning);
    QVERIFY(aviso.padre == &navegador);
    // The request is turned down before a job begins, so the window must not count as printing
    // even while the box is open.
    QVERIFY(!aviso.imprimiendo);

    // Nothing went to the engine, and the window still answers at once.
    QCOMPARE(evaluar_js_sincrono(vista->page(), QStringLiteral("1 + 1"), 5000), QVariant(2));
    QCOMPARE(dialogos.vistos, 0);
    // No printFinished means the engine was not given a print to do.
    QCOMPARE(terminadas.count(), 0);
    QVERIFY(!navegador.impresion()->imprimiendo());
    QVERIFY(!navegador.impresion()->trabajo()->impresora_activa());
}

void PruebaImpresion::imprime_la_pagina()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = _dashboard(navegador);
    QVERIFY(vista);
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    responder_dialogos_impresion(&dialogos, 1);

    evaluar_js_sincrono(vista->page(), QStringLiteral("window.print(); true"));
    // The page's request arrives through the event loop, so the dialog is waited for. The engine's
    // own work gets a longer limit than the dialog does.
    QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    // The signal's argument says whether the print succeeded; its arrival alone proves just that
    // the print is over.
    QCOMPARE(terminadas.at(0).at(0).toBool(), true);
    // Checked without a wait: by the time the signal has been seen, the job must have cleared its
    // state and let go of the printer.
    QVERIFY(!navegador.impresion()->imprimiendo());
    QVERIFY(!navegador.impresion()->trabajo()->impresora_activa());
    QCOMPARE(dialogos.avisos, 0);

    // The finished file goes through CUPS and may not be in the folder yet when the engine reports
    // the end, so it is waited for separately.
    const QStringList impresas = esperar_impresiones(1);
    QCOMPARE(impresas.size(), 1);
    QCOMPARE(paginas_pdf(impresas.at(0)), 1);
    // A hundred pixels is a low bar for a block of 500 by 400. It tells a printed page from a
    // blank sheet without depending on scale or resolution.
    QVERIFY(_pixeles_de(imagen_pagina_pdf(impresas.at(0), 1), Qt::blue) > 100);
}

// A dark window lays out a page that paints no background of its own on
// white paper, printed or previewed, and shows it dark again afterwards.
void PruebaImpresion::papel_blanco_en_tema_oscuro_data()
{
    QTest::addColumn<bool>("vista_previa");
    QTest::newRow("impresion") << false;
    QTest::newRow("vista previa") << true;
}

void PruebaImpresion::papel_blanco_en_tema_oscuro()
{
    QFETCH(bool, vista_previa);
    // Served before the window opens, in place of the page from init. Its body asks for the dark
    // theme but sets no background, so whatever surrounds the block comes from the view's own
    // background colour.
    m_entorno.servidor().servir_html(
        QStringLiteral("/"),
        QStringLiteral("<!doctype html><title>Panel</title><style>* { print-color-adjust: exact; "
                       "-webkit-print-color-adjust: exact; } body { margin: 0 } #bloque { width: 500px; "
                       "height: 400px; background: #0000ff }</style><body class=\"dark-mode\"><div id=\"bloque\">"
                       "</div></body>"));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = _dashboard(navegador);
    QVERIFY(vista);
    // The theme turns dark some time after the title has come, and the background is meaningful
    // only from then on.
    QTRY_VERIFY_WITH_TIMEOUT(navegador.tema()->oscuro(), 20000);
    auto *pagina = qobject_cast<PaginaTalvora *>(vista->page());
    QVERIFY(pagina);
    const QColor oscuro(_PALETA_OSCURA.value(QStringLiteral("bg")));
    // The starting point for the last check of the test, which expects this same colour again once
    // the paper has been made.
    QCOMPARE(pagina->backgroundColor(), oscuro);

    QString impresa;
    if (vista_previa) {
        QByteArray datos;
        // The bytes come later through the callback, which writes into datos by reference, so
        // datos has to stay alive during the wait below. The margins are zero so that the page
        // reaches the corner sampled further down.
        pagina->_pdf([&datos](const QByteArray &d) { datos = d; },
                     QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QTRY_VERIFY_WITH_TIMEOUT(!datos.isEmpty(), 30000);
        impresa = m_entorno.temporal() + QStringLiteral("/vista_previa.pdf");
        // The file is closed, and its buffer written out, when f goes out of scope at the end of
        // this block. That has to happen before the PDF is read back below.
        QFile f(impresa);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(datos);
    } else {
        QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
        DialogosImpresion dialogos;
        responder_dialogos_impresion(&dialogos, 1);
        evaluar_js_sincrono(vista->page(), QStringLiteral("window.print(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
        const QStringList impresas = esperar_impresiones(1);
        QCOMPARE(impresas.size(), 1);
        impresa = impresas.first();
    }
    const QImage hoja = imagen_pagina_pdf(impresa, 1);
    QVERIFY(_pixeles_de(hoja, Qt::blue) > 100);
    // Below and beside the block: paper, not the window's dark.
    const QColor papel(hoja.pixel(hoja.width() - 5, hoja.height() - 5));
    // Lightness runs from 0 to 255, with white at 255. The limit allows for small rendering
    // differences but not for a dark or tinted background.
    QVERIFY2(papel.lightness() > 245, qPrintable(papel.name()));
    QCOMPARE(pagina->backgroundColor(), oscuro);
}

void PruebaImpresion::segunda_peticion_durante_un_trabajo()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = _dashboard(navegador);
    QVERIFY(vista);
    QWebEngineView *otra = navegador.nueva_pestana(QUrl(m_entorno.servidor().base()));
    QTRY_COMPARE_WITH_TIMEOUT(otra->title(), QStringLiteral("Panel"), 20000);
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    // Ready to accept two dialogs, so a request let through by mistake would raise the count and
    // not leave a dialog waiting.
    responder_dialogos_impresion(&dialogos, 2);

    navegador.impresion()->imprimir(vista);
    // No wait is needed: imprimir returns only once its dialog has been answered. The print itself
    // is still to come.
    QCOMPARE(dialogos.vistos, 1);
    QVERIFY(navegador.impresion()->imprimiendo());
    // Kept so that its address can show that the later requests did not replace the printer of the
    // running job.
    QPrinter *del_trabajo = navegador.impresion()->trabajo()->impresora_activa();
    QVERIFY(del_trabajo);

    // The job has not ended: it needs the event loop. Requests from the same
    // tab and from another one change nothing.
    navegador.impresion()->imprimir(vista);
    navegador.impresion()->imprimir(otra);
    QCOMPARE(dialogos.vistos, 1);
    QVERIFY(navegador.impresion()->trabajo()->impresora_activa() == del_trabajo);

    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    QVERIFY(!navegador.impresion()->imprimiendo());
    // One file for three requests: the two that came during the job were dropped, not queued.
    QCOMPARE(esperar_impresiones(1).size(), 1);
    QCOMPARE(dialogos.avisos, 0);
}

void PruebaImpresion::cancelar_y_volver_a_pedir()
{
    // The printing of a plain window over one view, on the test's clock.
    QWidget ventana;
    qint64 ahora = 0;
    // The clock is a function that reads the local variable by reference, so time stands still
    // until the test moves it and the pause needs no real waiting.
    Impresion impresion(&ventana, [&ahora] { return ahora; });
    auto *vista = new QWebEngineView(&ventana);
    // The page is a child of the view and goes with it, and it uses the environment's profile.
    vista->setPage(new QWebEnginePage(m_entorno.perfil(), vista));
    // Ties the view to this Impresion, which otherwise knows just the window. It comes before the
    // load so that no request from the page can go unheard.
    impresion.vigilar(vista);
    vista->load(QUrl(m_entorno.servidor().base()));
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Panel"), 20000);
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    // With 0 no dialog is accepted: both are cancelled, yet they still count in dialogos.vistos.
    responder_dialogos_impresion(&dialogos, 0);

    evaluar_js_sincrono(vista->page(), QStringLiteral("window.print(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, 1, 20000);
    // The count can rise while the dialog is still on screen, so its closing is awaited before the
    // state is checked.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!impresion.imprimiendo());
    QVERIFY(!impresion.trabajo()->impresora_activa());

    // Once the page's pause after an answer has passed.
    ahora += PAUSA_TRAS_RESPUESTA_MS;
    // The clock now stands exactly PAUSA_TRAS_RESPUESTA_MS after the first answer, so the limit
    // itself already counts as passed.
    evaluar_js_sincrono(vista->page(), QStringLiteral("window.print(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, 2, 20000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!impresion.imprimiendo());
    // A cancelled dialog starts no print in the engine, so there is no end to report either.
    QCOMPARE(terminadas.count(), 0);
    QCOMPARE(dialogos.avisos, 0);
}

void PruebaImpresion::fallo_de_la_pagina_no_muestra_nada()
{
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = _dashboard(navegador);
    QVERIFY(vista);
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    responder_dialogos_impresion(&dialogos, 2);

    // The engine cannot open the chosen printer: it writes to a folder that
    // does not exist.
    navegador.impresion()->imprimir(vista);
    // The dialog has been accepted but the engine has not opened the printer yet, as that needs
    // the event loop. This gap is what lets the test change the output path.
    QVERIFY(navegador.impresion()->trabajo()->impresora_activa());
    navegador.impresion()->trabajo()->impresora_activa()->setOutputFileName(QDir(m_entorno.temporal()).filePath(QStringLiteral("no/existe.pdf")));
    // Besides keeping the two warnings out of the log, ignoreMessage makes the test fail if either
    // of them does not come, so they also prove that opening the printer really failed.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not open printer")));
    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    QCOMPARE(terminadas.at(0).at(0).toBool(), false);
    QVERIFY(!navegador.impresion()->imprimiendo());
    QVERIFY(!navegador.impresion()->trabajo()->impresora_activa());

    // No box came, and the next request is accepted and prints.
    navegador.impresion()->imprimir(vista);
    QCOMPARE(dialogos.vistos, 2);
    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 2, 60000);
    QCOMPARE(terminadas.at(1).at(0).toBool(), true);
    // Just one file arrives: the failed print was sent to the missing folder and left nothing with
    // the test printer.
    QCOMPARE(esperar_impresiones(1).size(), 1);
    QCOMPARE(dialogos.avisos, 0);
}

void PruebaImpresion::pestana_cerrada_mientras_imprime_data()
{
    QTest::addColumn<bool>("por_su_boton");
    // The tab's close path: the page prints on, then view and page go.
    QTest::newRow("pestana cerrada") << true;
    // A view destroyed outright never reports the end of its print.
    QTest::newRow("vista destruida") << false;
}

void PruebaImpresion::pestana_cerrada_mientras_imprime()
{
    QFETCH(bool, por_su_boton);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    // Declared after the window, so it is destroyed before it if a check fails and the function
    // returns early.
    std::unique_ptr<QWebEnginePage> apartada;
    QWebEngineView *dashboard = _dashboard(navegador);
    QVERIFY(dashboard);
    // The guarded pointers turn null when the view and the page are destroyed, which is how the
    // test sees when each of them goes.
    QPointer<QWebEngineView> otra = navegador.nueva_pestana(QUrl(m_entorno.servidor().base()));
    QTRY_COMPARE_WITH_TIMEOUT(otra->title(), QStringLiteral("Panel"), 20000);
    QPointer<QWebEnginePage> pagina = otra->page();
    DialogosImpresion dialogos;
    responder_dialogos_impresion(&dialogos, 2);

    navegador.impresion()->imprimir(otra);
    QVERIFY(navegador.impresion()->imprimiendo());
    if (por_su_boton) {
        navegador.pestanas()->quitar(otra);
        // The tab leaves the window at once, with just the dashboard left, although its page is
        // still printing.
        QCOMPARE(navegador.pestanas()->count(), 1);
        QVERIFY(!navegador.pestanas()->paginas().contains(qobject_cast<PaginaTalvora *>(pagina.data())));
    } else {
#if QTWEBENGINECORE_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // Before 6.8 the engine traps (SIGTRAP inside ~QWebEnginePage) when
        // a page it is printing is destroyed, and printing no longer keeps
        // pages from their views: the page is set aside, and only the view
        // goes. From 6.8 on the page goes with it.
        apartada.reset(pagina.data());
        apartada->setParent(nullptr);
#endif
        delete otra.data();
        // Checked with no event loop in between: destroying the view must by itself free the
        // printing for the next request.
        QVERIFY(!navegador.impresion()->imprimiendo());
    }
    // For the closed tab, this waits for the print to end and the view to go after it. For the
    // destroyed view, both conditions already hold.
    QTRY_VERIFY_WITH_TIMEOUT(otra.isNull() && !navegador.impresion()->imprimiendo(), 60000);
    if (por_su_boton)
        QTRY_VERIFY(pagina.isNull());
    QVERIFY(!navegador.impresion()->trabajo()->impresora_activa());

    // The spy watches the dashboard alone, so the closed tab's print cannot add to its count.
    QSignalSpy terminadas(dashboard, &QWebEngineView::printFinished);
    navegador.impresion()->imprimir(dashboard);
    QCOMPARE(dialogos.vistos, 2);
    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    QVERIFY(!navegador.impresion()->imprimiendo());
    // The closed tab's print was finished, not dropped.
    QCOMPARE(esperar_impresiones(por_su_boton ? 2 : 1).size(), por_su_boton ? 2 : 1);
    // Destroys the page that was set aside while its window still exists and after the later print
    // has gone through. Where the page went with its view, the pointer is empty and this does
    // nothing.
    apartada.reset();
}

void PruebaImpresion::marco_imprime_su_documento()
{
    // A dialog of the page around a document in a frame: the page is red,
    // the frame's document green.
    m_entorno.servidor().servir_html(QStringLiteral("/dialogo"),
                            _pagina_de_color(QStringLiteral("Dialogo"), QStringLiteral("#ff0000"),
                                             QStringLiteral("<iframe name=\"documento\" src=\"/marco\" "
                                                            "style=\"width:500px;height:300px\"></iframe>")));
    m_entorno.servidor().servir_html(QStringLiteral("/marco"),
                            _pagina_de_color(QStringLiteral("Marco"), QStringLiteral("#00ff00"),
                                             QStringLiteral("<button id=\"imprimir\" onclick=\"window.print()\">"
                                                            "Imprimir</button>")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    QWebEngineView *vista = navegador.nueva_pestana(QUrl(m_entorno.servidor().base() + QStringLiteral("/dialogo")));
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Dialogo"), 20000);
    // The frame starts on an empty document of its own: wait for the real one.
    QVERIFY(esperar_js(vista->page(), QStringLiteral("document.querySelector('iframe').contentDocument"
                                                     ".getElementById('imprimir') !== null")));
    DialogosImpresion dialogos;
    responder_dialogos_impresion(&dialogos, 1);

    // Both documents come from the same server, so the outer page may reach into the frame. The
    // button's handler runs in the frame's own window, which makes the frame the one that asks.
    evaluar_js_sincrono(vista->page(), QStringLiteral("document.querySelector('iframe').contentDocument"
                                                      ".getElementById('imprimir').click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, 1, 20000);
    const QStringList impresas = esperar_impresiones(1);
    QCOMPARE(impresas.size(), 1);
    QTRY_VERIFY(!navegador.impresion()->imprimiendo());
    QCOMPARE(dialogos.avisos, 0);
    const QImage hoja = imagen_pagina_pdf(impresas.at(0), 1);
    // The green block lies in the frame's document alone, so it shows that the frame's content
    // reached the paper whichever way the engine printed it.
    QVERIFY(_pixeles_de(hoja, Qt::green) > 100);
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The frame's document alone, as its own PDF, page by page.
    QCOMPARE(_pixeles_de(hoja, Qt::red), 0);
    QVERIFY(!QFile::exists(_ruta_temporal_impresion()));
#else
    // Without per-frame requests the engine prints the whole page.
    QVERIFY(_pixeles_de(hoja, Qt::red) > 100);
#endif
}

void PruebaImpresion::retiene_y_suelta_la_vista_data()
{
    // ruta is the page to open and boton the script expression for the document that holds the
    // button, so one test body serves both the page and the frame.
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("boton");   // clicked by script, in the document that asks
    QTest::newRow("pagina") << QStringLiteral("/boton") << QStringLiteral("document");
    // From 6.8 on the frame prints alone, and the view is let go as soon as
    // its document's PDF is in hand, before it is drawn.
    QTest::newRow("marco") << QStringLiteral("/con_marco")
                           << QStringLiteral("document.querySelector('iframe').contentDocument");
}

void PruebaImpresion::retiene_y_suelta_la_vista()
{
    QFETCH(QString, ruta);
    QFETCH(QString, boton);
    // The same button goes into the plain page and into the frame's document, so the two rows
    // differ just in who asks.
    const QString imprimir = QStringLiteral("<button id=\"imprimir\" onclick=\"window.print()\">Imprimir</button>");
    m_entorno.servidor().servir_html(QStringLiteral("/boton"),
                            _pagina_de_color(QStringLiteral("Pedido"), QStringLiteral("#0000ff"), imprimir));
    m_entorno.servidor().servir_html(QStringLiteral("/marco"),
                            _pagina_de_color(QStringLiteral("Marco"), QStringLiteral("#00ff00"), imprimir));
    m_entorno.servidor().servir_html(QStringLiteral("/con_marco"),
                            _pagina_de_color(QStringLiteral("Pedido"), QStringLiteral("#ff0000"),
                                             QStringLiteral("<iframe src=\"/marco\"></iframe>")));
    // The printing of a plain window over one view.
    QWidget ventana;
    Impresion impresion(&ventana);
    auto *vista = new QWebEngineView(&ventana);
    vista->setPage(new QWebEnginePage(m_entorno.perfil(), vista));
    impresion.vigilar(vista);
    vista->load(QUrl(m_entorno.servidor().base() + ruta));
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Pedido"), 20000);
    const QString elemento = boton + QStringLiteral(".getElementById('imprimir')");
    QVERIFY(esperar_js(vista->page(), elemento + QStringLiteral(" !== null")));

    // What the job says of the view, and whether the engine still worked
    // for it at that moment.
    QStringList dicho;
    connect(impresion.trabajo(), &TrabajoImpresion::retiene, &ventana, [&](QWebEngineView *retenida) {
        // A bool is written as 1 or 0. "retiene 1 1" therefore means that the right view was held
        // and that the engine was still working for it.
        dicho << QStringLiteral("retiene %1 %2").arg(retenida == vista).arg(impresion.imprime(vista));
    });
    connect(impresion.trabajo(), &TrabajoImpresion::suelta, &ventana, [&](QWebEngineView *suelta) {
        // "suelta 1 0" means that the right view was let go and that the engine had already
        // finished with it. A 1 at the end would mean that it was released too early.
        dicho << QStringLiteral("suelta %1 %2").arg(suelta == vista).arg(impresion.imprime(vista));
    });
    connect(impresion.trabajo(), &TrabajoImpresion::trabajo_terminado, &ventana,
            [&] { dicho << QStringLiteral("terminado"); });
    DialogosImpresion dialogos;
    responder_dialogos_impresion(&dialogos, 1);

    evaluar_js_sincrono(vista->page(), elemento + QStringLiteral(".click(); true"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, 1, 20000);
    QCOMPARE(esperar_impresiones(1).size(), 1);
    QTRY_VERIFY(!impresion.imprimiendo());
    // Comparing the whole list fixes the order and the number of signals: held once, let go once,
    // and the end of the job last.
    QCOMPARE(dicho, (QStringList{QStringLiteral("retiene 1 1"), QStringLiteral("suelta 1 0"),
                                 QStringLiteral("terminado")}));
    QCOMPARE(dialogos.avisos, 0);
}

void PruebaImpresion::facturas_seguidas_por_clic()
{
    // Invoice after invoice from one page that never reloads, each printed
    // by the user's click on its button, on the real clock.
    m_entorno.servidor().servir_html(QStringLiteral("/factura"),
                            _pagina_de_color(QStringLiteral("Factura"), QStringLiteral("#0000ff"),
                                             QStringLiteral("<button id=\"imprimir\" onclick=\"window.print()\""
                                                            " style=\"position:absolute;left:0;top:0;"
                                                            "width:300px;height:200px\">Imprimir</button>")));
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(900, 700);
    // This test sends real mouse events, so the window has to be on screen; the script clicks of
    // the other tests do not need it.
    navegador.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navegador));
    QWebEngineView *vista = navegador.nueva_pestana(QUrl(m_entorno.servidor().base() + QStringLiteral("/factura")));
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Factura"), 20000);
    // The engine's own widget receives the input, not the view. The view offers it as its focus
    // proxy, which may not exist yet when the title arrives.
    QTRY_VERIFY(vista->focusProxy());
    QVERIFY(raton_atendido(vista));
    QSignalSpy terminadas(vista, &QWebEngineView::printFinished);
    DialogosImpresion dialogos;
    // One call answers all four dialogs, so its time has to cover four whole prints: 240000 is
    // four times the 60000 allowed for each printFinished below.
    responder_dialogos_impresion(&dialogos, 4, 240000);

    for (int i = 1; i <= 4; ++i) {
        // The point (100, 100) falls well inside the button, which covers 300 by 200 from the top
        // left corner.
        QTest::mouseClick(vista->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_COMPARE_WITH_TIMEOUT(dialogos.vistos, i, 20000);
        // A round ends before the next click, since a request made during a job is ignored. No
        // extra pause follows, so a new click has to be accepted straight after a finished print.
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), i, 60000);
        QVERIFY(terminadas.last().at(0).toBool());
        QTRY_VERIFY(!navegador.impresion()->imprimiendo());
    }
    QCOMPARE(esperar_impresiones(4).size(), 4);
    QCOMPARE(dialogos.avisos, 0);
}

void PruebaImpresion::pagina_caida_data()
{
    QTest::addColumn<bool>("matar");
    QTest::addColumn<bool>("con_el_dialogo_abierto");
    // Ctrl+P on a tab that shows the crash notice.
    QTest::newRow("renderizador matado, luego Ctrl+P") << true << false;
    QTest::newRow("chrome://crash, luego Ctrl+P") << false << false;
    // The renderer dies while the user picks a printer, and the dialog is accepted.
    QTest::newRow("renderizador matado con el dialogo abierto") << true << true;
}

void PruebaImpresion::pagina_caida()
{
    QFETCH(bool, matar);
    QFETCH(bool, con_el_dialogo_abierto);
    Navegador navegador(m_entorno.ajustes(), m_entorno.perfil());
    navegador.resize(900, 700);
    navegador.show();
    navegador.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&navegador));
    QVERIFY(_dashboard(navegador));
    QPointer<QWebEngineView> vista = navegador.nueva_pestana(QUrl(m_entorno.servidor().base()));
    QTRY_COMPARE_WITH_TIMEOUT(vista->title(), QStringLiteral("Panel"), 20000);
    // Counts the jobs that start, so the test can show that the refused request did not get that
    // far.
    QSignalSpy empezados(navegador.impresion()->trabajo(), &TrabajoImpresion::trabajo_empezado);
    QSignalSpy terminado(vista.data(), &QWebEngineView::renderProcessTerminated);
    // Brings the renderer down and returns once the view has reported it. One row calls it from
    // inside the dialog's watcher, where the wait runs a nested event loop with the dialog still
    // open.
    const auto terminar = [&] {
        if (matar) {
            // The process id is checked first because kill treats 0 and negative numbers as groups
            // of processes, which could include the test itself.
            const qint64 pid = vista->page()->renderProcessPid();
            QVERIFY(pid > 0);
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        } else {
            vista->page()->load(QUrl(QStringLiteral("chrome://crash")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!terminado.isEmpty(), 20000);
    };

    AvisoVisto aviso;
    int dialogos = 0;
    // The print dialog is accepted, once the renderer has died when it dies
    // under the dialog; the box that follows is recorded and closed.
    al_aparecer_modal(&aviso, [&](QWidget *modal) {
        // A QMessageBox is a QDialog too, so it has to be ruled out here or the notice would be
        // accepted as if it were the print dialog.
        if (auto *dialogo = qobject_cast<QDialog *>(modal); dialogo && !qobject_cast<QMessageBox *>(modal)) {
            // The watcher can meet the same dialog again, for example during the nested wait in
            // terminar. The mark keeps it from being counted and accepted twice.
            if (modal->property("_visto").toBool())
                return false;
            modal->setProperty("_visto", true);
            ++dialogos;
            // The renderer has to be dead before the dialog is accepted, so that the acceptance
            // meets a page that has already crashed.
            if (con_el_dialogo_abierto)
                terminar();
            dialogo->accept();
            return false;
        }
        auto *caja = qobject_cast<QMessageBox *>(modal);
        if (!caja)
            return false;
        aviso.visto = true;
        aviso.titulo = caja->windowTitle();
        aviso.texto = caja->text();
        aviso.icono = caja->icon();
        aviso.padre = caja->parentWidget();
        // Closing the box lets the call that opened it return, after which the result is checked
        // outside the watcher.
        caja->defaultButton() ? caja->defaultButton()->click() : caja->reject();
        return true;
    }, 60000);

    if (!con_el_dialogo_abierto) {
        terminar();
        // The tab shows its notice, and the user presses Ctrl+P there.
        QTRY_VERIFY_WITH_TIMEOUT(vista->findChild<Aviso *>() && vista->findChild<Aviso *>()->isVisible(), 20000);
    }
    // The keys go to the window, whose current tab is the one whose page crashed or is about to.
    pulsar(navegador, Qt::Key_P, Qt::ControlModifier);

    // Refused with a word, never handed to the engine.
    QTRY_VERIFY_WITH_TIMEOUT(aviso.visto, 30000);
    QCOMPARE(aviso.titulo, TITULO);
    QCOMPARE(aviso.texto, AVISO_PAGINA_CAIDA_IMPRESION);
    QCOMPARE(aviso.icono, QMessageBox::Warning);
    QVERIFY(aviso.padre == &navegador);
    // On a tab that has already crashed the request is turned down before any dialog. When the
    // crash comes under the dialog, that one dialog has been seen and the refusal follows it.
    QCOMPARE(dialogos, con_el_dialogo_abierto ? 1 : 0);
    // Even with the dialog accepted, no job may start for a page whose renderer is gone.
    QCOMPARE(empezados.count(), 0);
    QVERIFY(!navegador.impresion()->imprimiendo());

    // The launcher lives on: reloaded, the tab prints.
    QVERIFY(vista);
    QSignalSpy terminadas(vista.data(), &QWebEngineView::printFinished);
    DialogosImpresion respuestas;
    responder_dialogos_impresion(&respuestas, 1, 60000);
    pulsar(navegador, Qt::Key_F5);
    // The title is asked of the document by script, so the answer also shows that a live renderer
    // is back. The view's own title could still be the one from before the crash.
    QVERIFY(esperar_js(vista.data(), QStringLiteral("document.title === 'Panel'")));
    pulsar(navegador, Qt::Key_P, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(respuestas.vistos, 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    QCOMPARE(esperar_impresiones(1).size(), 1);
}

void PruebaImpresion::una_hoja_por_pagina_data()
{
    QTest::addColumn<QList<PaginaPrueba>>("paginas");
    QTest::addColumn<QList<bool>>("con_tinta");
    const PaginaPrueba carta{CARTA, Qt::red};
    const PaginaPrueba a4{A4, Qt::blue};
    // A page without area keeps its place: three pages must give three sheets, here with the
    // second one blank, so that the sheet numbers match the page numbers.
    QTest::newRow("segunda de ancho cero")
        << QList<PaginaPrueba>{carta, {QSizeF(0, 792), Qt::red}, a4} << QList<bool>{true, false, true};
    QTest::newRow("primera saltada") << QList<PaginaPrueba>{{QSizeF(0, 792), Qt::red}, carta, a4}
                                     << QList<bool>{false, true, true};
    QTest::newRow("ultima de alto cero") << QList<PaginaPrueba>{a4, carta, {QSizeF(612, 0), Qt::red}}
                                         << QList<bool>{true, true, false};
}

void PruebaImpresion::una_hoja_por_pagina()
{
    QFETCH(QList<PaginaPrueba>, paginas);
    QFETCH(QList<bool>, con_tinta);
    // The fixture really has pages of no width or no height for the reader.
    QBuffer lectura;
    lectura.setData(pdf_de_paginas(paginas));
    QVERIFY(lectura.open(QIODevice::ReadOnly));
    QPdfDocument leido;
    leido.load(&lectura);
    QCOMPARE(leido.pageCount(), paginas.size());
    for (int i = 0; i < paginas.size(); ++i) {
        const QSizeF tamano = leido.pagePointSize(i);
        // Both sides have to be positive for a page to carry ink, so one side of zero is enough to
        // expect a blank sheet.
        QCOMPARE(tamano.width() > 0 && tamano.height() > 0, con_tinta.at(i));
    }

    QWidget ventana;
    TrabajoImpresion trabajo(&ventana);
    QSignalSpy terminados(&trabajo, &TrabajoImpresion::trabajo_terminado);
    // Starts the job with a given printer and no dialog, which lets the test hand over its own PDF
    // bytes without a page or an engine.
    QPrinter *printer = trabajo.empezar_con(_impresora_cups());
    QVERIFY(printer);

    trabajo.pdf()->imprimir_datos_pdf(pdf_de_paginas(paginas), printer);
    // Checked without a wait: the whole document is drawn inside the call, and the end is
    // announced exactly once before it returns.
    QCOMPARE(terminados.count(), 1);
    QVERIFY(!trabajo.imprimiendo());
    QVERIFY(!trabajo.impresora_activa());
    QVERIFY(!QFile::exists(_ruta_temporal_impresion()));

    const QStringList impresas = esperar_impresiones(1);
    QCOMPARE(impresas.size(), 1);
    QCOMPARE(paginas_pdf(impresas.at(0)), paginas.size());
    for (int i = 0; i < con_tinta.size(); ++i) {
        const QImage hoja = imagen_pagina_pdf(impresas.at(0), i + 1);
        // A sheet that could not be read has to fail here, or it might pass for a blank one in the
        // next check.
        QVERIFY(!hoja.isNull());
        // A null rectangle means no ink. A blank sheet gives true against an expected false, an
        // inked one false against true, and either way the two differ when the sheet is right.
        QVERIFY2(zona_con_tinta(hoja).isNull() != con_tinta.at(i), qPrintable(QStringLiteral("hoja %1").arg(i + 1)));
    }
}

void PruebaImpresion::ajuste_y_centrado_data()
{
    QTest::addColumn<QSizeF>("pagina");
    QTest::addColumn<bool>("en_cups");
    QTest::newRow("apaisada en A4") << QSizeF(842, 595) << false;
    QTest::newRow("carta en A4") << CARTA << false;
    QTest::newRow("pequena se amplia") << QSizeF(144, 72) << false;
    QTest::newRow("apaisada en la impresora PDF") << QSizeF(842, 595) << true;
}

void PruebaImpresion::ajuste_y_centrado()
{
    QFETCH(QSizeF, pagina);
    QFETCH(bool, en_cups);
    const QString archivo = QDir(m_entorno.temporal()).filePath(QStringLiteral("salida.pdf"));
    QWidget ventana;
    TrabajoImpresion trabajo(&ventana);
    QPrinter *printer = trabajo.empezar_con(en_cups ? _impresora_cups() : _impresora_archivo(archivo));
    QVERIFY(printer);
    // The layout is copied before printing because the job lets go of its printer when it ends,
    // and the pointer may not be used after that.
    const QPageLayout hoja = printer->pageLayout();

    trabajo.pdf()->imprimir_datos_pdf(pdf_de_paginas({{pagina, Qt::red}}), printer);
    QVERIFY(!trabajo.imprimiendo());

    QString impresa = archivo;
    if (en_cups) {
        const QStringList impresas = esperar_impresiones(1);
        QCOMPARE(impresas.size(), 1);
        impresa = impresas.at(0);
    }
    QCOMPARE(paginas_pdf(impresa), 1);
    // The sheet keeps the printer's paper and orientation.
    const QSizeF papel = tamano_pagina_pdf(impresa, 1);
    const QRectF completa = hoja.fullRectPoints();
    // Two points of difference are allowed, since a PDF may state its paper in rounded points: A4
    // can appear as 595 by 842.
    QVERIFY2(qAbs(papel.width() - completa.width()) < 2 && qAbs(papel.height() - completa.height()) < 2,
             qPrintable(QStringLiteral("%1 x %2").arg(papel.width()).arg(papel.height())));

    // The red page fills the printable area as far as its proportions allow,
    // centred the other way (compared at 72 dpi, one pixel a point).
    const QImage imagen = imagen_pagina_pdf(impresa, 1, 72);
    const QRect tinta = zona_con_tinta(imagen);
    // The fit depends on the proportions alone, so the size in points can stand in for the size in
    // pixels. _rectangulo_ajustado has its own table of fixed results, so using it here does not
    // leave it unchecked.
    const QRectF esperado = _rectangulo_ajustado(pagina.toSize(), hoja.paintRectPoints());
    const auto cerca = [](qreal a, qreal b) { return qAbs(a - b) <= 2; };
    // QRect::right() is the last pixel inside, not the edge: ink that starts at 10 and is 100 wide
    // has a right() of 109 and an edge at 110. Hence the + 1 for the right and bottom sides.
    QVERIFY2(cerca(tinta.left(), esperado.left()) && cerca(tinta.top(), esperado.top())
                 && cerca(tinta.right() + 1, esperado.right()) && cerca(tinta.bottom() + 1, esperado.bottom()),
             qPrintable(QStringLiteral("tinta %1,%2 %3x%4; esperado %5,%6 %7x%8")
                            .arg(tinta.x()).arg(tinta.y()).arg(tinta.width()).arg(tinta.height())
                            .arg(esperado.x()).arg(esperado.y()).arg(esperado.width()).arg(esperado.height())));
    // The corners of the ink would be right for an empty frame as well. Nine tenths of the zone
    // has to be red, which shows that the page was drawn in full.
    QVERIFY(_pixeles_de(imagen, Qt::red) > tinta.width() * tinta.height() * 9 / 10);
}

void PruebaImpresion::avisos_de_datos_data()
{
    QTest::addColumn<QByteArray>("datos");
    // Through _marco_rasterizado, as a frame's bytes arrive; frames print
    // on their own only from 6.8 on.
    QTest::addColumn<bool>("desde_el_marco");
    QTest::addColumn<bool>("impresora_valida");
    QTest::addColumn<bool>("carpeta_en_la_ruta");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("imprimiendo_durante_el_aviso");

    // A good one-page document, so in the rows that use it the notice can come only from the
    // printer or the temporary path.
    const QByteArray valido = pdf_de_paginas({{CARTA, Qt::red}});
#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const bool marco = true;
    // With no bytes there is nothing to draw, and the job is already over when the box opens. In
    // the other rows it still counts as printing behind its box.
    QTest::newRow("bytes vacios") << QByteArray() << true << true << false << AVISO_SIN_DOCUMENTO << false;
#else
    const bool marco = false;
#endif
    // The header looks like a PDF, so a check of the first bytes would let it through. The damage
    // has to be found by reading the document.
    QTest::newRow("pdf danado") << QByteArray("%PDF-1.7\n\x01\x02 esto no es un documento") << marco << true
                                << false << AVISO_DOCUMENTO_VACIO << true;
    // The structure is complete but its page list is empty. It must end in the same notice as a
    // damaged document and not in an empty print.
    QTest::newRow("pdf sin paginas") << QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                                   "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                                   "trailer << /Root 1 0 R >>\n%%EOF\n")
                                     << false << true << false << AVISO_DOCUMENTO_VACIO << true;
    QTest::newRow("impresora que no puede empezar") << valido << false << false << false
                                                    << AVISO_SIN_ACCESO_IMPRESORA << true;
    // The expected text ends in a blank line, which marks it as the beginning of a notice whose
    // remainder varies; the test compares it in a different way.
    QTest::newRow("ruta temporal ocupada por una carpeta")
        << valido << false << true << true << AVISO_FALLO_IMPRESION + QStringLiteral("\n\n") << true;
}

void PruebaImpresion::avisos_de_datos()
{
    QFETCH(QByteArray, datos);
    QFETCH(bool, desde_el_marco);
    QFETCH(bool, impresora_valida);
    QFETCH(bool, carpeta_en_la_ruta);
    QFETCH(QString, aviso);
    QFETCH(bool, imprimiendo_durante_el_aviso);

    const QString ruta = _ruta_temporal_impresion();
    // A folder at the very path of the temporary file keeps the job from putting its file there.
    if (carpeta_en_la_ruta)
        QVERIFY(QDir().mkpath(ruta));
    const QString salida = QDir(m_entorno.temporal())
                               .filePath(impresora_valida ? QStringLiteral("salida.pdf") : QStringLiteral("no/existe.pdf"));
    QWidget ventana;
    TrabajoImpresion trabajo(&ventana);
    QPrinter *printer = trabajo.empezar_con(_impresora_archivo(salida));
    QVERIFY(printer);
    AvisoVisto visto;
    // The box opens inside the printing call, which does not return until it is closed, so the
    // watcher has to be in place first.
    _anotar_aviso(&trabajo, &visto);
    if (!impresora_valida)
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");

#if QTWEBENGINECORE_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (desde_el_marco)
        trabajo.pdf()->_marco_rasterizado(datos, printer);
    else
        trabajo.pdf()->imprimir_datos_pdf(datos, printer);
#else
    // On these engines no row may ask for the frame's path, and a table that did would fail here
    // instead of quietly testing something else.
    QVERIFY(!desde_el_marco);
    trabajo.pdf()->imprimir_datos_pdf(datos, printer);
#endif

    // No wait: the box has been opened, recorded and closed by the time the printing call returns.
    QVERIFY(visto.visto);
    QCOMPARE(visto.titulo, TITULO);
    QCOMPARE(visto.icono, QMessageBox::Warning);
    QVERIFY(visto.padre == &ventana);
    // A text ending in a blank line is a prefix: the notice has to begin with it and go on with
    // some detail, which is not compared because it varies with the system. The other texts must
    // match exactly.
    if (aviso.endsWith(QStringLiteral("\n\n")))
        QVERIFY2(visto.texto.startsWith(aviso) && visto.texto.size() > aviso.size(), qPrintable(visto.texto));
    else
        QCOMPARE(visto.texto, aviso);
    QCOMPARE(visto.imprimiendo, imprimiendo_durante_el_aviso);
    QVERIFY(!trabajo.imprimiendo());
    QVERIFY(!trabajo.impresora_activa());
    // In the row that put a folder at the path, the folder is still there, so the check would fail
    // for a reason that has nothing to do with the job.
    if (!carpeta_en_la_ruta)
        QVERIFY(!QFile::exists(ruta));
    // Nothing of the temporary file's writing is left beside it.
    const QStringList restos = QDir(m_entorno.temporal()).entryList({QStringLiteral("talvora_*.tmp")},
                                                                   QDir::Files | QDir::Hidden);
    QVERIFY2(restos.isEmpty(), qPrintable(restos.join(u' ')));
}

void PruebaImpresion::enlace_en_la_ruta_temporal()
{
    // Another program left a link at the fixed name: the job writes its own
    // file in its place and leaves the link's target alone.
    const QString victima = QDir(m_entorno.temporal()).filePath(QStringLiteral("victima.txt"));
    {
        // The inner block closes the file, and so writes its contents out, before the link is made
        // and the job runs.
        QFile fichero(victima);
        QVERIFY(fichero.open(QIODevice::WriteOnly));
        fichero.write("intacto");
    }
    // Makes the temporary path a symbolic link to the other file, so a plain open for writing at
    // that path would overwrite the target.
    QVERIFY(QFile::link(victima, _ruta_temporal_impresion()));
    const QString archivo = QDir(m_entorno.temporal()).filePath(QStringLiteral("salida.pdf"));
    QWidget ventana;
    TrabajoImpresion trabajo(&ventana);
    QPrinter *printer = trabajo.empezar_con(_impresora_archivo(archivo));
    QVERIFY(printer);

    trabajo.pdf()->imprimir_datos_pdf(pdf_de_paginas({{CARTA, Qt::red}, {A4, Qt::blue}}), printer);
    // The print itself must still work: the two pages arrive in the output file although the path
    // was taken.
    QCOMPARE(paginas_pdf(archivo), 2);
    // QFile::exists follows links and says false for one whose target is missing. Asking for the
    // link itself as well rules out that one was left behind.
    QVERIFY(!QFileInfo(_ruta_temporal_impresion()).isSymLink());
    QVERIFY(!QFile::exists(_ruta_temporal_impresion()));
    QFile fichero(victima);
    QVERIFY(fichero.open(QIODevice::ReadOnly));
    // The same bytes as before show that the job neither wrote through the link nor emptied its
    // target, and that opening the file works shows that the target was not removed.
    QCOMPARE(fichero.readAll(), QByteArray("intacto"));
}

QTEST_MAIN(PruebaImpresion)
#include "prueba_impresion.moc"
