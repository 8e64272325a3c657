// Builds the gradient-domain method's two lookup tables, as every method-1 run does.
#include <benchmark/benchmark.h>

#include "engine/api/records.h"

static void BM_LinTableBuild(benchmark::State& state)
{
    float table[256];
    for (auto _ : state) {
        lin_table_build(0, 256, table);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_LinTableBuild);

static void BM_ExponentTableBuild(benchmark::State& state)
{
    float table[256];
    for (auto _ : state) {
        exponent_table_build(table, -8);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_ExponentTableBuild);
