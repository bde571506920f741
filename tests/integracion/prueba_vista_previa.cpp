/*
 * Drives the launcher's print preview end to end, with a local page server, a real browser window
 * and a CUPS test printer, and judges it by pixels and page counts. A test gets a window from
 * _ventana(), opens the preview through _abrir() or straight from the window's print object, and
 * follows it through signals such as mostrada. The image helpers reduce a sheet to where its blue
 * block lies, so screen and printed PDF can be compared at different resolutions. Nearly
 * everything is asynchronous: a spy has to exist before the action it watches, and a preview has
 * to be gone before the environment is taken down.
 */
#include "arranque/globales.h"
#include "integracion/impresion.h"
#include "integracion/vista_previa.h"
#include "util/entorno.h"
#include "util/impresoras.h"
#include "util/paginas.h"
#include "util/teclas.h"
#include "ventana/navegador.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

#include <signal.h>

using namespace lanzador;
using namespace lanzador::pruebas;

namespace {

// A block of colour at the top left of the first page, then enough lines
// for several pages, each line a single word so that it never wraps: the
// landscape sheet, shorter, takes more pages.
QString _documento(int lineas)
{
    // The block comes first in the body, so it lands at the top left of page one, where the image
    // checks look for it.
    QString cuerpo = QStringLiteral("<div id=\"bloque\"></div>");
    for (int i = 0; i < lineas; ++i)
        cuerpo += QStringLiteral("<p>Linea%1</p>").arg(i);
    // Engines may leave backgrounds out of print; print-color-adjust: exact keeps the blue,
    // without which every search for the block would come back null.
    return pagina_html(QStringLiteral("Panel"), cuerpo,
                       QStringLiteral("<style>* { print-color-adjust: exact; -webkit-print-color-adjust: exact; }"
                                      "body { margin: 0; } p { margin: 0; font: 16px sans-serif; }"
                                      "#bloque { width: 300px; height: 200px; background: #0000ff; }</style>"));
}

// Each channel may be off by up to 59, which absorbs scaling and smoothed edges: against pure blue
// (0, 0, 255), (40, 50, 200) matches and (70, 70, 255) does not.
bool _cerca_de(const QColor &c, const QColor &color)
{
    return qAbs(c.red() - color.red()) < 60 && qAbs(c.green() - color.green()) < 60
           && qAbs(c.blue() - color.blue()) < 60;
}

// The smallest rectangle holding the pixels near `color`; null when none.
QRect _zona_de(const QImage &imagen, const QColor &color)
{
    // A null rectangle united with a pixel is that pixel, so the first match needs no special
    // case. Matches at (3, 4) and (10, 6) give left 3, top 4, width 8, height 3. A single stray
    // pixel of the colour would stretch the result.
    QRect zona;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            if (_cerca_de(imagen.pixelColor(x, y), color))
                zona |= QRect(x, y, 1, 1);
    return zona;
}

// The block of colour on a sheet, as fractions of the sheet's sides; null
// when the sheet has none.
QRectF _bloque_en_la_hoja(const QImage &hoja)
{
    const QRect bloque = _zona_de(hoja, Qt::blue);
    if (bloque.isNull())
        return QRectF();
    // The casts keep the division from truncating to 0. A block starting at pixel 30 of a sheet
    // 600 wide gives 0.05, the same as pixel 60 of one 1200 wide.
    return QRectF(double(bloque.left()) / hoja.width(), double(bloque.top()) / hoja.height(),
                  double(bloque.width()) / hoja.width(), double(bloque.height()) / hoja.height());
}

// The first sheet of the preview on screen, whole: the white rectangle in
// the widget's grey, once it has the paper's proportions (the widget fits
// the page to its view after the pages are in).
QImage _primera_hoja(VistaPrevia *previa, bool horizontal)
{
    // The view's own area, without its scroll bars.
    QWidget *hojas = previa->findChild<QPrintPreviewWidget *>()->findChild<QGraphicsView *>()->viewport();
    // A4, as width over height: about 1.414 lying down, 0.707 standing.
    const double proporcion = horizontal ? 297.0 / 210 : 210.0 / 297;
    QImage hoja;
    (void)QTest::qWaitFor([&] {
        // Grabbed afresh on each try, since the widget may still be drawing or fitting the page.
        const QImage imagen = hojas->grab().toImage();
        QRect blanco;
        for (int y = 0; y < imagen.height(); ++y)
            for (int x = 0; x < imagen.width(); ++x)
                if (imagen.pixel(x, y) == qRgb(255, 255, 255))
                    blanco |= QRect(x, y, 1, 1);
        // The minimum size rules out small white details. For a standing sheet, 500 x 707 gives
        // 0.7072 and passes; 500 x 690 gives 0.7246, too far from 0.7071, and the wait goes on.
        if (blanco.width() > 100 && blanco.height() > 100
            && qAbs(double(blanco.width()) / blanco.height() - proporcion) < 0.015)
            hoja = imagen.copy(blanco);
        return !hoja.isNull();
    }, 10000);
    // Null after ten seconds without a fitting sheet. The wait's own result is dropped because the
    // null image already tells; a null image also makes _bloque_en_la_hoja return null, which its
    // callers check.
    return hoja;
}

// Null both when no modal is up and when the active one is some other dialog.
VistaPrevia *_vista_previa_abierta()
{
    return qobject_cast<VistaPrevia *>(QApplication::activeModalWidget());
}

// Closes the preview as its button does, and waits until it has gone,
// which is once the engine has answered it: the page must not outlive the
// test's profile.
bool _cerrar(Navegador &n)
{
    // With no preview on top nothing is rejected, and the wait below succeeds at once if the
    // window holds none.
    if (VistaPrevia *previa = _vista_previa_abierta())
        previa->reject();
    return QTest::qWaitFor([&] { return !n.findChild<VistaPrevia *>(); }, 30000);
}

// Empty when no label starts that way, so a QTRY_COMPARE on it simply keeps trying until the label
// is filled in.
QString _texto_pagina(VistaPrevia *previa)
{
    for (QLabel *etiqueta : previa->findChildren<QLabel *>())
        if (etiqueta->text().startsWith(QStringLiteral("Pagina ")))
            return etiqueta->text();
    return QString();
}

// The match is on the whole visible text, so renaming a button in the dialog makes this return
// null.
QAbstractButton *_boton(QWidget *dialogo, const QString &texto)
{
    for (QAbstractButton *boton : dialogo->findChildren<QAbstractButton *>())
        if (boton->text() == texto)
            return boton;
    return nullptr;
}

// Counts the boxes and print dialogs that come up, records the first box's
// text and closes every one of them.
struct Modales : QObject {
    // Each box counts once, however often the watcher is handed it.
    int cajas = 0;
    int dialogos_impresion = 0;
    QString texto;
};

// Installs the watcher that fills a Modales. The target is written to from the callback for up to
// a minute, while the test reads its counters. A preview is neither of the two kinds handled, so
// it passes untouched.
void _vigilar_modales(Modales *destino)
{
    al_aparecer_modal(destino, [destino](QWidget *modal) {
        // The mark on the widget keeps a modal that is seen again before it has closed from being
        // counted or answered twice.
        if (modal->property("_contado").toBool())
            return false;
        if (auto *caja = qobject_cast<QMessageBox *>(modal)) {
            modal->setProperty("_contado", true);
            // The old value is compared, then raised: the first box finds 0 and leaves its text,
            // the second finds 1 and leaves the text as it was.
            if (destino->cajas++ == 0)
                destino->texto = caja->text();
            // Answered as Enter would, or rejected when the box has no default button.
            caja->defaultButton() ? caja->defaultButton()->click() : caja->reject();
        } else if (auto *dialogo = qobject_cast<QPrintDialog *>(modal)) {
            modal->setProperty("_contado", true);
            ++destino->dialogos_impresion;
            dialogo->reject();
        }
        // False on every path, even after closing something: sin_impresora counts two boxes under
        // a single watch.
        return false;
    }, 60000);
}

} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around every test and every data
// row. A failed QVERIFY returns from the function it is in, so the windows are held by unique_ptr
// locals: they are destroyed on any exit, before cleanup() retires the profile they use.
class PruebaVistaPrevia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void primera_pagina_con_tinta_data();
    void primera_pagina_con_tinta();
    void respuestas_viejas_descartadas();
    void imprime_lo_mostrado_data();
    void imprime_lo_mostrado();
    void desde_el_menu_contextual();
    void sin_impresora();
    void ocupada_data();
    void ocupada();
    void pestana_cerrada_data();
    void pestana_cerrada();
    void pagina_caida_antes_de_imprimir();
    void ventana_cerrada_con_un_pedido_en_curso();

