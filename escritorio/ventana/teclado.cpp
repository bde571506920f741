/*
 * Binds the window's keys to reload, tab, find, zoom, print and full-screen actions.
 * _instalar_teclado hands groups of keys with a lambda to atajo, which makes the shortcuts. The
 * current view is looked up when a key is pressed, not at installation, so the keys follow tab
 * changes. Zooming picks the neighbouring step through _siguiente_zoom, sets it on the view and
 * records it when recuerdos is given.
 */
#include "ventana/teclado.h"

#include "ventana/barra_pestanas.h"
#include "ventana/buscar.h"
#include "ventana/pantalla_completa.h"
#include "ventana/recuperacion.h"
#include "ventana/recuerdos.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWebEngineView>

#include <functional>

namespace lanzador {

namespace {

// Steps closer than this count as equal: the engine rounds the factor.
constexpr double CASI = 0.001;

void atajo(QWidget *ventana, const QList<QKeySequence> &teclas, std::function<void()> hacer)
{
    for (const QKeySequence &tecla : teclas) {
        auto *s = new QShortcut(tecla, ventana);
        // The page has the focus nearly always: the keys must reach the
        // window from anywhere inside it.
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, ventana, hacer);
    }
}

void mover_pestana(Pestanas *tabs, int paso)
{
    // Also keeps the modulo below from dividing by zero when there are no tabs.
    if (tabs->count() < 2)
        return;
    // Adding the count keeps a step back from going negative: of 3 tabs, from index 0, (0 - 1 + 3)
    // % 3 gives 2, the last.
    tabs->setCurrentIndex((tabs->currentIndex() + paso + tabs->count()) % tabs->count());
}

void zoom(Pestanas *pestanas, int direccion, Recuerdos *recuerdos)
{
    QWebEngineView *vista = pestanas->vista_actual();
    if (!vista)
        return;
    const double factor = _siguiente_zoom(vista->zoomFactor(), direccion);
    vista->setZoomFactor(factor);
    // Ctrl+0 forgets the host's zoom.
    if (recuerdos)
        recuerdos->fijar_zoom(vista->url(), direccion == 0 ? std::nullopt : std::optional<double>(factor));
}

} // namespace

double _siguiente_zoom(double actual, int direccion)
{
    if (direccion == 0)
        return 1.0;
    // A factor read back as 1.0999 counts as 1.1, so the next step up is 1.25, not 1.1 again.
    if (direccion > 0) {
        for (double paso : PASOS_ZOOM)
            if (paso > actual + CASI)
                return paso;
        return PASOS_ZOOM[std::size(PASOS_ZOOM) - 1];
    }
    // The index is unsigned: testing it before the decrement visits 16 down to 0 and then ends the
    // loop.
    for (auto i = std::size(PASOS_ZOOM); i-- > 0;)
        if (PASOS_ZOOM[i] < actual - CASI)
            return PASOS_ZOOM[i];
    return PASOS_ZOOM[0];
}

// The lambdas keep plain pointers, so the objects passed here must live as long as the shortcuts,
// which are children of v.
void _instalar_teclado(QWidget *v, Pestanas *p, PantallaCompleta *pantalla_completa,
                       std::function<void(QWebEngineView *)> imprimir,
                       std::function<void(QWebEngineView *)> vista_previa, Recuerdos *recuerdos)
{
    atajo(v, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}, [p] {
        _recargar_vista(p->vista_actual());
    });
    // Exactly the close button's path; the dashboard has none.
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_W)}, [p] { p->cerrar(p->currentIndex()); });
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
          [p] { mover_pestana(p, 1); });
    // Qt commonly reports Shift+Tab as Backtab, hence both forms.
    atajo(v,
          {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
           QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
          [p] { mover_pestana(p, -1); });
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_F)}, [p] { _abrir_buscar(p->vista_actual()); });
    atajo(v,
          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)},
          [p, recuerdos] { zoom(p, 1, recuerdos); });
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [p, recuerdos] { zoom(p, -1, recuerdos); });
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [p, recuerdos] { zoom(p, 0, recuerdos); });
    atajo(v, {QKeySequence(Qt::Key_F11)}, [pantalla_completa] { pantalla_completa->alternar(); });
    atajo(v, {QKeySequence(Qt::CTRL | Qt::Key_P)}, [p, imprimir = std::move(imprimir)] {
        if (QWebEngineView *vista = p->vista_actual())
            imprimir(vista);
    });
    // Calling an empty std::function throws, so without a preview the shortcut is not made.
    if (vista_previa)
        atajo(v, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}, [p, vista_previa = std::move(vista_previa)] {
            if (QWebEngineView *vista = p->vista_actual())
                vista_previa(vista);
        });
}

} // namespace lanzador
