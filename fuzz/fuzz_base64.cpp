// The bridge's Base64 decoder, given any text a page may send, and the
// encoder's output read back.
#include "integracion/base64.h"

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
    const QByteArrayView bytes(reinterpret_cast<const char *>(datos), qsizetype(largo));

    // The bytes as text and as a script's string: both readings agree, the
    // fast path and the plain one alike.
    const Base64Decodificado de_bytes = _decodificar_base64(bytes);
    const QString texto = QString::fromLatin1(bytes.data(), bytes.size());
    const Base64Decodificado de_texto = _decodificar_base64(QStringView(texto));
    exigir(de_bytes.valido() == de_texto.valido());
    if (de_bytes.valido()) {
        exigir(de_bytes.datos == de_texto.datos);
        // What was accepted is what Qt reads, once the skipped characters go.
        exigir(de_bytes.datos.size() <= qsizetype(largo) * 3 / 4 + 3);
        // And it encodes to a text that decodes back to the same bytes.
        exigir(_decodificar_base64(_codificar_base64_ascii(de_bytes.datos)).datos == de_bytes.datos);
    }

    // Any bytes survive a round trip, in both encodings.
    const QByteArray ascii = _codificar_base64_ascii(bytes);
    exigir(ascii == bytes.toByteArray().toBase64());
    exigir(_codificar_base64(bytes) == QString::fromLatin1(ascii));
    const Base64Decodificado vuelta = _decodificar_base64(QStringView(_codificar_base64(bytes)));
    exigir(vuelta.valido() && vuelta.datos == bytes);
    return 0;
}
