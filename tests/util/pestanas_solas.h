#pragma once

// The tabs and the page class without the window around them: a plain
// widget holding a Pestanas whose every tab gets a PaginaTalvora on the
// given profile, wired to open its windows as tabs here. No menu bar,
// theme, bridge, printing or keys: for the tests of the page class and of
// the tabs themselves.

#include "arranque/ajustes.h"
#include "ventana/barra_pestanas.h"

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace lanzador::pruebas {

class PestanasSolas : public QWidget
{
public:
    // The dashboard tab comes first, on the server of `ajustes`.
    PestanasSolas(const Ajustes &ajustes, QWebEngineProfile *perfil);
    ~PestanasSolas() override;

    // A tab at the end, current, loading url when one is given.
    QWebEngineView *nueva_pestana(const QUrl &url = QUrl());

    Pestanas *pestanas() const { return _pestanas; }
    QWebEngineProfile *perfil() const { return _perfil; }

private:
    const Ajustes _ajustes;
    QWebEngineProfile *_perfil;
    Pestanas *_pestanas;
};

} // namespace lanzador::pruebas
