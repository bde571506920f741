// The name a page gives a PDF to sign, cleaned into a file name.
#include "integracion/nombre_firma.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <filesystem>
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
    // As a script's string arrives over the channel: any UTF-16 code units,
    // halves of surrogate pairs included (JSON carries them as "\uD800").
    // The seeds are UTF-16LE.
    QString nombre(qsizetype(largo / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < largo; i += 2)
        nombre[qsizetype(i / 2)] = QChar(char16_t(datos[i] | (datos[i + 1] << 8)));
    const QString limpio = _limpiar_nombre(nombre);

    // Valid Unicode, so that every conversion to a path can take it (an
    // invalid one throws, and nothing catches it).
    exigir(limpio.isValidUtf16());
    const std::filesystem::path ruta(limpio.toStdU16String());
    exigir(!ruta.empty());

    // A name inside the temporary folder, never a way out of it.
    exigir(!limpio.contains(QLatin1Char('/')) && !limpio.contains(QLatin1Char('\\')));
    exigir(limpio.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
    exigir(limpio.size() > 4);
    // The control characters that no file system takes (U+0000 to U+001F),
    // and no invisible format character (bidi controls, zero-width marks)
    // that would make the name show as another.
    for (const QChar c : limpio)
        exigir(c.unicode() >= 0x20);
    for (const char32_t punto : limpio.toUcs4())
        exigir(QChar::category(punto) != QChar::Other_Format);
    // Neither a hidden file nor one whose name is only dots and blanks
    // ("..." leaves "..", harmless inside a name without separators).
    const QChar primero = limpio.front();
    exigir(primero != QLatin1Char(' ') && primero != QLatin1Char('.'));
    exigir(limpio.back() != QLatin1Char(' '));
    return 0;
}
