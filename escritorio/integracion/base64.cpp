#include "integracion/base64.h"

#include <QtEndian>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#endif
#endif

#include <cstdint>
#include <cstring>

namespace lanzador {

namespace {

constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Per character: 0..63 its value, RELLENO for "=", SALTO for anything else
// of the first 256 code points (bytes from 0x80 on are refused later, not
// skipped).
constexpr std::int8_t RELLENO = -2;
constexpr std::int8_t SALTO = -1;
// Set in a group's word when one of its four characters is not data.
constexpr std::uint32_t NO_DATOS = 0x01000000u;

struct TablasDecodificar {
    std::int8_t valor[256];
    // Each data character already moved to its place in the 24 bits of a
    // group, so a clean group is four loads and three ORs.
    std::uint32_t lugar[4][256];
};

constexpr TablasDecodificar _crear_tablas_decodificar()
{
    TablasDecodificar t{};
    for (int c = 0; c < 256; ++c) {
        t.valor[c] = c == '=' ? RELLENO : SALTO;
        for (int k = 0; k < 4; ++k)
            t.lugar[k][c] = NO_DATOS;
    }
    for (int v = 0; v < 64; ++v) {
        const auto c = static_cast<unsigned char>(ALFABETO[v]);
        t.valor[c] = static_cast<std::int8_t>(v);
        for (int k = 0; k < 4; ++k)
            t.lugar[k][c] = static_cast<std::uint32_t>(v) << (18 - 6 * k);
    }
    return t;
}

constexpr TablasDecodificar DEC = _crear_tablas_decodificar();

// Two output characters for each 12 bits of input.
template <typename C>
struct TablaCodificar {
    C par[4096][2];
};

template <typename C>
constexpr TablaCodificar<C> _crear_tabla_codificar()
{
    TablaCodificar<C> t{};
    for (int v = 0; v < 4096; ++v) {
        t.par[v][0] = static_cast<C>(ALFABETO[v >> 6]);
        t.par[v][1] = static_cast<C>(ALFABETO[v & 63]);
    }
    return t;
}

constexpr TablaCodificar<char> COD8 = _crear_tabla_codificar<char>();
constexpr TablaCodificar<char16_t> COD16 = _crear_tabla_codificar<char16_t>();

const QString ERROR_NO_ASCII = QStringLiteral("El texto Base64 contiene caracteres que no son ASCII");
const QString ERROR_LONGITUD = QStringLiteral("Longitud de Base64 no valida: sobra un caracter");
const QString ERROR_SIN_RELLENO = QStringLiteral("Falta el relleno \"=\" al final del texto Base64");
const QString ERROR_TRAS_RELLENO = QStringLiteral("Hay datos despues del relleno \"=\" del texto Base64");

inline std::uint32_t _grupo(const unsigned char *l)
{
    return DEC.lugar[0][l[0]] | DEC.lugar[1][l[1]] | DEC.lugar[2][l[2]] | DEC.lugar[3][l[3]];
}

// Writes the group's three bytes and one byte of slack, which the output
// buffer keeps room for.
inline void _escribir_grupo(unsigned char *o, std::uint32_t w)
{
    const std::uint32_t be = qToBigEndian(w << 8);
    std::memcpy(o, &be, 4);
}

// Clean groups of four data characters, as many as come in a row. Answers
// how many characters it consumed; stops before the first group that holds
// anything else, which the careful path then takes character by character.
// Six bytes of two groups in one store, plus two bytes of slack.
inline void _escribir_dos_grupos(unsigned char *o, std::uint32_t a, std::uint32_t b)
{
    const std::uint64_t be = qToBigEndian((std::uint64_t(a) << 40) | (std::uint64_t(b) << 16));
    std::memcpy(o, &be, 8);
}

std::size_t _rapido(const char *s, std::size_t n, unsigned char *&o)
{
    std::size_t i = 0;
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    while (i + 16 <= n) {
        const std::uint32_t a = _grupo(u + i);
        const std::uint32_t b = _grupo(u + i + 4);
        const std::uint32_t c = _grupo(u + i + 8);
        const std::uint32_t d = _grupo(u + i + 12);
        if ((a | b | c | d) & NO_DATOS)
            break;
        _escribir_dos_grupos(o, a, b);
        _escribir_dos_grupos(o + 6, c, d);
        o += 12;
        i += 16;
    }
    while (i + 4 <= n) {
        const std::uint32_t a = _grupo(u + i);
        if (a & NO_DATOS)
            break;
        _escribir_grupo(o, a);
        o += 3;
        i += 4;
    }
    return i;
}

std::size_t _rapido(const char16_t *s, std::size_t n, unsigned char *&o)
{
    // Eight UTF-16 units at a time: all below 0x100 (checked on the high
    // bytes at once), then the low bytes through the same tables.
    constexpr std::uint64_t ALTOS = 0xFF00FF00FF00FF00ull;
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, s + i, 8);
        std::memcpy(&y, s + i + 4, 8);
        if ((qFromLittleEndian(x) | qFromLittleEndian(y)) & ALTOS)
            break;
        const unsigned char g1[4] = {static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]),
                                     static_cast<unsigned char>(s[i + 2]), static_cast<unsigned char>(s[i + 3])};
        const unsigned char g2[4] = {static_cast<unsigned char>(s[i + 4]), static_cast<unsigned char>(s[i + 5]),
                                     static_cast<unsigned char>(s[i + 6]), static_cast<unsigned char>(s[i + 7])};
        const std::uint32_t a = _grupo(g1);
        const std::uint32_t b = _grupo(g2);
        if ((a | b) & NO_DATOS)
            break;
        _escribir_dos_grupos(o, a, b);
        o += 6;
        i += 8;
    }
    return i;
}


