#include "ventana/barra_pestanas.h"

#include "arranque/globales.h"
#include "arranque/texto.h"
#include "ventana/pagina.h"

#include <QDialog>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace lanzador {

namespace {

const QString TEXTO_CARGANDO = QStringLiteral("Cargando...");
const QString TEXTO_DASHBOARD = QStringLiteral("DASHBOARD");
const QString SCRIPT_CERRAR = QStringLiteral("try { window.close(); } catch(e) {}");
constexpr int ESPERA_CIERRE_MS = 150;
constexpr int LARGO_TITULO = 30;

bool _vertical(QTabBar::Shape forma)
{
    switch (forma) {
    case QTabBar::RoundedWest:
    case QTabBar::RoundedEast:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast:
        return true;
    default:
        return false;
    }
}

} // namespace

BarraPestanas::BarraPestanas(QWidget *parent)
    : QTabBar(parent)
{
}

void BarraPestanas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const int indice = tabAt(pos);
        _arrastre_bloqueado = indice == 0;
        _arrastre_posible = indice > 0;
        _pulsacion = pos;
        _rect_pulsado = indice >= 0 ? tabRect(indice) : QRect();
    }
    QTabBar::mousePressEvent(event);
}

void BarraPestanas::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !isMovable()) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    if (_arrastre_bloqueado) {
        // The press stays a click: the base never sees a move to start a drag on.
        event->accept();
        return;
    }
    if (!_arrastre_posible || count() == 0) {
        QTabBar::mouseMoveEvent(event);
        return;
    }

    // While dragging, the base draws the tab at its press-time place shifted by
    // how far the pointer has gone (it re-bases that offset whenever it swaps
    // tabs). Holding the pointer back keeps the dragged tab from reaching over
    // the first one, so the base never picks that one to swap with.
    const QRect primera = tabRect(0);
    QPointF pos = event->position();
    if (_vertical(shape())) {
        pos.setY(std::max<qreal>(pos.y(), _pulsacion.y() + primera.bottom() + 1 - _rect_pulsado.top()));
    } else if (isRightToLeft()) {
        pos.setX(std::min<qreal>(pos.x(), _pulsacion.x() + primera.left() - 1 - _rect_pulsado.right()));
    } else {
        pos.setX(std::max<qreal>(pos.x(), _pulsacion.x() + primera.right() + 1 - _rect_pulsado.left()));
    }
    if (pos == event->position()) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    const QPointF global = event->globalPosition() + (pos - event->position());
    QMouseEvent retenido(event->type(), pos, global, event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
    retenido.setTimestamp(event->timestamp());
    QTabBar::mouseMoveEvent(&retenido);
    event->setAccepted(retenido.isAccepted());
}

void BarraPestanas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _arrastre_bloqueado = false;
        _arrastre_posible = false;
    }
    QTabBar::mouseReleaseEvent(event);
}

Pestanas::Pestanas(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new BarraPestanas(this));
    connect(this, &QTabWidget::tabCloseRequested, this, &Pestanas::cerrar);
}

Pestanas::~Pestanas() = default;

QWebEngineView *Pestanas::dashboard() const
{
    return vista(0);
}

QWebEngineView *Pestanas::vista(int posicion) const
{
    return qobject_cast<QWebEngineView *>(widget(posicion));
}

QWebEngineView *Pestanas::vista_actual() const
{
    return qobject_cast<QWebEngineView *>(currentWidget());
}

QList<PaginaTalvora *> Pestanas::paginas() const
{
    QList<PaginaTalvora *> todas;
    for (int i = 0; i < count(); ++i) {
        if (QWebEngineView *v = vista(i)) {
            if (auto *pagina = qobject_cast<PaginaTalvora *>(v->page()))
                todas.append(pagina);
        }
    }
    return todas;
}

void Pestanas::anadir(QWebEngineView *vista)
{
    const bool primera = count() == 0;
    const int posicion = addTab(vista, primera ? TEXTO_DASHBOARD : TEXTO_CARGANDO);
    if (primera) {
        // The style puts the close button on one side or the other: clear both.
        tabBar()->setTabButton(posicion, QTabBar::RightSide, nullptr);
        tabBar()->setTabButton(posicion, QTabBar::LeftSide, nullptr);
    }
    setCurrentIndex(posicion);
    connect(vista, &QWebEngineView::titleChanged, this,
            [this, vista](const QString &titulo) { _titulo(vista, titulo); });
    connect(vista, &QWebEngineView::iconChanged, this, [this, vista](const QIcon &icono) { _icono(vista, icono); });
    Q_EMIT pestana_anadida(vista);
}

