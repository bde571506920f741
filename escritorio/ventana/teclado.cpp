#include "ventana/teclado.h"

#include "integracion/impresion.h"
#include "ventana/buscar.h"
#include "ventana/navegador.h"
#include "ventana/pantalla_completa.h"
#include "ventana/recuperacion.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>
#include <QWebEngineView>

#include <functional>

namespace lanzador {

namespace {

// Steps closer than this count as equal: the engine rounds the factor.
constexpr double CASI = 0.001;

void atajo(Navegador *navegador, const QList<QKeySequence> &teclas, std::function<void()> hacer)
{
    for (const QKeySequence &tecla : teclas) {
        auto *s = new QShortcut(tecla, navegador);
        // The page has the focus nearly always: the keys must reach the
        // window from anywhere inside it.
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, navegador, hacer);
    }
}

void mover_pestana(Navegador *navegador, int paso)
{
    QTabWidget *tabs = navegador->pestanas();
    if (tabs->count() < 2)
        return;
    tabs->setCurrentIndex((tabs->currentIndex() + paso + tabs->count()) % tabs->count());
}

void zoom(Navegador *navegador, int direccion)
{
    if (QWebEngineView *vista = _vista_actual(navegador))
        vista->setZoomFactor(_siguiente_zoom(vista->zoomFactor(), direccion));
}

} // namespace

double _siguiente_zoom(double actual, int direccion)
{
    if (direccion == 0)
        return 1.0;
    if (direccion > 0) {
        for (double paso : PASOS_ZOOM)
            if (paso > actual + CASI)
                return paso;
        return PASOS_ZOOM[std::size(PASOS_ZOOM) - 1];
    }
    for (auto i = std::size(PASOS_ZOOM); i-- > 0;)
        if (PASOS_ZOOM[i] < actual - CASI)
            return PASOS_ZOOM[i];
    return PASOS_ZOOM[0];
}

QWebEngineView *_vista_actual(Navegador *navegador)
{
    return qobject_cast<QWebEngineView *>(navegador->pestanas()->currentWidget());
}

void _instalar_teclado(Navegador *n)
{
    atajo(n, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}, [n] {
        _recargar_vista(_vista_actual(n));
    });
    // Exactly the close button's path; the dashboard has none.
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_W)}, [n] {
        const int posicion = n->pestanas()->currentIndex();
        if (posicion > 0)
            n->_cerrar_pestana(posicion);
    });
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
          [n] { mover_pestana(n, 1); });
    atajo(n,
          {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
           QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
          [n] { mover_pestana(n, -1); });
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_F)}, [n] { _abrir_buscar(_vista_actual(n)); });
    atajo(n,
          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)},
          [n] { zoom(n, 1); });
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [n] { zoom(n, -1); });
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [n] { zoom(n, 0); });
    atajo(n, {QKeySequence(Qt::Key_F11)}, [n] { n->pantalla_completa()->alternar(); });
    // The printing path of a page's own window.print().
    atajo(n, {QKeySequence(Qt::CTRL | Qt::Key_P)}, [n] {
        if (QWebEngineView *vista = _vista_actual(n))
            n->impresion()->imprimir(vista);
    });
}

} // namespace lanzador
