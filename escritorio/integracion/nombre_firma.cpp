#include "integracion/nombre_firma.h"

namespace lanzador {

namespace {

bool _prohibido(char16_t c)
{
    switch (c) {
    case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
        return true;
    default:
        return c < 0x20;
    }
}

// Unicode white space (general category Zs, bidirectional class WS, B or S)
// that can still stand in a name once control characters are blanks.
bool _blanco(char16_t c)
{
    switch (c) {
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x200A) || (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x001F);
    }
}

} // namespace

QString _limpiar_nombre(const QString &nombre)
{
    QString texto = nombre.isEmpty() ? QStringLiteral("documento.pdf") : nombre;

    // A half of a surrogate pair without its other half is no character at
    // all: no file system takes it, and converting it to a path throws.
    // Format characters (bidi overrides and isolates, zero-width marks) are
    // invisible: "\u202Eexe.pdf" would show as "...fdp.exe".
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
            if (QChar::category(QChar::surrogateToUcs4(c, texto.at(i + 1))) == QChar::Other_Format) {
                texto[i] = QLatin1Char(' ');
                texto[i + 1] = QLatin1Char(' ');
            }
            ++i;
            continue;
        }
        if (_prohibido(c.unicode()) || c.isSurrogate() || c.category() == QChar::Other_Format)
            texto[i] = QLatin1Char(' ');
    }

    // One pass, left to right, without overlaps: "..." becomes "..".
    texto.replace(QStringLiteral(".."), QStringLiteral("."));

    QString juntado;
    juntado.reserve(texto.size());
    bool en_blanco = false;
    for (const QChar c : std::as_const(texto)) {
        if (_blanco(c.unicode())) {
            if (!en_blanco)
                juntado.append(QLatin1Char(' '));
            en_blanco = true;
        } else {
            juntado.append(c);
            en_blanco = false;
        }
    }

    qsizetype desde = 0;
    qsizetype hasta = juntado.size();
    auto recortable = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (desde < hasta && recortable(juntado.at(desde)))
        ++desde;
    while (hasta > desde && recortable(juntado.at(hasta - 1)))
        --hasta;
    QString limpio = juntado.mid(desde, hasta - desde);

    if (limpio.isEmpty())
        limpio = QStringLiteral("documento");
    if (!limpio.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        limpio += QLatin1String(".pdf");
    return limpio;
}

} // namespace lanzador
