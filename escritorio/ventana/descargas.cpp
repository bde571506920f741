#include "ventana/descargas.h"

#include "arranque/registro.h"
#include "plataforma/plataforma.h"
#include "ventana/avisos.h"

#include <QWebEngineDownloadRequest>

namespace lanzador {

AvisosDescarga::AvisosDescarga(QWidget *ventana)
    : QObject(ventana)
    , _abrir_carpeta(&plataforma::abrir_con_programa_asociado)
{
    _aviso = new Aviso(ventana, Aviso::Lugar::Abajo, true);
    connect(_aviso, &Aviso::accion_pulsada, this, [this] {
        _aviso->hide();
        if (!_carpeta.isEmpty() && _abrir_carpeta)
            _abrir_carpeta(_carpeta);
    });
}

void AvisosDescarga::seguir(QWebEngineDownloadRequest *descarga)
{
    if (!descarga)
        return;
    connect(descarga, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, descarga] {
        if (descarga->isFinished())
            _terminada(descarga);
    });
}

void AvisosDescarga::_terminada(QWebEngineDownloadRequest *descarga)
{
    const QString nombre = descarga->downloadFileName();
    if (descarga->state() == QWebEngineDownloadRequest::DownloadCompleted) {
        _carpeta = descarga->downloadDirectory();
        _aviso->mostrar(TEXTO_DESCARGA_COMPLETADA.arg(nombre), TEXTO_ABRIR_CARPETA, DURACION_AVISO_DESCARGA_MS);
    } else {
        _carpeta.clear();
        qCWarning(registro_cat).noquote() << "Descarga fallida:" << nombre << "-" << descarga->interruptReasonString();
        _aviso->mostrar(TEXTO_DESCARGA_FALLIDA.arg(nombre), QString(), DURACION_AVISO_DESCARGA_MS);
    }
}

} // namespace lanzador
