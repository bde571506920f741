#pragma once

// Prints each benchmark's figure as one "name: value" line (time per
// iteration in the benchmark's unit, plus any counters), which is what the
// project's bench script promises.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class InformeNombreValor : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred) {
                std::printf("%s: error %s\n", r.run_name.function_name.c_str(), r.error_message.c_str());
                continue;
            }
            std::printf("%s_%s: %.3f\n", r.run_name.function_name.c_str(),
                        benchmark::GetTimeUnitString(r.time_unit), r.GetAdjustedRealTime());
            for (const auto &c : r.counters)
                std::printf("%s_%s: %.3f\n", r.run_name.function_name.c_str(), c.first.c_str(), c.second.value);
        }
        std::fflush(stdout);
    }
};

// A figure and its floor, timed in the same iterations. The benchmark's own
// time is the figure's; the counters give both medians and their ratio, so a
// noisy machine slows both alike and the ratio still says something.
class FiguraConSuelo
{
public:
    void anadir(double propio, double suelo)
    {
        propio_.push_back(propio);
        suelo_.push_back(suelo);
    }
    void informar(benchmark::State &estado, const char *unidad) const
    {
        const double p = mediana(propio_), s = mediana(suelo_);
        estado.counters[std::string("mediana_") + unidad] = p;
        estado.counters[std::string("suelo_") + unidad] = s;
        estado.counters["ratio"] = s > 0 ? p / s : 0;
    }

private:
    static double mediana(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::vector<double> propio_, suelo_;
};

#define LANZADOR_BENCH_MAIN(crear_app)                                       \
    int main(int argc, char **argv)                                          \
    {                                                                        \
        crear_app;                                                           \
        benchmark::Initialize(&argc, argv);                                  \
        InformeNombreValor informe;                                          \
        benchmark::RunSpecifiedBenchmarks(&informe);                         \
        benchmark::Shutdown();                                               \
        return 0;                                                            \
    }