private:
    // The window shown and active, its dashboard loaded.
    std::unique_ptr<Navegador> _ventana();
    // Ctrl+Shift+P in the window, and its preview once it shows pages.
    VistaPrevia *_abrir(Navegador &n, int *paginas = nullptr);

    // Shared by all tests but prepared and retired around each one; it holds the settings, profile
    // and page server that the windows are built on.
    EntornoVentana m_entorno;
};

void PruebaVistaPrevia::initTestCase()
{
    // A failure here stops the whole class, so a machine without the CUPS fixture gives one clear
    // message rather than a timeout in each test.
    QVERIFY2(hay_planificador_cups(), "sin planificador CUPS: la prueba necesita su fixture (CUPS_SERVER)");
    QVERIFY(QPrinterInfo::availablePrinterNames().contains(IMPRESORA_PRUEBA));
}

void PruebaVistaPrevia::init()
{
    QVERIFY(m_entorno.preparar());
    // Has to be served before a window loads it. 120 lines of some 16 pixels or more plus the 200
    // of the block make over 2100 CSS pixels, against about 1123 for the height of an A4 sheet:
    // two pages at least, which the page buttons need.
    m_entorno.servidor().servir_html(QStringLiteral("/"), _documento(120));
    QVERIFY(m_entorno.desviar_temporal());
    // imprime_lo_mostrado expects exactly one printed file, so leftovers of an earlier test must
    // not be there.
    vaciar_impresiones();
}

