#pragma once

#include <QString>

namespace lanzador {

// The first n characters of a text, a surrogate pair counting as one, so
// that a cut never leaves half a pair at the end.
QString _primeros_caracteres(const QString &texto, qsizetype n);

// The text as it is when it has at most n UTF-16 units; otherwise its first
// n units, one fewer where the cut would split a surrogate pair, and "...".
QString _recortado(const QString &texto, qsizetype n);

} // namespace lanzador