// Sixteen characters at a time with SSSE3 where the processor has it
// (checked once, at run time): the same clean-input fast path, wider. The
// nibble tables and the reshuffles are the well-known ones of the SIMD
// Base64 codecs; anything that is not data leaves the vector loop, and the
// scalar paths take it from there.
#if defined(__x86_64__) || defined(_M_X64)
#define LANZADOR_BASE64_SSSE3 1
#if defined(__GNUC__) || defined(__clang__)
#define LANZADOR_SSSE3 __attribute__((target("ssse3")))
#else
#define LANZADOR_SSSE3
#endif

bool _hay_ssse3()
{
#if defined(__GNUC__) || defined(__clang__)
    static const bool hay = __builtin_cpu_supports("ssse3");
#else
    static const bool hay = [] {
        int registros[4];
        __cpuid(registros, 1);
        return (registros[2] & (1 << 9)) != 0;
    }();
#endif
    return hay;
}

LANZADOR_SSSE3 inline bool _traducir16(__m128i &v)
{
    const __m128i lut_lo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                         0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lut_hi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                         0x10, 0x10, 0x10, 0x10);
    const __m128i lut_roll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask_2f = _mm_set1_epi8(0x2F);
    const __m128i hi_nibbles = _mm_and_si128(_mm_srli_epi32(v, 4), mask_2f);
    const __m128i lo_nibbles = _mm_and_si128(v, mask_2f);
    const __m128i hi = _mm_shuffle_epi8(lut_hi, hi_nibbles);
    const __m128i lo = _mm_shuffle_epi8(lut_lo, lo_nibbles);
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128())) != 0)
        return false;
    const __m128i eq_2f = _mm_cmpeq_epi8(v, mask_2f);
    const __m128i roll = _mm_shuffle_epi8(lut_roll, _mm_add_epi8(eq_2f, hi_nibbles));
    v = _mm_add_epi8(v, roll);
    const __m128i ab_bc = _mm_maddubs_epi16(v, _mm_set1_epi32(0x01400140));
    const __m128i juntos = _mm_madd_epi16(ab_bc, _mm_set1_epi32(0x00011000));
    v = _mm_shuffle_epi8(juntos, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    return true;
}

