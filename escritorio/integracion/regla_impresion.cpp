/*
 * Keeps, for each watched view, the user's last gesture, the turns of its document and the deaths
 * of its renderer, and answers from them whether a print request may go on. Signals and the event
 * filter fill the entry in; tomar_gesto, turno and respondida read and update it as requests come
 * and are answered. An entry lives from vigilar until the view is destroyed, and a view without
 * one gets no gesture and an ignored turn.
 */
#include "integracion/regla_impresion.h"

#include "arranque/globales.h"
#include "arranque/registro.h"

#include <QChildEvent>
#include <QEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <utility>

namespace lanzador {

ReglaImpresion::ReglaImpresion(RelojMs reloj, QObject *padre)
    : QObject(padre)
    , _reloj(std::move(reloj))
{
}

void ReglaImpresion::vigilar(QWebEngineView *vista)
{
    // The engine does not say whether a request follows the user's action,
    // so the rule sees the user's clicks and keys itself: in the widget that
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
            // The count never goes down. A reload clears `caida`, so only the count still shows
            // imprimible that the renderer died in between.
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
    // The view is half destroyed when this runs; the key serves only as an address to look up and
    // is never read through.
    connect(vista, &QObject::destroyed, this, [this, clave] { _pestanas.remove(clave); });
}

bool ReglaImpresion::eventFilter(QObject *objeto, QEvent *evento)
{
    switch (evento->type()) {
    case QEvent::ChildAdded:
        if (auto *vista = qobject_cast<QWebEngineView *>(objeto); vista && _pestanas.contains(vista)) {
            QObject *hijo = static_cast<QChildEvent *>(evento)->child();
            // The widget of a new renderer needs the filter too, or clicks and keys would stop
            // counting after a crash.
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
            // Only the child that takes the view's focus counts as the page; a click in another
            // child widget is no gesture.
            if (vista && vista->focusProxy() == widget) {
                const auto pestana = _pestanas.find(vista);
                if (pestana != _pestanas.end()) {
                    pestana->con_gesto = true;
                    pestana->gesto = _reloj();
                }
            }
        }
        break;
    default:
        break;
    }
    // The rule only watches: the event goes on to the page as if no filter were there.
    return QObject::eventFilter(objeto, evento);
}

bool ReglaImpresion::tomar_gesto(const QWebEngineView *vista)
{
    const auto pestana = _pestanas.find(vista);
    if (pestana == _pestanas.end())
        return false;
    // The limit is inclusive: with a gesture at 10000, a request at 15000 is the user's and one at
    // 15001 is not. The flag is cleared either way, so a second request after the same click gets
    // false.
    const bool del_usuario = pestana->con_gesto && _reloj() - pestana->gesto <= GESTO_RECIENTE_MS;
    pestana->con_gesto = false;
    return del_usuario;
}

Turno ReglaImpresion::turno(const QWebEngineView *vista)
{
    const auto pestana = _pestanas.find(vista);
    if (pestana == _pestanas.end())
        return Turno::Ignorada;
    // The turns are the document's: a page's reloads of its own address,
    // and its changes of address without a load, keep them; a document
    // loaded from another address starts anew.
    const QUrl direccion = vista->url().adjusted(QUrl::RemoveFragment);
    if (pestana->cargada && direccion != pestana->direccion)
        pestana->turnos = TurnosImpresion();
    // The load is spent by this request. If the address later changes without a load, the turns
    // stay and `direccion` just follows it.
    pestana->cargada = false;
    pestana->direccion = direccion;
    const Turno turno = pestana->turnos.pedida(_reloj());
    if (turno == Turno::Rechazada)
        qCWarning(registro_cat).noquote() << "Impresion rechazada: la pagina la pide una y otra vez:"
                                          << _direccion_para_registro(vista->url());
    return turno;
}

void ReglaImpresion::respondida(const QWebEngineView *vista)
{
    const auto pestana = _pestanas.find(vista);
    if (pestana != _pestanas.end())
        pestana->turnos.respondida(_reloj());
}

std::function<bool()> ReglaImpresion::imprimible(QWebEngineView *vista) const
{
    const QPointer<const ReglaImpresion> regla(this);
    const QPointer<QWebEngineView> guardada(vista);
    const QPointer<QWebEnginePage> pagina = vista->page();
    // value() gives a default entry with 0 deaths for an unwatched view and adds nothing to the
    // table.
    const quint64 caidas = _pestanas.value(vista).caidas;
    return [regla, guardada, pagina, caidas] {
        if (!regla || !guardada)
            return false;
        const auto pestana = regla->_pestanas.constFind(guardada.data());
        if (pestana == regla->_pestanas.constEnd())
            return guardada->page() == pagina;
        // With 2 deaths at the call, a crash makes it 3; after a reload `caida` is false again,
        // but 3 is not 2 and the answer stays false.
        return !pestana->caida && pestana->caidas == caidas && guardada->page() == pagina;
    };
}

} // namespace lanzador
