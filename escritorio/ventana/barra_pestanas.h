#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

class QIcon;
class QMouseEvent;
class QWebEngineView;

namespace lanzador {

class PaginaTalvora;
struct VentanaDePagina;

// Tab bar whose first tab stays where it is. Everything that is aimed at the
// dashboard finds it at position 0, so a drag may neither move that tab nor
// bring another one in front of it; the other tabs reorder among themselves.
class BarraPestanas : public QTabBar
{
    Q_OBJECT

public:
    explicit BarraPestanas(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The press that may start a drag: on the first tab it starts none; on
    // another tab it keeps where the pointer and that tab's edges were, which
    // fixes where the dragged tab is drawn for every later pointer position.
    bool _arrastre_bloqueado = false;
    bool _arrastre_posible = false;
    QPoint _pulsacion;
    QRect _rect_pulsado;
};

// The window's tabs, and their owner. The first tab, the dashboard, stays
// at position 0 for the whole run and has no close button; every other tab
// comes from anadir. Each tab is a view with its page as a child. The other
// parts of the window ask here for the dashboard and the pages, and listen
// here for changes.
//
// A tab's life follows one rule. A tab can be held: while a dialog of its
// page is open (the box belongs to the view and its loop runs inside the
// page's code), while the engine still works on its page's warm-up PDF, and
// while anyone has called retener for it (a print job, the check of a
// renderer). Removing a tab takes it off the bar at once, except under its
// page's open box, where it waits for the box; its view, page and all, is
// deleted from the event loop once the last hold has ended.
class Pestanas : public QTabWidget
{
    Q_OBJECT

public:
    explicit Pestanas(QWidget *parent = nullptr);
    ~Pestanas() override;

    // The view at position 0; null before the first tab.
    QWebEngineView *dashboard() const;
    // The view at `posicion`, or null.
    QWebEngineView *vista(int posicion) const;
    QWebEngineView *vista_actual() const;
    // The pages of the open tabs, in the tabs' order.
    QList<PaginaTalvora *> paginas() const;

    // A tab at the end for the view, made current; the first one becomes the
    // dashboard. Its text and icon follow the page's title and icon.
    void anadir(QWebEngineView *vista);

    // The user closes the tab (its button, Ctrl+W): the page sees its own
    // window.close() first, so that a page with unsaved changes asks, and
    // the tab goes once the page agrees. Neither the dashboard nor the last
    // tab ever goes.
    void cerrar(int posicion);
    // The tab goes without asking its page again (the page asked to close,
    // or has agreed to): off the bar now, deleted once no hold is left.
    void quitar(QWebEngineView *vista);

    // A hold on the tab of `vista`, for whoever must keep its page alive
    // (the engine printing it); every retener is matched by one soltar.
    void retener(QWebEngineView *vista);
    void soltar(QWebEngineView *vista);

    // What a page of these tabs asks of them: the pages, the holds, and a
    // new tab through `nueva_pestana`. It answers nothing once the tabs have
    // gone (a page kept for its dialog can outlive them).
    VentanaDePagina enlaces(std::function<QWebEngineView *()> nueva_pestana);

    // The window goes: every view goes now, except those held, which leave
    // the window and go once their hold ends (a page's open boxes are
    // closed for it).
    void desmontar();

Q_SIGNALS:
    void pestana_anadida(QWebEngineView *vista);
    // Off the bar; the view itself may wait for its holds.
    void pestana_quitada(QWebEngineView *vista);

private:
    // The 150 ms fallback of a tab's close: preguntas is how many dialogs its
    // page had shown when the close was asked.
    void _cierre_forzado(QWebEngineView *vista, int preguntas);
    void _titulo(QWebEngineView *vista, const QString &titulo);
    void _icono(QWebEngineView *vista, const QIcon &icono);
    bool _retenida(QWebEngineView *vista) const;
    // A removed view goes once nothing holds it.
    void _borrar_si_libre(QWebEngineView *vista);

    struct Retencion {
        int cuantas = 0;
        QMetaObject::Connection fin;   // the view's destruction clears them
    };
    QHash<const QWebEngineView *, Retencion> _retenciones;
    // Removed, waiting for their holds to end.
    QList<QPointer<QWebEngineView>> _retiradas;
};

} // namespace lanzador
