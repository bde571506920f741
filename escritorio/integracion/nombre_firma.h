#pragma once

#include <QString>

namespace lanzador {

// The file name under which a page's PDF is saved for signing (without the
// "talvora_firma_" prefix): characters that no file system takes, control
// characters, format characters (Unicode category Cf: bidi controls,
// zero-width marks) and unpaired surrogates become blanks, ".." becomes ".",
// runs of white space become one blank, blanks and dots go from both ends,
// an empty name becomes "documento", and ".pdf" is appended unless the name
// already ends with it in any letter case. The result never holds a path separator.
QString _limpiar_nombre(const QString &nombre);

} // namespace lanzador
