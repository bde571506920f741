// Base64 of the signing bridge against Qt's own codec on the same 64 MiB,
// in the same run: decoding with the bridge's rules (skipping, padding,
// refusals) and encoding to one line. Qt's rate is the floor each figure is
// a multiple of; memcpy of the same bytes is printed for scale.
//
// On this kind of machine a first touch of fresh memory costs more than
// either codec (48 MiB of new pages take about 35 ms), so freed blocks stay
// in the process and every round, Qt's included, writes into memory that is
// already mapped; the rates with fresh memory are printed on lines of their
// own.
#include "integracion/base64.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

using namespace lanzador;

namespace {

constexpr qsizetype TAMANO = 64 * 1024 * 1024;
constexpr int VUELTAS = 7;

double _mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median seconds of each function over the same rounds, taken in turns so
// that a noisy stretch of the machine hits all of them alike.
std::vector<double> _medir(const std::vector<std::function<void()>> &funciones)
{
    std::vector<std::vector<double>> tiempos(funciones.size());
    for (int vuelta = 0; vuelta < VUELTAS; ++vuelta) {
        for (size_t i = 0; i < funciones.size(); ++i) {
            QElapsedTimer reloj;
            reloj.start();
            funciones[i]();
            tiempos[i].push_back(reloj.nsecsElapsed() / 1e9);
        }
    }
    std::vector<double> medianas;
    for (const auto &t : tiempos)
        medianas.push_back(_mediana(t));
    return medianas;
}

double _gbs(double segundos)
{
    return TAMANO / segundos / 1e9;
}

void _informar(const char *sufijo, const std::vector<double> &t)
{
    std::printf("base64-decode%s-gbs: %.3f\n", sufijo, _gbs(t[0]));
    std::printf("base64-decode-qt%s-gbs: %.3f\n", sufijo, _gbs(t[1]));
    std::printf("base64-decode%s-vs-qt: %.2f\n", sufijo, t[1] / t[0]);
    std::printf("base64-decode-utf16%s-gbs: %.3f\n", sufijo, _gbs(t[2]));
    std::printf("base64-encode%s-gbs: %.3f\n", sufijo, _gbs(t[3]));
    std::printf("base64-encode-qt%s-gbs: %.3f\n", sufijo, _gbs(t[4]));
    std::printf("base64-encode%s-vs-qt: %.2f\n", sufijo, t[4] / t[3]);
    std::printf("base64-encode-utf16%s-gbs: %.3f\n", sufijo, _gbs(t[5]));
    std::printf("base64-memcpy%s-gbs: %.3f\n", sufijo, _gbs(t[6]));
    std::fflush(stdout);
}

} // namespace

int main()
{
    QByteArray datos(TAMANO, Qt::Uninitialized);
    QRandomGenerator azar(64);
    azar.fillRange(reinterpret_cast<quint32 *>(datos.data()), TAMANO / 4);
    const QByteArray texto = datos.toBase64();
    const QString texto16 = QString::fromLatin1(texto);

    bool correcto = _decodificar_base64(QByteArrayView(texto)).datos == datos
                    && _decodificar_base64(QStringView(texto16)).datos == datos
                    && _codificar_base64_ascii(datos) == texto && _codificar_base64(datos) == texto16;
    if (!correcto) {
        std::printf("base64: error los resultados no coinciden con los de Qt\n");
        return 1;
    }

    const auto rondas = [&] {
        return _medir({
            [&] { benchmark::DoNotOptimize(_decodificar_base64(QByteArrayView(texto))); },
            [&] { benchmark::DoNotOptimize(QByteArray::fromBase64(texto)); },
            [&] { benchmark::DoNotOptimize(_decodificar_base64(QStringView(texto16))); },
            [&] { benchmark::DoNotOptimize(_codificar_base64_ascii(datos)); },
            [&] { benchmark::DoNotOptimize(datos.toBase64()); },
            [&] { benchmark::DoNotOptimize(_codificar_base64(datos)); },
            [&] {
                QByteArray copia(TAMANO, Qt::Uninitialized);
                std::memcpy(copia.data(), datos.constData(), size_t(TAMANO));
                benchmark::DoNotOptimize(copia);
            },
        });
    };

    _informar("-memoria-nueva", rondas());
#if defined(__GLIBC__)
    // Large blocks from the heap instead of their own mappings, and the heap
    // never given back: after the first round nothing touches new pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 1 << 28);
#endif
    _informar("", rondas());
    return 0;
}
