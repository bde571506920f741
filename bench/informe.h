#pragma once

// Prints each benchmark's figure as one "name: value" line (time per
// iteration in the benchmark's unit, plus any counters), which is what the
// project's bench script promises.
#include <benchmark/benchmark.h>

#include <cstdio>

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
