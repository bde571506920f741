// The name a page gives a PDF to sign, cleaned into a file name.
#include "integracion/nombre_firma.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace lanzador;

namespace {

void exigir(bool condicion)
{
    if (!condicion)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo)
{
    // As a script's string would arrive: UTF-8 text, odd sequences replaced.
    const QString nombre = QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const QString limpio = _limpiar_nombre(nombre);

    // A name inside the temporary folder, never a way out of it.
    exigir(!limpio.contains(QLatin1Char('/')) && !limpio.contains(QLatin1Char('\\')));
    exigir(limpio.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
    exigir(limpio.size() > 4);
    // The control characters that no file system takes (U+0000 to U+001F).
    for (const QChar c : limpio)
        exigir(c.unicode() >= 0x20);
    // Neither a hidden file nor one whose name is only dots and blanks
    // ("..." leaves "..", harmless inside a name without separators).
    const QChar primero = limpio.front();
    exigir(primero != QLatin1Char(' ') && primero != QLatin1Char('.'));
    exigir(limpio.back() != QLatin1Char(' '));
    return 0;
}