// Writes 16 bytes, 12 of them the result: the output keeps room for the rest.
LANZADOR_SSSE3 std::size_t _rapido_ssse3(const char *s, std::size_t n, unsigned char *&o)
{
    std::size_t i = 0;
    while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        if (!_traducir16(v))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
        o += 12;
        i += 16;
    }
    return i;
}

LANZADOR_SSSE3 std::size_t _rapido_ssse3(const char16_t *s, std::size_t n, unsigned char *&o)
{
    std::size_t i = 0;
    while (i + 16 <= n) {
        // Saturation turns any unit above 0xFF into 0xFF, which is not data.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
        __m128i v = _mm_packus_epi16(a, b);
        if (!_traducir16(v))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
        o += 12;
        i += 16;
    }
    return i;
}

LANZADOR_SSSE3 inline __m128i _caracteres16(__m128i v)
{
    v = _mm_shuffle_epi8(v, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i t0 = _mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00));
    const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
    const __m128i t2 = _mm_and_si128(v, _mm_set1_epi32(0x003F03F0));
    const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
    const __m128i indices6 = _mm_or_si128(t1, t3);
    const __m128i lut = _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    __m128i indices = _mm_subs_epu8(indices6, _mm_set1_epi8(51));
    const __m128i mask = _mm_cmpgt_epi8(indices6, _mm_set1_epi8(25));
    indices = _mm_sub_epi8(indices, mask);
    return _mm_add_epi8(indices6, _mm_shuffle_epi8(lut, indices));
}

// Twelve bytes give sixteen characters; the load reads sixteen.
LANZADOR_SSSE3 std::size_t _codificar_ssse3(const unsigned char *p, std::size_t n, char *o)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 12, o += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _caracteres16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i))));
    return i;
}

LANZADOR_SSSE3 std::size_t _codificar_ssse3(const unsigned char *p, std::size_t n, char16_t *o)
{
    const __m128i cero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 12, o += 16) {
        const __m128i c = _caracteres16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(c, cero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(c, cero));
    }
    return i;
}
#endif

template <typename C>
Base64Decodificado _decodificar(const C *s, std::size_t n)
{
    Base64Decodificado r;
    r.datos = QByteArray(qsizetype(n / 4 * 3 + 16), Qt::Uninitialized);
    auto *const inicio = reinterpret_cast<unsigned char *>(r.datos.data());
    unsigned char *o = inicio;

    std::uint32_t acumulado = 0;
    int en_grupo = 0;              // data characters of the group in hand
    int grupo_al_rellenar = -1;    // en_grupo when the first "=" came; -1: none yet
    int rellenos = 0;
    std::size_t i = 0;
    for (;;) {
        if (en_grupo == 0 && grupo_al_rellenar < 0) {
#if defined(LANZADOR_BASE64_SSSE3)
            if (_hay_ssse3())
                i += _rapido_ssse3(s + i, n - i, o);
#endif
            i += _rapido(s + i, n - i, o);
        }
        if (i >= n)
            break;
        const auto c = static_cast<std::uint32_t>(s[i++]);
        if (c >= 0x80) {
            r.datos.clear();
            r.error = ERROR_NO_ASCII;
            return r;
        }
        const int v = DEC.valor[c];
        if (v >= 0) {
            if (grupo_al_rellenar >= 0) {
                r.datos.clear();
                r.error = ERROR_TRAS_RELLENO;
                return r;
            }
            acumulado = (acumulado << 6) | static_cast<std::uint32_t>(v);
            if (++en_grupo == 4) {
                _escribir_grupo(o, acumulado);
                o += 3;
                acumulado = 0;
                en_grupo = 0;
            }
        } else if (v == RELLENO) {
            if (grupo_al_rellenar < 0)
                grupo_al_rellenar = en_grupo;
            ++rellenos;
        }
    }

    // A stray byte after the loop must still be refused as non-ASCII, so
    // the check of the ending comes last.
    if (en_grupo == 1) {
        r.datos.clear();
        r.error = ERROR_LONGITUD;
        return r;
    }
    if (en_grupo > 1) {
        if (rellenos < 4 - en_grupo) {
            r.datos.clear();
            r.error = ERROR_SIN_RELLENO;
            return r;
        }
        acumulado <<= 6 * (4 - en_grupo);
        const unsigned char bytes[3] = {static_cast<unsigned char>(acumulado >> 16),
                                        static_cast<unsigned char>(acumulado >> 8),
                                        static_cast<unsigned char>(acumulado)};
        std::memcpy(o, bytes, 3);
        o += en_grupo - 1;
    }
    r.datos.resize(qsizetype(o - inicio));
    return r;
}