void PruebaVistaPrevia::cleanup()
{
    // After a test that failed halfway a dialog may still be up; it goes before the environment
    // does.
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    m_entorno.retirar();
    // sin_impresora takes the printer away. Putting it back here rather than at that test's end
    // covers the case where it fails on the way.
    if (!QPrinterInfo::availablePrinterNames().contains(IMPRESORA_PRUEBA))
        poner_impresora_prueba();
}

// Null when the window does not become active or the dashboard does not load in time; callers
// check it before going on.
std::unique_ptr<Navegador> PruebaVistaPrevia::_ventana()
{
    auto n = std::make_unique<Navegador>(m_entorno.ajustes(), m_entorno.perfil());
    n->resize(1100, 800);
    n->show();
    // Keyboard shortcuts work only in the active window, and _abrir() relies on one.
    n->activateWindow();
    if (!QTest::qWaitForWindowActive(n.get()))
        return nullptr;
    QWebEngineView *dashboard = n->pestanas()->dashboard();
    // "Panel" is the title of the served document, so seeing it means the page arrived, not a
    // blank or error page.
    if (!QTest::qWaitFor([dashboard] { return dashboard->title() == QStringLiteral("Panel"); }, 20000))
        return nullptr;
    return n;
}

// Previews the current tab. Null when no preview comes up or it shows no pages within its wait;
// otherwise the first layout is already on screen, so a spy made afterwards sees only later ones.
VistaPrevia *PruebaVistaPrevia::_abrir(Navegador &n, int *paginas)
{
    pulsar(n, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    if (!QTest::qWaitFor([] { return _vista_previa_abierta() != nullptr; }, 10000))
        return nullptr;
    VistaPrevia *previa = _vista_previa_abierta();
    // Attached before the event loop runs again: a mostrada emitted earlier would be missed and
    // the wait would run out.
    QSignalSpy mostrada(previa, &VistaPrevia::mostrada);
    if (!mostrada.wait(30000))
        return nullptr;
    // The signal's first argument is the number of pages laid out.
    if (paginas)
        *paginas = mostrada.at(0).at(0).toInt();
    return previa;
}

void PruebaVistaPrevia::primera_pagina_con_tinta_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("vertical") << false;
    QTest::newRow("horizontal") << true;
}

