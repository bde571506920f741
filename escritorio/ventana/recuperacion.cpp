#include "ventana/recuperacion.h"

#include "arranque/registro.h"
#include "ventana/avisos.h"
#include "ventana/barra_pestanas.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace lanzador {

namespace {

// One per view: the notice and when the view last reloaded by itself.
class VigiaRenderizador : public QObject
{
    Q_OBJECT

public:
    VigiaRenderizador(QWebEngineView *vista, Pestanas *tabs, RenovarPagina renovar)
        : QObject(vista)
        , _vista(vista)
        , _tabs(tabs)
        , _renovar(std::move(renovar))
    {
        _reloj.start();
        _seguir(vista->page());
    }

    // A reload of a page whose renderer died goes into a fresh page. The
    // engine hands the page's own scripts to a frame through an entry it
    // keeps per frame host; the host of a dead frame that a reload replaces
    // leaves a stale entry behind, and the next frame made at the same
    // address (often the first tab opened next) gets its scripts sent
    // nowhere: no bootstrap, no bridge. A fresh page never replaces a dead
    // frame.
    void recargar()
    {
        if (_caido && _renovar) {
            const QUrl direccion = _ultima_direccion();
            if (QWebEnginePage *nueva = _renovar(_vista)) {
                _seguir(nueva);
                _caido = false;
                if (_aviso)
                    _aviso->hide();
                _vista->load(direccion);
                return;
            }
        }
        _vista->reload();
    }

private:
    void _seguir(QWebEnginePage *pagina)
    {
        for (const QMetaObject::Connection &conexion : std::as_const(_conexiones))
            disconnect(conexion);
        _conexiones.clear();
        if (!pagina)
            return;
        _conexiones.append(connect(pagina, &QWebEnginePage::renderProcessTerminated, this,
                                   [this](QWebEnginePage::RenderProcessTerminationStatus estado, int codigo) {
                                       qCWarning(registro_cat).nospace().noquote()
                                           << "Renderizador terminado (" << estado << ", codigo " << codigo
                                           << "): " << _direccion_para_registro(_vista->url());
                                       if (estado == QWebEnginePage::NormalTerminationStatus)
                                           return;
                                       _caido = true;
                                       // Reloading inside the engine's signal, or at once into
                                       // a renderer that dies again, loops: leave it first.
                                       QTimer::singleShot(0, this, &VigiaRenderizador::_recuperar);
                                   }));
        // A page that loads again is alive: whatever started the load.
        _conexiones.append(connect(pagina, &QWebEnginePage::loadStarted, this, [this] {
            _caido = false;
            if (_aviso)
                _aviso->hide();
        }));
    }

    // What a reload would load: the last document the page committed (a
    // crash address that never made one does not count).
    QUrl _ultima_direccion() const
    {
        const QUrl actual = _vista->history()->currentItem().url();
        return actual.isValid() ? actual : _vista->url();
    }

    void _recuperar()
    {
        const bool dashboard = _tabs && _tabs->dashboard() == _vista;
        if (dashboard && _recarga_automatica_permitida(_ultima_recarga, _reloj.elapsed())) {
            _ultima_recarga = _reloj.elapsed();
            recargar();
            return;
        }
        if (!_aviso) {
            _aviso = new Aviso(_vista, Aviso::Lugar::Cubre, false);
            connect(_aviso, &Aviso::accion_pulsada, this, &VigiaRenderizador::recargar);
        }
        _aviso->mostrar(TEXTO_PAGINA_CAIDA, TEXTO_RECARGAR);
        if (_tabs && _tabs->currentWidget() == _vista)
            _aviso->boton()->setFocus();
    }

    QWebEngineView *_vista;   // the parent
    QPointer<Pestanas> _tabs;
    RenovarPagina _renovar;
    QList<QMetaObject::Connection> _conexiones;   // to the page followed now
    QPointer<Aviso> _aviso;
    QElapsedTimer _reloj;
    qint64 _ultima_recarga = -1;
    bool _caido = false;   // the renderer died and no load has started since
};

} // namespace

bool _recarga_automatica_permitida(qint64 ultima_ms, qint64 ahora_ms)
{
    return ultima_ms < 0 || ahora_ms - ultima_ms >= PAUSA_RECARGA_AUTOMATICA_MS;
}

void _vigilar_renderizador(QWebEngineView *vista, Pestanas *tabs, RenovarPagina renovar)
{
    if (vista && vista->page())
        new VigiaRenderizador(vista, tabs, std::move(renovar));
}

void _recargar_vista(QWebEngineView *vista)
{
    if (!vista)
        return;
    if (auto *vigia = vista->findChild<VigiaRenderizador *>(QString(), Qt::FindDirectChildrenOnly))
        vigia->recargar();
    else
        vista->reload();
}

} // namespace lanzador

#include "recuperacion.moc"