template <typename C>
void _codificar(const unsigned char *p, std::size_t n, C *o, const TablaCodificar<C> &t)
{
    std::size_t i = 0;
#if defined(LANZADOR_BASE64_SSSE3)
    if (_hay_ssse3()) {
        i = _codificar_ssse3(p, n, o);
        o += i / 3 * 4;
    }
#endif
    // Six bytes give eight characters; the load reads eight, so it stops
    // while two more bytes are left.
    while (i + 8 <= n) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        x = qFromBigEndian(x);
        std::memcpy(o, t.par[(x >> 52) & 0xFFF], 2 * sizeof(C));
        std::memcpy(o + 2, t.par[(x >> 40) & 0xFFF], 2 * sizeof(C));
        std::memcpy(o + 4, t.par[(x >> 28) & 0xFFF], 2 * sizeof(C));
        std::memcpy(o + 6, t.par[(x >> 16) & 0xFFF], 2 * sizeof(C));
        o += 8;
        i += 6;
    }
    while (i + 3 <= n) {
        const std::uint32_t v = std::uint32_t(p[i]) << 16 | std::uint32_t(p[i + 1]) << 8 | p[i + 2];
        std::memcpy(o, t.par[v >> 12], 2 * sizeof(C));
        std::memcpy(o + 2, t.par[v & 0xFFF], 2 * sizeof(C));
        o += 4;
        i += 3;
    }
    const std::size_t resto = n - i;
    if (resto == 0)
        return;
    const std::uint32_t v = std::uint32_t(p[i]) << 16 | (resto == 2 ? std::uint32_t(p[i + 1]) << 8 : 0u);
    o[0] = static_cast<C>(ALFABETO[v >> 18]);
    o[1] = static_cast<C>(ALFABETO[(v >> 12) & 63]);
    o[2] = resto == 2 ? static_cast<C>(ALFABETO[(v >> 6) & 63]) : static_cast<C>('=');
    o[3] = static_cast<C>('=');
}

qsizetype _largo_codificado(qsizetype n)
{
    return (n + 2) / 3 * 4;
}

} // namespace

Base64Decodificado _decodificar_base64(QStringView texto)
{
    return _decodificar(texto.utf16(), std::size_t(texto.size()));
}

Base64Decodificado _decodificar_base64(QByteArrayView texto)
{
    return _decodificar(texto.data(), std::size_t(texto.size()));
}

QString _codificar_base64(QByteArrayView datos)
{
    QString salida(_largo_codificado(datos.size()), Qt::Uninitialized);
    _codificar(reinterpret_cast<const unsigned char *>(datos.data()), std::size_t(datos.size()),
               reinterpret_cast<char16_t *>(salida.data()), COD16);
    return salida;
}

QByteArray _codificar_base64_ascii(QByteArrayView datos)
{
    QByteArray salida(_largo_codificado(datos.size()), Qt::Uninitialized);
    _codificar(reinterpret_cast<const unsigned char *>(datos.data()), std::size_t(datos.size()), salida.data(),
               COD8);
    return salida;
}

} // namespace lanzador