void PruebaVistaPrevia::primera_pagina_con_tinta()
{
    QFETCH(bool, horizontal);
    auto n = _ventana();
    QVERIFY(n);
    // The portrait count is taken in both rows, as the yardstick for the landscape one.
    int verticales = 0;
    VistaPrevia *previa = _abrir(*n, &verticales);
    QVERIFY(previa);
    QCOMPARE(previa->windowTitle(), QStringLiteral("Vista previa de impresion"));
    for (const QString &texto : {QStringLiteral("Imprimir"), QStringLiteral("Cerrar"), QStringLiteral("Vertical"),
                                 QStringLiteral("Horizontal"), QStringLiteral("Acercar"), QStringLiteral("Alejar")})
        QVERIFY2(_boton(previa, texto), qPrintable(texto));
    QCOMPARE(previa->findChild<QComboBox *>()->currentText(), IMPRESORA_PRUEBA);
    QVERIFY(n->impresion()->trabajo()->en_vista_previa());
    QVERIFY(verticales >= 2);

    int paginas = verticales;
    if (horizontal) {
        // A new spy, made before the click, so that its first entry is the landscape layout and
        // not the one _abrir() waited for.
        QSignalSpy mostrada(previa, &VistaPrevia::mostrada);
        _boton(previa, QStringLiteral("Horizontal"))->click();
        QVERIFY(mostrada.wait(30000));
        paginas = mostrada.at(0).at(0).toInt();
        // Laid out again, not turned: the shorter sheet takes more pages.
        QVERIFY2(paginas > verticales, qPrintable(QStringLiteral("%1 > %2").arg(paginas).arg(verticales)));
    }
    auto *hojas = previa->findChild<QPrintPreviewWidget *>();
    QTRY_COMPARE(hojas->pageCount(), paginas);
    QTRY_COMPARE(_texto_pagina(previa), QStringLiteral("Pagina 1 de %1").arg(paginas));
    // Forward and back again: this tries both buttons and leaves page one showing, which the
    // picture below depends on.
    _boton(previa, QStringLiteral("Siguiente"))->click();
    QTRY_COMPARE(_texto_pagina(previa), QStringLiteral("Pagina 2 de %1").arg(paginas));
    _boton(previa, QStringLiteral("Anterior"))->click();
    QTRY_COMPARE(_texto_pagina(previa), QStringLiteral("Pagina 1 de %1").arg(paginas));
    // The whole sheet has to fit in the view; a clipped one would not have the paper's proportions
    // and _primera_hoja would wait in vain.
    _boton(previa, QStringLiteral("Pagina completa"))->click();

    // The first page on screen: a white sheet of the orientation chosen,
    // with the block at its top left, inside the margins, at its size.
    const QImage hoja = _primera_hoja(previa, horizontal);
    QVERIFY(!hoja.isNull());
    const QString nombre = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    // Saved before the measurements, so that a failed one leaves its picture behind.
    previa->grab().save(QDir(carpeta_capturas()).filePath(QStringLiteral("vista_previa_%1.png").arg(nombre)));

    QCOMPARE(hoja.width() > hoja.height(), horizontal);
    const QRectF bloque = _bloque_en_la_hoja(hoja);
    QVERIFY2(!bloque.isNull(), "la primera pagina sale en blanco");
    // Fractions become millimetres through the side they belong to. The 300 pixel block, at 96 to
    // the inch, is 300 / 96 x 25.4 = 79.4 mm: a fraction of 0.378 on the 210 side, or 0.267 on the
    // 297 side.
    const QSizeF papel_mm = horizontal ? QSizeF(297, 210) : QSizeF(210, 297);
    const QRectF en_mm(bloque.x() * papel_mm.width(), bloque.y() * papel_mm.height(),
                       bloque.width() * papel_mm.width(), bloque.height() * papel_mm.height());
    const QString donde = QStringLiteral("%1,%2 %3x%4 mm").arg(en_mm.x()).arg(en_mm.y()).arg(en_mm.width()).arg(en_mm.height());
    // The engine's margins, once: the page is not shrunk into a margin of
    // the sheet's own.
    QVERIFY2(qAbs(en_mm.x() - MARGEN_VISTA_PREVIA_MM) < 2 && qAbs(en_mm.y() - MARGEN_VISTA_PREVIA_MM) < 2,
             qPrintable(donde));
    // 300 x 200 CSS pixels are 79.4 x 52.9 mm.
    QVERIFY2(qAbs(en_mm.width() - 79.4) < 4 && qAbs(en_mm.height() - 52.9) < 4, qPrintable(donde));

    _boton(previa, QStringLiteral("Cerrar"))->click();
    QTRY_VERIFY(n->impresion()->trabajo()->libre());
}

