#include "arranque/globales.h"

#include "arranque/registro.h"

#include <cstdio>

namespace lanzador {

namespace {

void escribir_consola(const QString &texto)
{
    const QByteArray linea = (QStringLiteral("[lanzador] ") + texto + QLatin1Char('\n')).toUtf8();
    std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void _consola(const QString &texto)
{
    escribir_consola(texto);
    _registrar_consola(QStringLiteral("[lanzador] ") + texto);
}

void _consola_inicio(const QString &texto)
{
    escribir_consola(texto);
    _registrar_inicio(QStringLiteral("[lanzador] ") + texto);
}

} // namespace lanzador
