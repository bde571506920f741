#pragma once

// Whether a view's page may have the printing it asks for now: the user's
// own clicks and keys in the page, the page's turns (TurnosImpresion) for
// the requests nothing of the user came before, and whether its renderer
// has died.

#include "integracion/turnos_impresion.h"

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class QWebEngineView;

namespace lanzador {

class ReglaImpresion : public QObject
{
    Q_OBJECT

public:
    // The gestures and the turns are timed on `reloj`.
    explicit ReglaImpresion(RelojMs reloj, QObject *padre = nullptr);

    // From here on the user's clicks and keys in the view's page, and
    // whether its renderer lives, are followed, until the view goes.
    void vigilar(QWebEngineView *vista);
    bool vigila(const QWebEngineView *vista) const { return _pestanas.contains(vista); }

    // A request of the view's page has come: whether a click or key of the
    // user in it came within GESTO_RECIENTE_MS. One action of the user, one
    // request: the action is used up either way.
    bool tomar_gesto(const QWebEngineView *vista);
    // The turn of a request that no action of the user came before; a
    // refusal is logged here, and is the caller's to say.
    Turno turno(const QWebEngineView *vista);
    // A request taken by turno() has been answered, whatever the answer.
    void respondida(const QWebEngineView *vista);

    // Answers, whenever asked, whether the page the view holds now can
    // still be printed as that page: its renderer is alive, has not died
    // since this call even if reloaded, and the view holds the same page.
    std::function<bool()> imprimible(QWebEngineView *vista) const;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    RelojMs _reloj;
    // What the rule knows of each watched view, until it goes.
    struct Pestana {
        bool con_gesto = false;   // a click or key of the user in its page...
        qint64 gesto = 0;         // ...at this time, not yet taken by a request
        TurnosImpresion turnos;   // of the document at `direccion`
        QUrl direccion;           // without its fragment
        bool cargada = false;     // a load has started since the last request of the page
        bool caida = false;       // its renderer died, and no load has started since
        quint64 caidas = 0;       // how often its renderer has died
    };
    QHash<const QWebEngineView *, Pestana> _pestanas;
};

} // namespace lanzador