void PruebaVistaPrevia::respuestas_viejas_descartadas()
{
    auto n = _ventana();
    QVERIFY(n);
    int verticales = 0;
    VistaPrevia *previa = _abrir(*n, &verticales);
    QVERIFY(previa);
    QSignalSpy mostrada(previa, &VistaPrevia::mostrada);
    // Turned and back before the engine answers: only the last layout
    // shows, once; the landscape one is dropped on the way.
    _boton(previa, QStringLiteral("Horizontal"))->click();
    // Both clicks run without returning to the event loop, so no answer can be handled in between.
    _boton(previa, QStringLiteral("Vertical"))->click();
    QVERIFY(mostrada.wait(30000));
    QCOMPARE(mostrada.count(), 1);
    // The landscape layout takes more pages, so the count alone tells which of the two was shown.
    QCOMPARE(mostrada.at(0).at(0).toInt(), verticales);
    QTRY_COMPARE(previa->findChild<QPrintPreviewWidget *>()->pageCount(), verticales);
    QVERIFY(_cerrar(*n));
}

void PruebaVistaPrevia::imprime_lo_mostrado_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("vertical") << false;
    QTest::newRow("horizontal") << true;
}

void PruebaVistaPrevia::imprime_lo_mostrado()
{
    QFETCH(bool, horizontal);
    auto n = _ventana();
    QVERIFY(n);
    // Watching starts before the preview opens, so a box or print dialog at any point of the test
    // is counted.
    Modales modales;
    _vigilar_modales(&modales);
    int paginas = 0;
    VistaPrevia *previa = _abrir(*n, &paginas);
    QVERIFY(previa);
    if (horizontal) {
        QSignalSpy mostrada(previa, &VistaPrevia::mostrada);
        _boton(previa, QStringLiteral("Horizontal"))->click();
        QVERIFY(mostrada.wait(30000));
        paginas = mostrada.at(0).at(0).toInt();
    }
    _boton(previa, QStringLiteral("Pagina completa"))->click();
    // Measured before printing, because the preview is gone once the job ends.
    const QRectF en_pantalla = _bloque_en_la_hoja(_primera_hoja(previa, horizontal));
    QVERIFY(!en_pantalla.isNull());
    QSignalSpy terminado(n->impresion()->trabajo(), &TrabajoImpresion::trabajo_terminado);

    _boton(previa, QStringLiteral("Imprimir"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!terminado.isEmpty(), 60000);
    QTRY_VERIFY(!_vista_previa_abierta());
    QVERIFY(n->impresion()->trabajo()->libre());

    // One sheet per page shown, each as it was on screen; no dialog asked
    // again for what was chosen.
    const QStringList impresas = esperar_impresiones(1);
    QCOMPARE(impresas.size(), 1);
    QCOMPARE(paginas_pdf(impresas.at(0)), paginas);
    // The last page is checked for ink, as a matching page count could still hide a blank one at
    // the end.
    QVERIFY(!zona_con_tinta(imagen_pagina_pdf(impresas.at(0), paginas)).isNull());
    // CUPS feeds a landscape sheet onto the paper turned a quarter.
    const QImage primera = imagen_pagina_pdf(impresas.at(0), 1, 50);
    QStringList vistas;
    bool igual = false;
    // Only turns that give the expected orientation are compared. If a landscape job comes out as
    // a standing page, 0 is skipped and 90 and 270 are both tried; one of them has the block at
    // the top left, the other at the opposite corner.
    for (const int giro : {0, 90, 270}) {
        const QImage hoja = primera.transformed(QTransform().rotate(giro));
        if ((hoja.width() > hoja.height()) != horizontal)
            continue;
        const QRectF impreso = _bloque_en_la_hoja(hoja);
        vistas << QStringLiteral("%1: %2,%3 %4x%5").arg(giro).arg(impreso.x()).arg(impreso.y())
                      .arg(impreso.width()).arg(impreso.height());
        // 0.02 is 4.2 mm on a 210 mm side. A turn without a block is ruled out first, since a null
        // rectangle has zeros that could pass for a position near the edge.
        igual = igual || (!impreso.isNull() && qAbs(impreso.x() - en_pantalla.x()) < 0.02
                          && qAbs(impreso.y() - en_pantalla.y()) < 0.02
                          && qAbs(impreso.width() - en_pantalla.width()) < 0.02);
    }
    QVERIFY2(igual, qPrintable(QStringLiteral("en pantalla %1,%2 %3x%4; impreso ")
                                   .arg(en_pantalla.x()).arg(en_pantalla.y()).arg(en_pantalla.width())
                                   .arg(en_pantalla.height())
                               + vistas.join(QStringLiteral("; "))));
    QCOMPARE(modales.dialogos_impresion, 0);
    QCOMPARE(modales.cajas, 0);
    QVERIFY(!QFile::exists(_ruta_temporal_impresion()));
}

void PruebaVistaPrevia::desde_el_menu_contextual()
{
    auto n = _ventana();
    QVERIFY(n);
    QWebEngineView *vista = n->pestanas()->dashboard();
    // The view's focus proxy is the inner widget that receives its input, and it may not exist
    // yet.
    QTRY_VERIFY(vista->focusProxy());
    QVERIFY(raton_atendido(vista));
    // To the right of the 300 x 200 block and of the short lines, so the click falls on empty
    // page.
    const QPoint punto(600, 400);
    QTest::mouseClick(vista->focusProxy(), Qt::RightButton, {}, punto);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());

    // The engine's own entries stay, in Spanish, with the one added.
    QAction *entrada = nullptr;
    for (QAction *accion : menu->actions())
        if (accion->text() == MENU_VISTA_PREVIA)
            entrada = accion;
    QVERIFY(entrada);
    QVERIFY(menu->actions().contains(vista->pageAction(QWebEnginePage::Reload)));
    QCOMPARE(vista->pageAction(QWebEnginePage::Reload)->text(), QStringLiteral("Recargar"));
    QVERIFY(menu->actions().contains(vista->pageAction(QWebEnginePage::Back)));
    QCOMPARE(menu->actions().count(entrada), 1);

    // Triggering an action from code does not close its menu, hence the explicit close.
    entrada->trigger();
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(_vista_previa_abierta(), 10000);
    QSignalSpy mostrada(_vista_previa_abierta(), &VistaPrevia::mostrada);
    QVERIFY(mostrada.wait(30000));
    QVERIFY(_cerrar(*n));
    QVERIFY(n->impresion()->trabajo()->libre());
}

