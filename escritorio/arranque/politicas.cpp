/*
 * Turns the registry's policy values into typed settings, and those into a way of drawing pages
 * and the engine's switches. Each setting goes through _buscar, which reads the machine's hive and
 * then the user's and hands what it finds to a small function. That function either stores the
 * value in the Politicas being built and returns an empty string, or returns the reason it refuses
 * it, which is logged. Nothing is kept between calls: the registry reader and the questions about
 * the system come in as functions.
 */
#include "arranque/politicas.h"

#include "arranque/registro.h"
#include "plataforma/nombres_politicas.h"

namespace lanzador {

namespace {

using plataforma::ColmenaPolitica;
using plataforma::ValorPolitica;

QString _nombre_colmena(ColmenaPolitica colmena)
{
    return colmena == ColmenaPolitica::Maquina ? QStringLiteral("HKLM") : QStringLiteral("HKCU");
}

void _ignorar(ColmenaPolitica colmena, const QString &nombre, const QString &motivo)
{
    qCWarning(registro_cat).noquote() << "Directiva" << nombre << "de" << _nombre_colmena(colmena)
                                      << "ignorada:" << motivo;
}

// Must give a text for every value a caller refuses, because _buscar takes an empty one as
// acceptance. Ausente would give an empty one, but _buscar skips absent values before they get
// here.
QString _motivo_tipo(const ValorPolitica &valor, const char *esperado)
{
    switch (valor.tipo) {
    case ValorPolitica::Tipo::Texto:
        return QStringLiteral("es REG_SZ y debe ser %1").arg(QLatin1String(esperado));
    case ValorPolitica::Tipo::Numero:
        return QStringLiteral("es REG_DWORD y debe ser %1").arg(QLatin1String(esperado));
    case ValorPolitica::Tipo::OtroTipo:
        return QStringLiteral("es de tipo %1 y debe ser %2").arg(valor.detalle).arg(QLatin1String(esperado));
    case ValorPolitica::Tipo::Ilegible:
        return QStringLiteral("no se puede leer (error %1)").arg(valor.detalle);
    case ValorPolitica::Tipo::Ausente:
        break;
    }
    return QString();
}

// The first hive, machine then user, whose value `aceptar` takes.
template <typename Aceptar>
void _buscar(const LectorPolitica &leer, const wchar_t *nombre_ancho, Aceptar aceptar)
{
    const QString nombre = QString::fromWCharArray(nombre_ancho);
    for (const ColmenaPolitica colmena : {ColmenaPolitica::Maquina, ColmenaPolitica::Usuario}) {
        const ValorPolitica valor = leer(colmena, nombre);
        if (valor.tipo == ValorPolitica::Tipo::Ausente)
            continue;
        // A refusal does not end the search. If the machine's number is 5 where 2 is the most,
        // "valor 5 fuera de 0 a 2" is logged and a user's value of 1 is then applied.
        const QString motivo = aceptar(valor);
        if (motivo.isEmpty()) {
            qCInfo(registro_cat).noquote() << "Directiva" << nombre << "de" << _nombre_colmena(colmena) << "aplicada";
            return;
        }
        _ignorar(colmena, nombre, motivo);
    }
}

// A REG_DWORD from 0 to `maximo`, into `destino`.
template <typename Destino>
void _buscar_numero(const LectorPolitica &leer, const wchar_t *nombre, quint32 maximo, Destino destino)
{
    _buscar(leer, nombre, [&](const ValorPolitica &valor) {
        if (valor.tipo != ValorPolitica::Tipo::Numero)
            return _motivo_tipo(valor, "REG_DWORD");
        // The limit itself is allowed. destino runs only after this check, so it can convert the
        // number without looking at it again.
        if (valor.numero > maximo)
            return QStringLiteral("valor %1 fuera de 0 a %2").arg(valor.numero).arg(maximo);
        destino(valor.numero);
        return QString();
    });
}

} // namespace

Politicas _leer_politicas(const LectorPolitica &leer)
{
    Politicas p;
    _buscar(leer, politicas::SERVIDOR, [&](const ValorPolitica &valor) {
        if (valor.tipo != ValorPolitica::Tipo::Texto)
            return _motivo_tipo(valor, "REG_SZ");
        const QString linea = valor.texto.trimmed();
        // A blank text is refused rather than stored, so a blank machine value does not hide the
        // user's.
        if (linea.isEmpty())
            return QStringLiteral("esta vacia");
        p.servidor = linea;
        return QString();
    });
    _buscar_numero(leer, politicas::HERRAMIENTAS_DESARROLLO, 1, [&](quint32 n) { p.herramientas_desarrollo = n == 1; });
    // The limit of 2 is the highest value of ModoRenderizado, which the cast relies on; a new mode
    // needs both changed together.
    _buscar_numero(leer, politicas::RENDERIZADO_SOFTWARE, 2,
                   [&](quint32 n) { p.renderizado_software = static_cast<ModoRenderizado>(n); });
    _buscar_numero(leer, politicas::BORRAR_DATOS_PERMITIDO, 1, [&](quint32 n) { p.borrar_datos_permitido = n == 1; });
    return p;
}

Renderizado _elegir_renderizado(ModoRenderizado modo, const SesionRemota &remota,
                                const OpenGLPorSoftware &opengl_por_software)
{
    switch (modo) {
    case ModoRenderizado::Nunca:
        return Renderizado::Acelerado;
    case ModoRenderizado::Siempre:
        return Renderizado::SoftwarePorDirectiva;
    case ModoRenderizado::Automatico:
        break;
    }
    // Asked first, so a remote session is the reason given even where OpenGL is software too, and
    // OpenGL is then not loaded.
    if (remota())
        return Renderizado::SoftwarePorSesionRemota;
    return opengl_por_software() ? Renderizado::SoftwareSinAceleracion : Renderizado::Acelerado;
}

QString _linea_renderizado(Renderizado renderizado)
{
    switch (renderizado) {
    case Renderizado::SoftwarePorDirectiva:
        return QStringLiteral("Renderizado: por software (directiva)");
    case Renderizado::SoftwarePorSesionRemota:
        return QStringLiteral("Renderizado: por software (sesion remota)");
    case Renderizado::SoftwareSinAceleracion:
        return QStringLiteral("Renderizado: por software (sin aceleracion grafica)");
    case Renderizado::Acelerado:
        break;
    }
    return QStringLiteral("Renderizado: acelerado");
}

QByteArray _banderas_motor(Renderizado renderizado)
{
    QByteArray banderas = "--lang=es";
    // All three software reasons get the same switch. Its leading space separates it from the
    // language: "--lang=es --disable-gpu".
    if (renderizado != Renderizado::Acelerado)
        banderas += " --disable-gpu";
    return banderas;
}

} // namespace lanzador
