#include "integracion/puente.h"

#include "arranque/registro.h"
#include "integracion/base64.h"
#include "integracion/nombre_firma.h"
#include "plataforma/plataforma.h"

#include <QTemporaryFile>
#include <QWebChannel>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>

#include <filesystem>
#include <system_error>

namespace lanzador {

namespace {

const QString ERROR = QStringLiteral("ERROR:");
const QString NOMBRE_PUBLICADO = QStringLiteral("puente");
const QString PREFIJO_FIRMA = QStringLiteral("talvora_firma_");
const QString TEXTO_VACIO = QStringLiteral("ERROR:El PDF firmado esta vacio");
const QString TEXTO_NO_ENTREGADA = QStringLiteral("ERROR:Esa ruta no la ha entregado el lanzador en esta sesion");
const QString TEXTO_OTRO_ORIGEN = QStringLiteral("ERROR:Esta pagina no puede usar el puente de firma");

} // namespace

Puente::Puente(QObject *parent, const QString &carpeta_temporal)
    : QObject(parent)
    , _carpeta(carpeta_temporal)
{
}

QString Puente::abrirParaFirmar(const QString &nombre, const QString &base64pdf)
{
    const QString ruta = QDir::toNativeSeparators(QDir(_carpeta).filePath(PREFIJO_FIRMA + _limpiar_nombre(nombre)));

    const Base64Decodificado pdf = _decodificar_base64(base64pdf);
    if (!pdf.valido())
        return ERROR + pdf.error;
    const QString fallo = _escribir_reemplazando(ruta, pdf.datos);
    if (!fallo.isEmpty())
        return ERROR + fallo;
    const QString apertura = plataforma::abrir_con_programa_asociado(ruta);
    if (!apertura.isEmpty())
        return ERROR + apertura;

    _rutas_entregadas.insert(ruta);
    return ruta;
}

QString Puente::leerFirmado(const QString &ruta)
{
    if (!_rutas_entregadas.contains(ruta)) {
        qCWarning(registro_cat) << "Llamada al puente rechazada: leerFirmado de una ruta que el lanzador no ha entregado";
        return TEXTO_NO_ENTREGADA;
    }
    QByteArray contenido;
    const QString fallo = plataforma::leer_fichero_regular(ruta, &contenido);
    if (!fallo.isEmpty())
        return ERROR + fallo;
    if (contenido.isEmpty())
        return TEXTO_VACIO;
    return _codificar_base64(contenido);
}

// Whatever stands at the path (an earlier PDF, or a link someone put there)
// is replaced as a name, never written through: the bytes go to a new file
// beside it, which is then renamed over the path.
QString Puente::_escribir_reemplazando(const QString &ruta, const QByteArray &datos) const
{
    QTemporaryFile nuevo(QDir(_carpeta).filePath(PREFIJO_FIRMA + QStringLiteral("XXXXXX.parte")));
    if (!nuevo.open())
        return nuevo.errorString();
    if (nuevo.write(datos) != datos.size() || !nuevo.flush())
        return nuevo.errorString();
    nuevo.close();

    std::error_code error;
    std::filesystem::rename(plataforma::ruta_del_sistema(nuevo.fileName()),
                            plataforma::ruta_del_sistema(ruta), error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str()).simplified();
    nuevo.setAutoRemove(false);
    return QString();
}

PuertaPuente::PuertaPuente(QWebEnginePage *pagina, Puente *puente, const Ajustes &ajustes, QObject *parent)
    : QObject(parent)
    , _pagina(pagina)
    , _puente(puente)
    , _ajustes(ajustes)
{
}

bool PuertaPuente::_abierta() const
{
    const bool abierta = _pagina && _puente && _ajustes.es_origen_servidor(_pagina->url());
    if (!abierta)
        qCWarning(registro_cat).noquote() << "Llamada al puente rechazada desde" << (_pagina ? _direccion_para_registro(_pagina->url()) : QString());
    return abierta;
}

QString PuertaPuente::abrirParaFirmar(const QString &nombre, const QString &base64pdf)
{
    if (!_abierta())
        return TEXTO_OTRO_ORIGEN;
    return _puente->abrirParaFirmar(nombre, base64pdf);
}

QString PuertaPuente::leerFirmado(const QString &ruta)
{
    if (!_abierta())
        return TEXTO_OTRO_ORIGEN;
    return _puente->leerFirmado(ruta);
}

QWebChannel *_canal_puente(QWebEnginePage *pagina, Puente *puente, const Ajustes &ajustes)
{
    // Two channels, both children of the page, each with a fixed set of
    // objects: the page's transport is handed to the one with the gate
    // while the page is on the server's origin, and to the empty one
    // otherwise. A document reads the channel's objects once, at its
    // set-up, so one of another origin finds nothing; and nothing is
    // registered or withdrawn under documents that already hold a client.
    auto *con_puerta = new QWebChannel(pagina);
    con_puerta->registerObject(NOMBRE_PUBLICADO, new PuertaPuente(pagina, puente, ajustes, con_puerta));
    auto *vacio = new QWebChannel(pagina);
    auto elegir = [pagina, con_puerta, vacio, ajustes](const QUrl &url) {
        pagina->setWebChannel(ajustes.es_origen_servidor(url) ? con_puerta : vacio);
    };
    // Chosen as soon as the page asks to go somewhere, before the new
    // document exists and sends its first message: where the engine reports
    // the new address only once the document has been made (Qt 6.8), a
    // choice made on urlChanged alone came too late, and a page of the
    // server could find the empty channel. A redirect asks again.
    QObject::connect(pagina, &QWebEnginePage::navigationRequested, con_puerta,
                     [elegir](QWebEngineNavigationRequest &peticion) {
                         if (peticion.isMainFrame())
                             elegir(peticion.url());
                     });
    QObject::connect(pagina, &QWebEnginePage::urlChanged, con_puerta, elegir);
    // A navigation that asked and then never made a document (a download,
    // a "204 No Content", a stop) leaves the page on the document it had:
    // the choice goes back to that document's address.
    QObject::connect(pagina, &QWebEnginePage::loadFinished, con_puerta,
                     [pagina, elegir](bool) { elegir(pagina->url()); });
    elegir(pagina->url());
    return con_puerta;
}

} // namespace lanzador