void Pestanas::cerrar(int posicion)
{
    if (count() <= 1 || posicion <= 0)
        return;
    QWebEngineView *v = vista(posicion);
    if (!v)
        return;

    auto *pagina = qobject_cast<PaginaTalvora *>(v->page());
    // A page waiting in one of its scripts' boxes (one after another, maybe)
    // has its box closed and shows no more; the close goes on as usual once
    // the box's loop has returned.
    if (pagina && pagina->_en_caja_de_script()) {
        pagina->_cerrar_cajas();
        connect(pagina, &PaginaTalvora::_dialogo_terminado, this, [this, v = QPointer<QWebEngineView>(v)] {
            QTimer::singleShot(0, this, [this, v] {
                const int donde = v ? indexOf(v) : -1;
                if (donde >= 0)
                    cerrar(donde);
            });
        }, Qt::SingleShotConnection);
        return;
    }

    // Let the page see its own window.close(), so the page that opened it can
    // update its records; a page with unsaved changes asks the user first.
    const int preguntas = pagina ? pagina->_dialogos_mostrados() : 0;
    if (QWebEnginePage *propia = v->page())
        propia->runJavaScript(SCRIPT_CERRAR);
    QTimer::singleShot(ESPERA_CIERRE_MS, this, [this, v = QPointer<QWebEngineView>(v), preguntas] {
        if (v)
            _cierre_forzado(v, preguntas);
    });
}

void Pestanas::_cierre_forzado(QWebEngineView *vista, int preguntas)
{
    if (indexOf(vista) < 0)
        return;
    auto *pagina = qobject_cast<PaginaTalvora *>(vista->page());
    if (!pagina) {
        quitar(vista);
        return;
    }
    // The page asked the user, or is asking: the answer decides, and "leave"
    // comes back as the page's close request.
    if (pagina->_en_dialogo() || pagina->_dialogos_mostrados() != preguntas)
        return;
    // The page ignored window.close() without asking (Chromium refuses it in
    // a tab that no script opened and that has been navigated). The engine's
    // own close still runs its beforeunload and then requests the close, which
    // removes the tab; a page that hangs is let go by the engine's own limit.
    pagina->triggerAction(QWebEnginePage::RequestClose);
}

void Pestanas::quitar(QWebEngineView *vista)
{
    if (!vista)
        return;
    const int posicion = indexOf(vista);
    // The last tab is never removed, and neither is the dashboard: everything
    // aimed at it looks at position 0.
    if (posicion <= 0 || count() <= 1)
        return;
    // Its page's box is over the tab and its loop runs inside the page's
    // code: the tab stays under the box, and goes once the dialog has ended.
    if (auto *en_dialogo = qobject_cast<PaginaTalvora *>(vista->page()); en_dialogo && en_dialogo->_en_dialogo()) {
        connect(en_dialogo, &PaginaTalvora::_dialogo_terminado, this,
                [this, v = QPointer<QWebEngineView>(vista)] { quitar(v); }, Qt::SingleShotConnection);
        return;
    }
    removeTab(posicion);
    // Out of sight at once; removeTab leaves the view a hidden child of the
    // stack until it goes.
    vista->hide();
    _retiradas.append(vista);
    Q_EMIT pestana_quitada(vista);
    if (auto *pagina = qobject_cast<PaginaTalvora *>(vista->page())) {
        // A dialog may still open off the bar (the page's code runs on).
        const QPointer<QWebEngineView> v(vista);
        connect(pagina, &PaginaTalvora::_dialogo_terminado, this, [this, v] { _borrar_si_libre(v); });
        connect(pagina, &PaginaTalvora::_preparada, this, [this, v] { _borrar_si_libre(v); });
    }
    _borrar_si_libre(vista);
}

void Pestanas::retener(QWebEngineView *vista)
{
    if (!vista)
        return;
    Retencion &retencion = _retenciones[vista];
    // A view destroyed outright takes its holds with it: another view may
    // come to live at its address.
    if (retencion.cuantas++ == 0)
        retencion.fin = connect(vista, &QObject::destroyed, this, [this, vista] { _retenciones.remove(vista); });
}

