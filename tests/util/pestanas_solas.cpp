/*
 * Fills a widget with a Pestanas and web views. The constructor opens the first tab on the
 * configured server, and each page gets a callback leading back to nueva_pestana, so a window that
 * a page asks for becomes another tab here.
 */
#include "util/pestanas_solas.h"

#include "ventana/pagina.h"

#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace lanzador::pruebas {

PestanasSolas::PestanasSolas(const Ajustes &ajustes, QWebEngineProfile *perfil)
    : _ajustes(ajustes)
    , _perfil(perfil)
    , _pestanas(new Pestanas(this))
{
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(_pestanas);
    nueva_pestana(QUrl(_ajustes.servidor()));
}

PestanasSolas::~PestanasSolas()
{
    // Runs while _pestanas still exists: as a child of this widget it is deleted only later, by
    // the base destructor.
    _pestanas->desmontar();
}

QWebEngineView *PestanasSolas::nueva_pestana(const QUrl &url)
{
    auto *vista = new QWebEngineView;
    auto *pagina = new PaginaTalvora(_perfil, _ajustes, _pestanas->enlaces([this] { return nueva_pestana(); }), vista);
    vista->setPage(pagina);
    connect(pagina, &QWebEnginePage::windowCloseRequested, _pestanas, [this, vista] { _pestanas->quitar(vista); });
    _pestanas->anadir(vista);
    if (!url.isEmpty())
        vista->load(url);
    return vista;
}

} // namespace lanzador::pruebas
