#include "arranque/globales.h"

#include "arranque/registro.h"

#include <cstdio>

namespace lanzador {

void _consola(const QString &texto)
{
    const QByteArray linea = (QStringLiteral("[lanzador] ") + texto + QLatin1Char('\n')).toUtf8();
    std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stdout);
    std::fflush(stdout);
    _registrar_consola(QStringLiteral("[lanzador] ") + texto);
}

} // namespace lanzador