void Pestanas::soltar(QWebEngineView *vista)
{
    const auto retencion = _retenciones.find(vista);
    if (retencion == _retenciones.end())
        return;
    if (--retencion->cuantas <= 0) {
        disconnect(retencion->fin);
        _retenciones.erase(retencion);
    }
    _borrar_si_libre(vista);
}

bool Pestanas::_retenida(QWebEngineView *vista) const
{
    if (_retenciones.contains(vista))
        return true;
    // The page's own code waits inside its dialog until the box's loop
    // returns, and the engine dies answering a warm-up PDF of a page that
    // has gone.
    auto *pagina = qobject_cast<PaginaTalvora *>(vista->page());
    return pagina && (pagina->_en_dialogo() || pagina->_preparando());
}

void Pestanas::_borrar_si_libre(QWebEngineView *vista)
{
    if (!vista || indexOf(vista) >= 0 || !_retiradas.contains(vista) || _retenida(vista))
        return;
    _retiradas.removeAll(vista);
    // From the event loop, never inside the signal that asked; the page goes
    // with its view.
    vista->deleteLater();
}

VentanaDePagina Pestanas::enlaces(std::function<QWebEngineView *()> nueva_pestana)
{
    const QPointer<Pestanas> estas(this);
    VentanaDePagina enlaces;
    enlaces.nueva_pestana = [estas, nueva_pestana = std::move(nueva_pestana)]() -> PaginaTalvora * {
        QWebEngineView *vista = estas && nueva_pestana ? nueva_pestana() : nullptr;
        return vista ? qobject_cast<PaginaTalvora *>(vista->page()) : nullptr;
    };
    enlaces.paginas = [estas] { return estas ? estas->paginas() : QList<PaginaTalvora *>(); };
    enlaces.retener = [estas](QWebEngineView *vista) {
        if (estas)
            estas->retener(vista);
    };
    enlaces.soltar = [estas](QWebEngineView *vista) {
        if (estas)
            estas->soltar(vista);
    };
    return enlaces;
}

void Pestanas::desmontar()
{
    // Nothing reacts to the tabs while they go.
    blockSignals(true);
    QList<QWebEngineView *> vistas;
    for (int i = 0; i < count(); ++i)
        if (QWebEngineView *v = vista(i))
            vistas.append(v);
    for (const QPointer<QWebEngineView> &retirada : std::as_const(_retiradas))
        if (retirada && !vistas.contains(retirada.data()))
            vistas.append(retirada.data());
    _retiradas.clear();
    for (const Retencion &retencion : std::as_const(_retenciones))
        disconnect(retencion.fin);
    _retenciones.clear();
    // A page inside a dialog of its own (the window closed under a "leave
    // this page?" box) cannot go now: its code resumes when the box's loop
    // returns. Its view leaves the window, its box is closed, and both go
    // once the dialog has ended. A page whose warm-up PDF the engine still
    // works on waits for it the same way. A print job goes with the window.
    for (QWebEngineView *v : std::as_const(vistas)) {
        auto *pagina = qobject_cast<PaginaTalvora *>(v->page());
        if (!pagina || (!pagina->_en_dialogo() && !pagina->_preparando())) {
            delete v;
            continue;
        }
        v->hide();
        v->setParent(nullptr);
        if (!pagina->_en_dialogo()) {
            connect(pagina, &PaginaTalvora::_preparada, v, &QObject::deleteLater);
            continue;
        }
        connect(pagina, &PaginaTalvora::_dialogo_terminado, v, &QObject::deleteLater);
        const QList<QDialog *> cajas = v->findChildren<QDialog *>();
        for (QDialog *caja : cajas)
            caja->reject();
    }
}

void Pestanas::_titulo(QWebEngineView *vista, const QString &titulo)
{
    const int posicion = indexOf(vista);
    if (posicion < 0)
        return;
    const QString texto = (titulo.isEmpty() ? TITULO : titulo).trimmed();
    setTabToolTip(posicion, texto);
    if (posicion == 0)
        return;
    setTabText(posicion, texto.isEmpty() ? TITULO : _primeros_caracteres(texto, LARGO_TITULO));
}

void Pestanas::_icono(QWebEngineView *vista, const QIcon &icono)
{
    const int posicion = indexOf(vista);
    if (posicion < 0 || icono.isNull())
        return;
    setTabIcon(posicion, icono);
}

} // namespace lanzador
