#include "ventana/recuperacion.h"

#include "arranque/registro.h"
#include "ventana/avisos.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace lanzador {

namespace {

// One per view: the notice and when the view last reloaded by itself.
class VigiaRenderizador : public QObject
{
public:
    VigiaRenderizador(QWebEngineView *vista, QTabWidget *tabs)
        : QObject(vista)
        , _vista(vista)
        , _tabs(tabs)
    {
        _reloj.start();
        QWebEnginePage *pagina = vista->page();
        connect(pagina, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus estado, int codigo) {
                    qCWarning(registro_cat).nospace().noquote() << "Renderizador terminado (" << estado << ", codigo " << codigo << "): " << _direccion_para_registro(_vista->url());
                    if (estado == QWebEnginePage::NormalTerminationStatus)
                        return;
                    // Reloading inside the engine's signal, or at once into a
                    // renderer that dies again, loops: leave it first.
                    QTimer::singleShot(0, this, &VigiaRenderizador::_recuperar);
                });
        // A page that loads again is alive: whatever started the load.
        connect(pagina, &QWebEnginePage::loadStarted, this, [this] {
            if (_aviso)
                _aviso->hide();
        });
    }

private:
    void _recuperar()
    {
        const bool dashboard = _tabs && _tabs->indexOf(_vista) == 0;
        if (dashboard && _recarga_automatica_permitida(_ultima_recarga, _reloj.elapsed())) {
            _ultima_recarga = _reloj.elapsed();
            _vista->reload();
            return;
        }
        if (!_aviso) {
            _aviso = new Aviso(_vista, Aviso::Lugar::Cubre, false);
            connect(_aviso, &Aviso::accion_pulsada, this, [this] { _vista->reload(); });
        }
        _aviso->mostrar(TEXTO_PAGINA_CAIDA, TEXTO_RECARGAR);
        if (_tabs && _tabs->currentWidget() == _vista)
            _aviso->boton()->setFocus();
    }

    QWebEngineView *_vista;   // the parent
    QPointer<QTabWidget> _tabs;
    QPointer<Aviso> _aviso;
    QElapsedTimer _reloj;
    qint64 _ultima_recarga = -1;
};

} // namespace

bool _recarga_automatica_permitida(qint64 ultima_ms, qint64 ahora_ms)
{
    return ultima_ms < 0 || ahora_ms - ultima_ms >= PAUSA_RECARGA_AUTOMATICA_MS;
}

void _vigilar_renderizador(QWebEngineView *vista, QTabWidget *tabs)
{
    if (vista && vista->page())
        new VigiaRenderizador(vista, tabs);
}

} // namespace lanzador