void PruebaVistaPrevia::sin_impresora()
{
    QVERIFY(quitar_impresora_prueba());
    // Waits for Qt's own list to empty. Any other printer on the machine would make this fail, as
    // the launcher would then have somewhere to print.
    QTRY_VERIFY_WITH_TIMEOUT(QPrinterInfo::availablePrinterNames().isEmpty(), 10000);
    auto n = _ventana();
    QVERIFY(n);
    Modales modales;
    _vigilar_modales(&modales);

    pulsar(*n, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(modales.cajas, 1, 20000);
    QCOMPARE(modales.texto, AVISO_SIN_IMPRESORA);
    QVERIFY(!n->findChild<VistaPrevia *>());
    QVERIFY(n->impresion()->trabajo()->libre());
    // The tab is not held: it closes for good.
    QPointer<QWebEngineView> otra = n->nueva_pestana(m_entorno.servidor().base());
    // The page has to be loaded before the second request, which is for this new tab and raises
    // the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(otra->title(), QStringLiteral("Panel"), 20000);
    pulsar(*n, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(modales.cajas, 2, 20000);
    n->pestanas()->quitar(otra);
    // The QPointer turns null when the view is destroyed, so this proves more than its leaving the
    // tab bar.
    QTRY_VERIFY(!otra);
}

void PruebaVistaPrevia::ocupada_data()
{
    // "con" is what already holds the print job, "pide" the request made meanwhile; each pairing
    // must end in the busy notice and open nothing.
    QTest::addColumn<QString>("con");
    QTest::addColumn<QString>("pide");
    QTest::newRow("vista previa abierta, Ctrl+P") << "vista previa" << "imprimir";
    QTest::newRow("vista previa abierta, otra vista previa") << "vista previa" << "vista previa";
    QTest::newRow("vista previa abierta, la pagina de otra pestana") << "vista previa" << "pagina";
    QTest::newRow("imprimiendo otra pestana, vista previa") << "imprimiendo" << "vista previa";
}

void PruebaVistaPrevia::ocupada()
{
    QFETCH(QString, con);
    QFETCH(QString, pide);
    auto n = _ventana();
    QVERIFY(n);
    QWebEngineView *dashboard = n->pestanas()->dashboard();
    QWebEngineView *otra = n->nueva_pestana(m_entorno.servidor().base());
    QTRY_COMPARE_WITH_TIMEOUT(otra->title(), QStringLiteral("Panel"), 20000);
    QVERIFY(pagina_atiende(*n, otra, true));
    QSignalSpy avisos(n->impresion(), &Impresion::aviso);
    // Set before any printing starts, as the row that prints waits on it for the job's end.
    QSignalSpy terminadas(dashboard, &QWebEngineView::printFinished);

    Modales modales;
    if (con == QLatin1String("vista previa")) {
        n->impresion()->vista_previa(dashboard);
        QTRY_VERIFY(_vista_previa_abierta());
        _vigilar_modales(&modales);
    } else {
        DialogosImpresion dialogos;
        responder_dialogos_impresion(&dialogos, 1);
        n->impresion()->imprimir(dashboard);
        QVERIFY(n->impresion()->imprimiendo());
        // Watching begins only after the expected print dialog has been answered, so the count of
        // 0 checked later concerns the second request alone.
        _vigilar_modales(&modales);
    }

    if (pide == QLatin1String("imprimir")) {
        n->impresion()->imprimir(otra);
    } else if (pide == QLatin1String("vista previa")) {
        n->impresion()->vista_previa(otra);
    } else {
        QTest::mouseClick(otra->focusProxy(), Qt::LeftButton, {}, QPoint(400, 300));
        evaluar_js_sincrono(otra->page(), QStringLiteral("window.print(); true"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!avisos.isEmpty(), 20000);
    QCOMPARE(avisos.at(0).at(0).toString(), AVISO_IMPRESION_OCUPADA);
    // The refused request added no preview: the first is still the only one, or there is none
    // while printing.
    QCOMPARE(n->findChildren<VistaPrevia *>().size(), con == QLatin1String("vista previa") ? 1 : 0);
    QCOMPARE(modales.dialogos_impresion, 0);
    QCOMPARE(modales.cajas, 0);

    if (con == QLatin1String("vista previa")) {
        QVERIFY(n->impresion()->trabajo()->en_vista_previa());
        _vista_previa_abierta()->reject();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(terminadas.count(), 1, 60000);
    }
    // Free again: the next preview opens.
    QTRY_VERIFY(n->impresion()->trabajo()->libre());
    // Waited for apart from the job, which is free before the dialog object is gone; a leftover
    // would be mistaken for the new preview.
    QTRY_VERIFY(!n->findChild<VistaPrevia *>());
    n->impresion()->vista_previa(otra);
    QTRY_VERIFY(_vista_previa_abierta());
    QVERIFY(_cerrar(*n));
}

void PruebaVistaPrevia::pestana_cerrada_data()
{
    QTest::addColumn<bool>("con_pedido_en_curso");
    QTest::newRow("con las paginas mostradas") << false;
    QTest::newRow("con un pedido en curso") << true;
}

void PruebaVistaPrevia::pestana_cerrada()
{
    QFETCH(bool, con_pedido_en_curso);
    auto n = _ventana();
    QVERIFY(n);
    QPointer<QWebEngineView> otra = n->nueva_pestana(m_entorno.servidor().base());
    QTRY_COMPARE_WITH_TIMEOUT(otra->title(), QStringLiteral("Panel"), 20000);
    // The new tab is the current one, so the preview is of its page and not of the dashboard.
    QPointer<VistaPrevia> previa = _abrir(*n);
    QVERIFY(previa);
    QSignalSpy sin_pedidos(previa.data(), &VistaPrevia::sin_pedidos);

    // The page closes itself under the preview: off the bar, but its view
    // stays while the preview may still ask it for pages.
    evaluar_js_sincrono(otra->page(), QStringLiteral("window.close(); true"));
    n->pestanas()->quitar(otra);
    // Only the dashboard is left on the bar, while the QPointer on the next line shows that the
    // closed tab's view still exists.
    QCOMPARE(n->pestanas()->count(), 1);
    QVERIFY(otra);

    QSignalSpy mostrada(previa.data(), &VistaPrevia::mostrada);
    _boton(previa, QStringLiteral("Horizontal"))->click();
    // In the other row the rejection follows the click with no event loop in between, so the new
    // layout is still unanswered when the preview closes.
    if (!con_pedido_en_curso) {
        QVERIFY(mostrada.wait(30000));
        QVERIFY(otra);
    }
    previa->reject();
    // The job is free at once; the view goes once the engine has answered.
    QVERIFY(n->impresion()->trabajo()->libre());
    // The preview reports that no request is pending; from then on the page's view and the dialog
    // itself may be destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!sin_pedidos.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!otra, 10000);
    QTRY_VERIFY(!previa);

    // The window lives on and previews its dashboard.
    QVERIFY(_abrir(*n));
    QVERIFY(_cerrar(*n));
}

void PruebaVistaPrevia::pagina_caida_antes_de_imprimir()
{
    auto n = _ventana();
    QVERIFY(n);
    QWebEngineView *vista = n->pestanas()->dashboard();
    VistaPrevia *previa = _abrir(*n);
    QVERIFY(previa);
    // Attached before the kill, or the signal could be missed.
    QSignalSpy terminado(vista, &QWebEngineView::renderProcessTerminated);
    const qint64 pid = vista->page()->renderProcessPid();
    // Guards the call below: kill() with 0 signals the test's own process group, and with -1 every
    // process it may signal.
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!terminado.isEmpty(), 20000);

    Modales modales;
    // Only now, so the single box expected is the one that answers the print button.
    _vigilar_modales(&modales);
    QSignalSpy empezados(n->impresion()->trabajo(), &TrabajoImpresion::trabajo_empezado);
    _boton(previa, QStringLiteral("Imprimir"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(modales.cajas, 1, 20000);
    QCOMPARE(modales.texto, AVISO_PAGINA_CAIDA_IMPRESION);
    // The notice comes in place of a job, not after one had begun.
    QCOMPARE(empezados.count(), 0);
    QTRY_VERIFY(n->impresion()->trabajo()->libre());
}

void PruebaVistaPrevia::ventana_cerrada_con_un_pedido_en_curso()
{
    auto n = _ventana();
    QVERIFY(n);
    QPointer<QWebEngineView> vista = n->pestanas()->dashboard();
    VistaPrevia *previa = _abrir(*n);
    QVERIFY(previa);
    // The engine is laying the page out again as the window goes: the
    // page waits for its answer, then goes, and the launcher lives on.
    _boton(previa, QStringLiteral("Horizontal"))->click();
    // Destroys the window with the request pending. The raw preview pointer must not be used from
    // here on; the page is followed through its QPointer.
    n.reset();
    QVERIFY(vista);
    QTRY_VERIFY_WITH_TIMEOUT(!vista, 30000);
    // A second window on the same profile shows that the late destruction left it usable.
    auto otra = _ventana();
    QVERIFY(otra);
    QVERIFY(_abrir(*otra));
    QVERIFY(_cerrar(*otra));
}

// Supplies main() with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(PruebaVistaPrevia)
#include "prueba_vista_previa.moc"
