/*
 * Shortens texts without splitting a surrogate pair, one function counting characters and the
 * other UTF-16 units.
 */
#include "arranque/texto.h"

namespace lanzador {

QString _primeros_caracteres(const QString &texto, qsizetype n)
{
    qsizetype fin = 0;
    for (qsizetype contados = 0; fin < texto.size() && contados < n; ++contados) {
        // A lone surrogate counts as one character; with n = 2, a letter followed by a pair gives
        // fin = 3.
        const bool par = texto.at(fin).isHighSurrogate() && fin + 1 < texto.size()
                         && texto.at(fin + 1).isLowSurrogate();
        fin += par ? 2 : 1;
    }
    return texto.left(fin);
}

QString _recortado(const QString &texto, qsizetype n)
{
    if (texto.size() <= n)
        return texto;
    qsizetype corte = n;
    if (corte > 0 && texto.at(corte - 1).isHighSurrogate())
        --corte;
    return texto.left(corte) + QStringLiteral("...");
}

} // namespace lanzador
