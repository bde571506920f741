/*
 * Writes a PDF received as Base64 into a folder, opens it with the associated program and returns
 * its path; the caller later passes that path back and gets the file's bytes in Base64. The set of
 * delivered paths ties the two calls together: opening fills it and reading refuses whatever is
 * not in it. PuertaPuente stands in front of both calls and forwards them only if the page's
 * address passes at that moment.
 */
#include "integracion/puente.h"

#include "arranque/escritura.h"
#include "arranque/registro.h"
#include "integracion/base64.h"
#include "integracion/nombre_firma.h"
#include "plataforma/plataforma.h"

#include <QWebEnginePage>


namespace lanzador {

namespace {

const QString ERROR = QStringLiteral("ERROR:");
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

    // Decoded before the disk is touched: bad Base64 returns here and leaves an earlier file at
    // that path as it was.
    const Base64Decodificado pdf = _decodificar_base64(base64pdf);
    if (!pdf.valido())
        return ERROR + pdf.error;
    // An earlier PDF, or a link someone put at the path, is replaced as a
    // name, never written through.
    QString fallo;
    if (!_escribir_sin_seguir_enlaces(ruta, pdf.datos, &fallo))
        return ERROR + fallo;
    const QString apertura = plataforma::abrir_con_programa_asociado(ruta);
    if (!apertura.isEmpty())
        return ERROR + apertura;

    // Reached only when both the write and the opening succeeded. The set compares exact text, so
    // the caller must give the path back unchanged, native separators and letter case included.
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
    // No bytes would encode to an empty text, which lacks the prefix that marks a failure.
    if (contenido.isEmpty())
        return TEXTO_VACIO;
    return _codificar_base64(contenido);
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
    // Both are QPointer: a page or bridge already destroyed reads as null, and the call is refused
    // before url() is asked.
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

} // namespace lanzador
